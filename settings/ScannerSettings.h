// Which scanner a device name means, and which HID table it is reached through.
//
// Read from the machine's key, HKEY_LOCAL_MACHINE\SOFTWARE\Morvantix\OPOS\Scanner, then from the
// device name's own key, HKEY_LOCAL_MACHINE\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\<name>,
// whose values win; then the environment overrides both for one process (every device name
// of it):
//   VendorId      REG_DWORD  USB vendor ID, 0x0000-0xFFFF        default 0x1A2B   MORVANTIX_VENDOR_ID
//   ProductId     REG_DWORD  USB product ID, 0x0000-0xFFFF       default 0x0001   MORVANTIX_PRODUCT_ID
//   HidBackend    REG_SZ     "system" or "virtual" (any case)    default system   MORVANTIX_HID_BACKEND
//   SerialNumber  REG_SZ     HID serial-number string, exact     default any      MORVANTIX_SERIAL_NUMBER
//   DevicePath    REG_SZ     an interface path or its start,     default any      MORVANTIX_DEVICE_PATH
//                            any letter case
//   AllowTestOverrides  REG_DWORD, machine's key only: 1 lets the environment switch the backend
//                       to "virtual"
// The virtual backend takes the devices any program of the machine publishes, so only an
// administrator switches it on: in a key under HKEY_LOCAL_MACHINE, or by allowing the
// environment to (on a test machine). Without that allowance MORVANTIX_HID_BACKEND=virtual is
// ignored and said so. A value that is missing, of the wrong type or out of range is ignored and
// the next source down decides, except SerialNumber and DevicePath: one of them that is there
// but unusable (not REG_SZ, too long: its size is checked before it is read) would otherwise
// let the claim take any scanner, so it is reported in unusable and the claim refused. Empty
// stays "not set here": the package writes it for a value it was not given.
#pragma once

#include "platform/hid/HidSettings.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

struct ScannerSettings {
    uint16_t vendorId = platform::hid::kDefaultVendorId;
    uint16_t productId = platform::hid::kDefaultProductId;
    platform::hid::HidBackend backend = platform::hid::HidBackend::System;
    std::wstring serialNumber;  // empty: any serial number, or none
    std::wstring devicePath;    // empty: any path
    // MORVANTIX_HID_BACKEND asked for "virtual" where the machine does not allow it.
    bool refusedVirtualOverride = false;
    // The device name could not name a key of its own (it holds a '\' or a NUL character): only
    // the machine's settings were read.
    bool deviceNameUnusable = false;
    // A SerialNumber or DevicePath that is there but cannot be used: which, where and why
    // ("SerialNumber in the device name's key: not of type REG_SZ"). A claim with it set takes
    // no scanner.
    std::string unusable;
};

// The settings of deviceName now (an empty name: the machine's alone).
ScannerSettings ReadScannerSettings(std::wstring_view deviceName);
// The same from other keys (tests use scratch keys of their own).
ScannerSettings ReadScannerSettingsFrom(HKEY root, const wchar_t* machineKey, const wchar_t* devicesKey,
                                        std::wstring_view deviceName);

}  // namespace settings
