#include "tool/chooser/ServiceObjectNames.h"

#include "platform/win/UniqueHandle.h"

#include <cstdio>
#include <cwchar>

namespace tool {

RegistryKeyPath ScannerServiceObjectsKey() {
    return {HKEY_LOCAL_MACHINE, L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner"};
}

std::vector<std::wstring> ListServiceObjectNames(const RegistryKeyPath& key) {
    std::vector<std::wstring> names;
    platform::win::UniqueRegKey opened;
    if (::RegOpenKeyExW(key.root, key.path.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS) return names;

    // A failed query leaves the count at 0: nothing to list, as for an empty key.
    wchar_t className[260] = {};
    DWORD classLength = 260;
    DWORD count = 0;
    ::RegQueryInfoKeyW(opened.get(), className, &classLength, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    if (count == 0) return names;

    std::printf("\nNumber of subkeys: %d\n", static_cast<int>(count));
    for (DWORD index = 0; index < count; ++index) {
        wchar_t name[255];
        DWORD length = 255;
        if (::RegEnumKeyExW(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        std::wprintf(L"(%d) %ls\n", static_cast<int>(index + 1), name);
        names.emplace_back(name, length);
    }
    std::fflush(stdout);
    return names;
}

}  // namespace tool
