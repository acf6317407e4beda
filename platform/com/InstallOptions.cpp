/*
 * Reads the two bits of registration text: the per-user switch and a help file's folder.
 */
#include "platform/com/InstallOptions.h"

namespace platform::com {

bool IsPerUserCommandLine(const wchar_t* commandLine) noexcept {
    if (!commandLine) return false;
    static constexpr wchar_t kUser[] = L"user";
    // Five characters are compared, the terminator included.
    for (int i = 0; i < 5; ++i) {
        wchar_t c = commandLine[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        // A shorter text such as "us" fails at its terminator, so nothing beyond it is read.
        if (c != kUser[i]) return false;
        if (c == L'\0') break;
    }
    return true;
}

std::wstring HelpDirectoryOf(std::wstring_view helpFile) {
    const std::size_t last = helpFile.find_last_of(L"\\/:");
    if (last == std::wstring_view::npos) return {};
    return std::wstring(helpFile.substr(0, last + 1));
}

}  // namespace platform::com
