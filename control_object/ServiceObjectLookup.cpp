#include "control_object/ServiceObjectLookup.h"

#include "control_object/ControlIds.h"
#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <vector>

ServiceObjectLookup LookUpServiceObject(std::wstring_view deviceName) {
    ServiceObjectLookup lookup;
    if (deviceName.empty() || deviceName.find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring_view::npos)
        return lookup;

    const std::wstring path = std::wstring(control_texts::kScannerDevicesKey) + L"\\" + std::wstring(deviceName);
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return lookup;

    lookup.status = LookupStatus::NoProgId;
    DWORD size = 0;
    if (::RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return lookup;
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return lookup;
    lookup.progId = text.data();
    if (!lookup.progId.empty()) lookup.status = LookupStatus::Found;
    return lookup;
}
