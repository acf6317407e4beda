// Reading the kit's settings: registry values of the settings key and the environment variables
// that override them for one process. Shared by every settings reader, so that each treats a
// missing or mistyped value the same way: as absent.
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <optional>
#include <string>

namespace platform::win {

// Under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Morvantix\\OPOS\\Scanner";

// A REG_DWORD value; absent when missing or of another type or size.
inline std::optional<DWORD> RegistryDword(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

// A REG_SZ value of at most maxBytes; absent when missing, of another type or longer.
inline std::optional<std::wstring> RegistryText(HKEY key, const wchar_t* name, DWORD maxBytes = 1024) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > maxBytes) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(text.find(L'\0'));  // the stored value may or may not end in its terminator
    return text;
}

// An environment variable; absent when unset or empty.
inline std::optional<std::wstring> EnvironmentText(const wchar_t* name) {
    std::wstring value(64, L'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // too small: length is the size needed, terminator included
    }
}

// Text that is plain ASCII, narrowed; absent otherwise (no valid value of a setting is anything
// else).
inline std::optional<std::string> Ascii(const std::optional<std::wstring>& text) {
    if (!text) return std::nullopt;
    std::string narrow;
    for (wchar_t c : *text) {
        if (c > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    return narrow;
}

}  // namespace platform::win
