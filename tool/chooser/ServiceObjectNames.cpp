#include "tool/chooser/ServiceObjectNames.h"

#include "platform/diag/Log.h"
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
    // The user sees an empty list and may type a name; support sees why in the log.
    if (const LSTATUS opening = ::RegOpenKeyExW(key.root, key.path.c_str(), 0, KEY_READ, opened.put());
        opening != ERROR_SUCCESS) {
        if (opening != ERROR_FILE_NOT_FOUND)
            platform::diag::Error("chooser", "cannot read %s: error %ld", platform::diag::Utf8(key.path).c_str(),
                                  static_cast<long>(opening));
        return names;
    }

    // A failed query leaves the count at 0: nothing to list, as for an empty key.
    wchar_t className[260] = {};
    DWORD classLength = 260;
    DWORD count = 0;
    if (const LSTATUS query = ::RegQueryInfoKeyW(opened.get(), className, &classLength, nullptr, &count, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        query != ERROR_SUCCESS)
        platform::diag::Error("chooser", "cannot count the subkeys of %s: error %ld",
                              platform::diag::Utf8(key.path).c_str(), static_cast<long>(query));
    if (count == 0) return names;

    std::printf("\nNumber of subkeys: %d\n", static_cast<int>(count));
    for (DWORD index = 0; index < count; ++index) {
        wchar_t name[255];
        DWORD length = 255;
        if (const LSTATUS enumeration =
                ::RegEnumKeyExW(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            enumeration != ERROR_SUCCESS) {
            // Too long a name (ERROR_MORE_DATA), or a key removed meanwhile: not offered.
            platform::diag::Info("chooser", "subkey %lu of %s left out: error %ld", static_cast<unsigned long>(index),
                                 platform::diag::Utf8(key.path).c_str(), static_cast<long>(enumeration));
            continue;
        }
        std::wprintf(L"(%d) %ls\n", static_cast<int>(index + 1), name);
        names.emplace_back(name, length);
    }
    std::fflush(stdout);
    return names;
}

}  // namespace tool
