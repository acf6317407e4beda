/*
 * Composes the interface path of a virtual device, derives the instance ID from such a path, and
 * compares names without regard to ASCII letter case. The path is split again at its '#' signs, so
 * the instance must first pass IsValidInstance; the builder does not check it. Case folding
 * ignores the locale and leaves non-ASCII characters alone.
 */
#include "platform/hid/VirtualDevicePath.h"

#include <cstdio>

namespace platform::hid {

bool IsValidInstance(const std::wstring& instance) {
    if (instance.empty()) return false;
    for (wchar_t c : instance) {
        if (c <= L' ' || c > L'~') return false;
        if (c == L'#' || c == L'\\' || c == L'/' || c == L'{' || c == L'}') return false;
    }
    return true;
}

std::wstring MakeHidInterfacePath(uint16_t vendorId, uint16_t productId,
                                  const std::wstring& instance, PathCase pathCase) {
    // The text is 17 characters, as in "vid_1a2b&pid_0001", because a 16-bit ID never needs more
    // than four digits.
    wchar_t ids[32];
    std::swprintf(ids, sizeof ids / sizeof ids[0], L"vid_%04x&pid_%04x", vendorId, productId);
    std::wstring path = L"\\\\?\\hid#";
    path += ids;
    path += L'#';
    path += instance;
    path += L'#';
    path += kHidInterfaceClassText;
    return pathCase == PathCase::Upper ? AsciiUpper(path) : AsciiLower(path);
}

std::wstring InstanceIdFromInterfacePath(const std::wstring& path) {
    static const std::wstring prefix = L"\\\\?\\";
    if (path.compare(0, prefix.size(), prefix) != 0) return {};
    // The last '#' stands before the class GUID: \\?\hid#vid_1a2b&pid_0001#7&1#{...} leaves
    // hid#vid_1a2b&pid_0001#7&1, which becomes HID\VID_1A2B&PID_0001\7&1.
    const size_t lastHash = path.rfind(L'#');
    if (lastHash == std::wstring::npos || lastHash < prefix.size()) return {};
    std::wstring id = path.substr(prefix.size(), lastHash - prefix.size());
    if (id.empty()) return {};
    for (wchar_t& c : id) {
        if (c == L'#') c = L'\\';
    }
    return AsciiUpper(id);
}

std::wstring AsciiLower(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

std::wstring AsciiUpper(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

}  // namespace platform::hid
