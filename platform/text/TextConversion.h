// The one place where text changes its encoding: UTF-16 (COM, Windows) to UTF-8 (the log,
// consoles, registry scripts) and back, 8-bit device texts widened byte by byte, and wide text
// that must be plain ASCII (device paths, program arguments) narrowed. Portable, except what
// needs the system's tables.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text);
#ifdef _WIN32
std::string Utf8(std::wstring_view text);
// UTF-8 as UTF-16; a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
#endif

// 8-bit text widened byte by byte (bytes above 127 taken as Latin-1), so that no locale setting
// of the process changes it.
template <typename Wide = wchar_t>
std::basic_string<Wide> WidenLatin1(std::string_view text) {
    std::basic_string<Wide> wide;
    wide.reserve(text.size());
    for (const char c : text) wide.push_back(static_cast<Wide>(static_cast<unsigned char>(c)));
    return wide;
}

// Wide text narrowed where it is plain ASCII; every other character becomes '?'.
template <typename Wide>
std::string NarrowAscii(std::basic_string_view<Wide> text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const Wide c : text) narrow.push_back(static_cast<unsigned long>(c) < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}
inline std::string NarrowAscii(const std::wstring& text) { return NarrowAscii(std::wstring_view(text)); }

}  // namespace platform::text
