/*
 * Builds vendor/product filters for USB devices and compares or converts Windows device paths.
 * Paths are matched without regard to ASCII case, while instance IDs are brought to upper case
 * with backslashes. The functions keep no state and can be called in any order.
 */
#include "device/HidPaths.h"

#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstdio>

namespace UsbDevice {

namespace {

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::wstring DiscoveryFilter(uint32_t vendorId, uint32_t productId) {
    char text[32];
    // The masks keep each ID to four hex digits, so the text is 17 characters and fits the buffer.
    std::snprintf(text, sizeof text, "vid_%04X&pid_%04X", static_cast<unsigned>(vendorId & 0xFFFF),
                  static_cast<unsigned>(productId & 0xFFFF));
    return platform::text::WidenLatin1(text);
}

std::string MonitorFilter(uint32_t vendorId, uint32_t productId) {
    char text[32];
    std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", static_cast<unsigned>(vendorId & 0xFFFF),
                  static_cast<unsigned>(productId & 0xFFFF));
    return text;
}

bool PathContainsFilter(const std::wstring& path, const std::wstring& filter) {
    const auto found = std::search(path.begin(), path.end(), filter.begin(), filter.end(),
                                   [](wchar_t a, wchar_t b) { return LowerAscii(a) == LowerAscii(b); });
    // The second test matters only when both are empty: the search then returns the end although
    // an empty filter matches everything.
    return found != path.end() || filter.empty();
}

bool DevicePathPicks(const std::wstring& path, const std::wstring& configured) {
    if (configured.empty()) return true;
    if (path.size() < configured.size() ||
        !std::equal(configured.begin(), configured.end(), path.begin(),
                    [](wchar_t a, wchar_t b) { return LowerAscii(a) == LowerAscii(b); })) {
        return false;
    }
    const auto separator = [](wchar_t c) { return c == L'#' || c == L'&' || c == L'\\'; };
    // A prefix counts only if it ends at a separator, so "hid#vid_12" does not pick
    // "hid#vid_1234", but "hid#vid_1234" picks "hid#vid_1234&pid_0001".
    return path.size() == configured.size() || separator(configured.back()) || separator(path[configured.size()]);
}

bool SameDevicePath(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(static_cast<unsigned char>(x)) == LowerAscii(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> InstanceIdFromInterfacePath(const std::string& path) {
    static const std::string kPrefix = "\\\\?\\";
    if (path.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    std::string id = path.substr(kPrefix.size());
    const size_t lastHash = id.rfind('#');
    // Cuts the interface class GUID while '#' still marks it: "\\?\hid#vid_1234#7&1a#{guid}"
    // becomes "HID\VID_1234\7&1A".
    if (lastHash != std::string::npos) id.erase(lastHash);
    std::replace(id.begin(), id.end(), '#', '\\');
    std::transform(id.begin(), id.end(), id.begin(), UpperAscii);
    return id;
}

// Without a backslash the whole string is returned.
std::string EnumeratorOf(const std::string& instanceId) { return instanceId.substr(0, instanceId.find('\\')); }

}  // namespace UsbDevice
