// The names a virtual HID device goes by, built the way Windows builds them for a real one:
//   interface path  \\?\hid#vid_1a2b&pid_0001#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}
//                   (Windows writes it in lower case; a device may declare upper case instead,
//                   so that callers that compare case-sensitively are caught)
//   instance ID     HID\VID_1A2B&PID_0001\7&1A2B3C4D&0&0000   (upper case, always)
// Portable: no Windows calls.
#pragma once

#include <cstdint>
#include <string>

namespace platform::hid {

enum class PathCase { Lower, Upper };

// The HID device interface class, as it appears at the end of an interface path.
inline constexpr const wchar_t* kHidInterfaceClassText = L"{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Longest interface path a virtual device may have, terminator excluded. Real paths are far
// shorter; the room is there so that tests can publish paths past MAX_PATH.
inline constexpr size_t kMaxInterfacePathChars = 511;

// An instance part is 1 or more printable ASCII characters other than blank, '#', '\\', '/',
// '{' and '}' (those would change how the path splits).
bool IsValidInstance(const std::wstring& instance);

std::wstring MakeHidInterfacePath(uint16_t vendorId, uint16_t productId,
                                  const std::wstring& instance, PathCase pathCase);

// The device instance ID that goes with an interface path: the part between "\\?\" and the last
// '#', with '#' turned into '\' and letters upper-cased. Empty when the path is not of that form.
std::wstring InstanceIdFromInterfacePath(const std::wstring& path);

std::wstring AsciiLower(std::wstring text);
std::wstring AsciiUpper(std::wstring text);
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace platform::hid
