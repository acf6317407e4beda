// Reads the scanner settings from the registry, then lets the environment override them.
#include "platform/hid/HidSettings.h"

#include "platform/win/RegistryValues.h"

#include <windows.h>

namespace platform::hid {
namespace {

using platform::win::Ascii;
using platform::win::EnvironmentText;
using platform::win::RegistryDword;
using platform::win::RegistryText;

// A registry DWORD has 32 bits, so 0x11A2B is ignored rather than cut down to 0x1A2B. An empty
// value also leaves the target as it was.
void ApplyId(uint16_t& target, std::optional<DWORD> value) {
    if (value && *value <= 0xFFFF) target = static_cast<uint16_t>(*value);
}

}  // namespace

HidSettings ReadHidSettings() { return ReadHidSettingsFrom(HKEY_LOCAL_MACHINE, platform::win::kSettingsKey); }

HidSettings ReadHidSettingsFrom(HKEY root, const wchar_t* subKey) {
    // Each source below overwrites a field only with a value that parses, so a bad value leaves
    // the answer of the source before it.
    HidSettings settings;
    // Stays false when the key cannot be opened, and an absent value does not compare equal to 1
    // either.
    bool testOverridesAllowed = false;
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
        testOverridesAllowed = RegistryDword(key.get(), L"AllowTestOverrides") == DWORD{1};
        ApplyId(settings.vendorId, RegistryDword(key.get(), L"VendorId"));
        ApplyId(settings.productId, RegistryDword(key.get(), L"ProductId"));
        if (auto text = Ascii(RegistryText(key.get(), L"HidBackend"))) {
            if (auto backend = ParseBackend(*text)) settings.backend = *backend;
        }
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_VENDOR_ID"))) {
        if (auto id = ParseHexId(*text)) settings.vendorId = *id;
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_PRODUCT_ID"))) {
        if (auto id = ParseHexId(*text)) settings.productId = *id;
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_HID_BACKEND"))) {
        if (auto backend = ParseBackend(*text)) {
            // Only the step to the virtual table needs permission; "system" is taken from the
            // environment regardless. A refusal is recorded and the backend found so far is kept.
            if (*backend == HidBackend::Virtual && !testOverridesAllowed)
                settings.refusedVirtualOverride = true;
            else
                settings.backend = *backend;
        }
    }
    return settings;
}

const HidSettings& ProcessHidSettings() {
    // Read once, on the first call from any thread; later changes to the registry or environment
    // do not reach this process.
    static const HidSettings settings = ReadHidSettings();
    return settings;
}

}  // namespace platform::hid
