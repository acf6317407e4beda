/*
 * Narrows the status step by step: NoSuchDevice until the key opens, NoProgId until a non-empty
 * default value is read, then Found.
 */
#include "control_object/ServiceObjectLookup.h"

#include "control_object/ControlIds.h"
#include "platform/win/RegistryValues.h"
#include "platform/win/UniqueHandle.h"

#include <windows.h>

ServiceObjectLookup LookUpServiceObject(std::wstring_view deviceName) {
    ServiceObjectLookup lookup;
    // The length 2 is given because the set holds a NUL, at which a plain literal would end,
    // leaving only the backslash.
    if (deviceName.empty() || deviceName.find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring_view::npos)
        return lookup;

    const std::wstring path = std::wstring(control_texts::kScannerDevicesKey) + L"\\" + std::wstring(deviceName);
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return lookup;

    lookup.status = LookupStatus::NoProgId;
    if (platform::win::ReadRegistryString(key.get(), nullptr, nullptr, lookup.progId) != ERROR_SUCCESS) return lookup;
    if (!lookup.progId.empty()) lookup.status = LookupStatus::Found;
    return lookup;
}
