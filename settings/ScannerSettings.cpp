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

// A value that picks the scanner: where it is there but unusable, the claim must not fall back
// to any scanner, so it is remembered instead of being passed over. As with a usable value, a
// source further down (device name's key, then environment) decides in its place.
struct Selecting {
    std::wstring value;
    std::string unusable;
};

void ApplySelecting(Selecting& target, const platform::win::CheckedText& value, const char* name,
                    const char* where) {
    if (value.text) {
        // Empty is "not set here", as the package writes a value it was not given.
        if (value.text->empty()) return;
        target.value = *value.text;
        target.unusable.clear();
    } else if (value.Present()) {
        target.unusable = std::string(name) + " in " + where + ": " + value.unusable;
    }
}

// The values one key sets; AllowTestOverrides is the caller's to read.
void ApplyKey(HKEY key, const char* where, ScannerSettings& settings, Selecting& serial, Selecting& path) {
    ApplyId(settings.vendorId, RegistryDword(key, L"VendorId"));
    ApplyId(settings.productId, RegistryDword(key, L"ProductId"));
    if (auto text = Ascii(RegistryText(key, L"HidBackend"))) {
        if (auto backend = platform::hid::ParseBackend(*text)) settings.backend = *backend;
    }
    ApplySelecting(serial, platform::win::RegistryCheckedText(key, L"SerialNumber", kMaxSerialNumberBytes),
                   "SerialNumber", where);
    ApplySelecting(path, platform::win::RegistryCheckedText(key, L"DevicePath", kMaxDevicePathBytes), "DevicePath",
                   where);
}

// An environment variable that picks the scanner (empty counts as unset).
platform::win::CheckedText EnvironmentCheckedText(const wchar_t* name, DWORD maxBytes) {
    platform::win::CheckedText result;
    result.text = EnvironmentText(name);
    if (result.text && (result.text->size() + 1) * sizeof(wchar_t) > maxBytes) {
        result.text.reset();
        result.unusable = "longer than " + std::to_string(maxBytes / sizeof(wchar_t) - 1) + " characters";
    }
    return result;
}

}  // namespace

ScannerSettings ReadScannerSettings(std::wstring_view deviceName) {
    return ReadScannerSettingsFrom(HKEY_LOCAL_MACHINE, kMachineSettingsKey, kScannerDevicesKey, deviceName);
}

ScannerSettings ReadScannerSettingsFrom(HKEY root, const wchar_t* machineKey, const wchar_t* devicesKey,
                                        std::wstring_view deviceName) {
    ScannerSettings settings;
    Selecting serialSetting;
    Selecting pathSetting;
    bool testOverridesAllowed = false;
    platform::win::UniqueRegKey machine;
    if (::RegOpenKeyExW(root, machineKey, 0, KEY_QUERY_VALUE | kSettingsView, machine.put()) == ERROR_SUCCESS) {
        testOverridesAllowed = RegistryDword(machine.get(), L"AllowTestOverrides") == DWORD{1};
        ApplyKey(machine.get(), "the machine's key", settings, serialSetting, pathSetting);
    }
    // A name with a '\' would reach into another key than its own, one with a NUL character
    // into the key of the name it cuts off at.
    if (!deviceName.empty() && deviceName.find_first_of(std::wstring_view(L"\\\0", 2)) == std::wstring_view::npos) {
        const std::wstring path = std::wstring(devicesKey) + L"\\" + std::wstring(deviceName);
        platform::win::UniqueRegKey device;
        if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | kSettingsView, device.put()) == ERROR_SUCCESS)
            ApplyKey(device.get(), "the device name's key", settings, serialSetting, pathSetting);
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
    ApplySelecting(serialSetting, EnvironmentCheckedText(L"MORVANTIX_SERIAL_NUMBER", kMaxSerialNumberBytes),
                   "SerialNumber", "MORVANTIX_SERIAL_NUMBER");
    ApplySelecting(pathSetting, EnvironmentCheckedText(L"MORVANTIX_DEVICE_PATH", kMaxDevicePathBytes), "DevicePath",
                   "MORVANTIX_DEVICE_PATH");
    settings.serialNumber = serialSetting.value;
    settings.devicePath = pathSetting.value;
    settings.unusable = !serialSetting.unusable.empty() ? serialSetting.unusable : pathSetting.unusable;
    return settings;
}

}  // namespace settings
