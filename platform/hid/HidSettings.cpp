// Reads the scanner settings from the registry, then lets the environment override them.
#include "platform/hid/HidSettings.h"

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <vector>

namespace platform::hid {
namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Morvantix\\OPOS\\Scanner";

std::optional<DWORD> RegistryDword(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> RegistryText(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > 1024) {
        return std::nullopt;
    }
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::string narrow;
    for (const wchar_t* c = text.data(); *c; ++c) {
        if (*c > 0x7F) return std::nullopt;  // no valid value is anything but ASCII
        narrow += static_cast<char>(*c);
    }
    return narrow;
}

std::optional<std::string> Environment(const wchar_t* name) {
    wchar_t value[64];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 64);
    if (length == 0 || length >= 64) return std::nullopt;
    std::string narrow;
    for (DWORD i = 0; i < length; ++i) {
        if (value[i] > 0x7F) return std::nullopt;
        narrow += static_cast<char>(value[i]);
    }
    return narrow;
}

void ApplyId(uint16_t& target, std::optional<DWORD> value) {
    if (value && *value <= 0xFFFF) target = static_cast<uint16_t>(*value);
}

}  // namespace

HidSettings ReadHidSettings() { return ReadHidSettingsFrom(HKEY_LOCAL_MACHINE, kSettingsKey); }

HidSettings ReadHidSettingsFrom(HKEY root, const wchar_t* subKey) {
    HidSettings settings;
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
        ApplyId(settings.vendorId, RegistryDword(key.get(), L"VendorId"));
        ApplyId(settings.productId, RegistryDword(key.get(), L"ProductId"));
        if (auto text = RegistryText(key.get(), L"HidBackend")) {
            if (auto backend = ParseBackend(*text)) settings.backend = *backend;
        }
    }
    if (auto text = Environment(L"MORVANTIX_VENDOR_ID")) {
        if (auto id = ParseHexId(*text)) settings.vendorId = *id;
    }
    if (auto text = Environment(L"MORVANTIX_PRODUCT_ID")) {
        if (auto id = ParseHexId(*text)) settings.productId = *id;
    }
    if (auto text = Environment(L"MORVANTIX_HID_BACKEND")) {
        if (auto backend = ParseBackend(*text)) settings.backend = *backend;
    }
    return settings;
}

const HidSettings& ProcessHidSettings() {
    static const HidSettings settings = ReadHidSettings();
    return settings;
}

}  // namespace platform::hid
