// Which scanner the service object looks for, and which HID table it looks through.
//
// Read from HKEY_LOCAL_MACHINE\SOFTWARE\Morvantix\OPOS\Scanner:
//   VendorId    REG_DWORD  USB vendor ID, 0x0000-0xFFFF          default 0x1A2B
//   ProductId   REG_DWORD  USB product ID, 0x0000-0xFFFF         default 0x0001
//   HidBackend  REG_SZ     "system" or "virtual" (any case)      default "system"
//   AllowTestOverrides  REG_DWORD  1: the environment may switch the backend to "virtual"
// Each is overridden for one process by an environment variable:
//   MORVANTIX_VENDOR_ID, MORVANTIX_PRODUCT_ID   hexadecimal, "1A2B" or "0x1a2b"
//   MORVANTIX_HID_BACKEND                       "system", or "virtual" where allowed
// The virtual backend takes the devices any program of the machine publishes, so only an
// administrator switches it on: in the machine's key, or by allowing the environment to (on a
// test machine). Without that allowance MORVANTIX_HID_BACKEND=virtual is ignored and said so.
// A value that is missing, of the wrong type or out of range is ignored and the next source
// down (registry, then default) decides; nothing fails because of a setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform::hid {

enum class HidBackend { System, Virtual };

inline constexpr uint16_t kDefaultVendorId = 0x1A2B;
inline constexpr uint16_t kDefaultProductId = 0x0001;

struct HidSettings {
    uint16_t vendorId = kDefaultVendorId;
    uint16_t productId = kDefaultProductId;
    HidBackend backend = HidBackend::System;
    // MORVANTIX_HID_BACKEND asked for "virtual" where the machine does not allow it.
    bool refusedVirtualOverride = false;
};

// Portable parsers, shared by the setting reader and the virtual scanner's options.
// Hexadecimal 16-bit ID: 1 to 4 hex digits after an optional "0x"; surrounding blanks allowed.
std::optional<uint16_t> ParseHexId(const std::string& text);
// "system" / "virtual", any letter case, surrounding blanks allowed.
std::optional<HidBackend> ParseBackend(const std::string& text);
const char* BackendName(HidBackend backend);

#ifdef _WIN32
// Reads the registry and the environment now.
HidSettings ReadHidSettings();
// The same from another key (tests use a scratch key of their own).
HidSettings ReadHidSettingsFrom(HKEY root, const wchar_t* subKey);
// Read once, on first use, for the life of the process.
const HidSettings& ProcessHidSettings();
#endif

}  // namespace platform::hid
