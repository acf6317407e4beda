// Reads the scanner settings: the machine's key, the device name's key, then the environment.
#include "settings/ScannerSettings.h"

#include "platform/win/RegistryValues.h"
#include "settings/KitKeys.h"

namespace settings {
namespace {

using platform::hid::HidBackend;
using platform::win::Ascii;
using platform::win::EnvironmentText;
using platform::win::RegistryDword;
using platform::win::RegistryText;

// A serial-number string holds at most 126 characters, and no path runs past 32767.
constexpr DWORD kMaxSerialNumberBytes = 127 * sizeof(wchar_t);
constexpr DWORD kMaxDevicePathBytes = 32768 * sizeof(wchar_t);

void ApplyId(uint16_t& target, std::optional<DWORD> value) {
    if (value && *value <= 0xFFFF) target = static_cast<uint16_t>(*value);
}

void ApplyText(std::wstring& target, const std::optional<std::wstring>& value) {
    if (value && !value->empty()) target = *value;
}

// The values one key sets; AllowTestOverrides is the caller's to read.
void ApplyKey(HKEY key, ScannerSettings& settings) {
    ApplyId(settings.vendorId, RegistryDword(key, L"VendorId"));
    ApplyId(settings.productId, RegistryDword(key, L"ProductId"));
    if (auto text = Ascii(RegistryText(key, L"HidBackend"))) {
        if (auto backend = platform::hid::ParseBackend(*text)) settings.backend = *backend;
    }
    ApplyText(settings.serialNumber, RegistryText(key, L"SerialNumber", kMaxSerialNumberBytes));
    ApplyText(settings.devicePath, RegistryText(key, L"DevicePath", kMaxDevicePathBytes));
}

}  // namespace

ScannerSettings ReadScannerSettings(std::wstring_view deviceName) {
    return ReadScannerSettingsFrom(HKEY_LOCAL_MACHINE, kMachineSettingsKey, kScannerDevicesKey, deviceName);
}

ScannerSettings ReadScannerSettingsFrom(HKEY root, const wchar_t* machineKey, const wchar_t* devicesKey,
                                        std::wstring_view deviceName) {
    ScannerSettings settings;
    bool testOverridesAllowed = false;
    platform::win::UniqueRegKey machine;
    if (::RegOpenKeyExW(root, machineKey, 0, KEY_QUERY_VALUE | kSettingsView, machine.put()) == ERROR_SUCCESS) {
        testOverridesAllowed = RegistryDword(machine.get(), L"AllowTestOverrides") == DWORD{1};
        ApplyKey(machine.get(), settings);
    }
    // A name with a '\' would reach into another key than its own, one with a NUL character
    // into the key of the name it cuts off at.
    if (!deviceName.empty() && deviceName.find_first_of(std::wstring_view(L"\\\0", 2)) == std::wstring_view::npos) {
        const std::wstring path = std::wstring(devicesKey) + L"\\" + std::wstring(deviceName);
        platform::win::UniqueRegKey device;
        if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | kSettingsView, device.put()) == ERROR_SUCCESS)
            ApplyKey(device.get(), settings);
    } else if (!deviceName.empty()) {
        settings.deviceNameUnusable = true;
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_VENDOR_ID"))) {
        if (auto id = platform::hid::ParseHexId(*text)) settings.vendorId = *id;
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_PRODUCT_ID"))) {
        if (auto id = platform::hid::ParseHexId(*text)) settings.productId = *id;
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_HID_BACKEND"))) {
        if (auto backend = platform::hid::ParseBackend(*text)) {
            if (*backend == HidBackend::Virtual && !testOverridesAllowed)
                settings.refusedVirtualOverride = true;
            else
                settings.backend = *backend;
        }
    }
    ApplyText(settings.serialNumber, EnvironmentText(L"MORVANTIX_SERIAL_NUMBER"));
    ApplyText(settings.devicePath, EnvironmentText(L"MORVANTIX_DEVICE_PATH"));
    return settings;
}

}  // namespace settings
