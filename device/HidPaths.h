// Text rules for HID device interface paths, shared by discovery and the device monitor.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace UsbDevice {

// A device path must fit 259 characters plus the terminator; a longer one is not used.
constexpr size_t kMaxDevicePathLength = 259;

// "vid_%04X&pid_%04X": what discovery looks for in a device path.
std::wstring DiscoveryFilter(uint32_t vendorId, uint32_t productId);
// "VID_%04X&PID_%04X": what the monitor looks for in an instance ID.
std::string MonitorFilter(uint32_t vendorId, uint32_t productId);

// Does path contain filter, letters compared without regard to case? Windows writes interface
// paths in lower case, the filter has upper-case hexadecimal digits.
bool PathContainsFilter(const std::wstring& path, const std::wstring& filter);

// Does a configured DevicePath pick the found path? It picks the whole path, or a start of it
// that ends at a separator ('#', '&', '\\'): "...#7&2f3a" picks "...#7&2f3a&0&0000#{...}" but
// never "...#7&2f3a9c&0&0000#{...}". Letters compared without regard to case; empty picks any.
bool DevicePathPicks(const std::wstring& path, const std::wstring& configured);
// Do two interface paths, as UTF-8, name the same device? Windows compares them without regard
// to letter case; a notice may spell a path otherwise than enumeration did.
bool SameDevicePath(const std::string& a, const std::string& b);

// The device instance ID behind an interface path: "\\?\hid#vid_1a2b&pid_0001#7&abc&0&0000#{...}"
// gives "HID\VID_1A2B&PID_0001\7&ABC&0&0000". Nothing when the path lacks the "\\?\" prefix.
std::optional<std::string> InstanceIdFromInterfacePath(const std::string& path);
// The enumerator an instance ID begins with ("HID").
std::string EnumeratorOf(const std::string& instanceId);

}  // namespace UsbDevice
