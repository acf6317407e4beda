// Reading settings: registry values of a settings key and the environment variables that
// override them for one process. Shared by every settings reader, so that each treats a
// missing or mistyped value the same way: as absent. Also a registry text of any length with its
// error kept, for readers that must tell a missing value from one they cannot read.
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>

namespace platform::win {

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

// The REG_SZ value name (nullptr: the default value) of key\subkey (subkey nullptr: key itself),
// of any length: ERROR_SUCCESS with text set, or the registry's error (ERROR_FILE_NOT_FOUND when
// the key or the value is missing), text untouched.
inline LONG ReadRegistryString(HKEY key, const wchar_t* subkey, const wchar_t* name, std::wstring& text) {
    for (;;) {
        DWORD size = 0;
        LONG result = ::RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size);
        if (result != ERROR_SUCCESS) return result;
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        result = ::RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
        if (result == ERROR_MORE_DATA) continue;  // it grew in between
        if (result != ERROR_SUCCESS) return result;
        buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
        text = std::move(buffer);
        return ERROR_SUCCESS;
    }
}

// A REG_SZ value of at most maxBytes (its terminator included); absent when missing, of another
// type or longer.
inline std::optional<std::wstring> RegistryText(HKEY key, const wchar_t* name, DWORD maxBytes = 1024) {
    std::wstring text;
    if (ReadRegistryString(key, nullptr, name, text) != ERROR_SUCCESS ||
        (text.size() + 1) * sizeof(wchar_t) > maxBytes) {
        return std::nullopt;
    }
    return text;
}

// A REG_SZ setting that must be usable when it is there at all: its size is asked for first, so
// that nothing longer than maxBytes (terminator included) is ever read. An empty text is usable
// (the caller decides what it means).
struct CheckedText {
    std::optional<std::wstring> text;  // set when present and usable
    std::string unusable;              // why it is present but cannot be used; empty otherwise
    bool Present() const { return text.has_value() || !unusable.empty(); }
};

inline CheckedText RegistryCheckedText(HKEY key, const wchar_t* name, DWORD maxBytes) {
    CheckedText result;
    const DWORD maxChars = maxBytes / sizeof(wchar_t) - 1;
    DWORD type = 0;
    DWORD size = 0;
    LONG status = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return result;
    if (status == ERROR_SUCCESS && type != REG_SZ) {
        result.unusable = "not of type REG_SZ";
        return result;
    }
    if (status == ERROR_SUCCESS && size <= maxBytes) {
        // Room for a terminator the stored value may lack; a value that grew since is refused.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read);
        if (status == ERROR_SUCCESS && type != REG_SZ) {
            result.unusable = "not of type REG_SZ";
            return result;
        }
        if (status == ERROR_SUCCESS) {
            buffer.resize(wcsnlen(buffer.c_str(), std::min<size_t>(buffer.size(), read / sizeof(wchar_t))));
            if (buffer.size() <= maxChars) result.text = std::move(buffer);
        }
    }
    if (result.text || !result.unusable.empty()) return result;
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)
        result.unusable = "longer than " + std::to_string(maxChars) + " characters";
    else
        result.unusable = "cannot be read (error " + std::to_string(status) + ")";
    return result;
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
