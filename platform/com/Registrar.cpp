/*
 * Applies a parsed registry script to the Windows registry, or takes its entries out again.
 * RunResource finds the text, RunText parses it, and Run picks a base key for each root and walks
 * that root's keys through RegisterKey or UnregisterKey, which call themselves for subkeys. Script
 * names and texts are UTF-8 and are converted just before the registry calls. The first status
 * that counts as a failure ends the walk and is returned as an HRESULT; changes made up to then
 * stay.
 */
#include "platform/com/Registrar.h"

#include "platform/text/TextConversion.h"

#include "platform/win/UniqueHandle.h"

#include <string>

namespace platform::com {

using platform::win::UniqueRegKey;

namespace {

// Reading is needed to count subkeys in HasSubkeys, writing to create subkeys and to set or delete
// values.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

// Both codes mean the key or value is absent, which the removal code takes as already done.
bool IsMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Wraps a Win32 status, so access denied (5) becomes 0x80070005.
HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Removes a key with everything below it; a key that is not there is not an error.
LONG DeleteKeyTree(HKEY parent, const std::wstring& name) {
    LONG status = ::RegDeleteTreeW(parent, name.c_str());
    if (status != ERROR_SUCCESS && !IsMissing(status)) return status;
    // The tree call may have removed the key itself already, so a missing key counts as success
    // here too.
    status = ::RegDeleteKeyW(parent, name.c_str());
    return IsMissing(status) ? ERROR_SUCCESS : status;
}

// A null name addresses the key's default value.
LONG SetValue(HKEY key, const wchar_t* name, const RegistryValue& value) {
    if (value.type == RegistryValue::Type::Dword) {
        const DWORD number = value.number;
        return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    const std::wstring text = platform::text::WideFromUtf8(value.text);
    // The size is in bytes and includes the terminating null that REG_SZ data carries: "Apartment"
    // has 9 characters, so (9 + 1) * 2 = 20 bytes.
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Asked before deletion because RegDeleteKeyW refuses a key that still has subkeys.
bool HasSubkeys(HKEY key) {
    DWORD subkeys = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr) != ERROR_SUCCESS)
        return true;  // when in doubt, keep the key
    return subkeys != 0;
}

// Writes a node from the top down, since a subkey needs its parent's open handle.
HRESULT RegisterKey(HKEY parent, const RegistryKeyNode& node) {
    const std::wstring name = platform::text::WideFromUtf8(node.name);
    // A Delete node ends here, so a value or subkeys written under it in the script have no
    // effect.
    if (node.flag == RegistryKeyNode::Flag::Delete) return FromStatus(DeleteKeyTree(parent, name));
    if (node.flag == RegistryKeyNode::Flag::ForceRemove) {
        if (LONG status = DeleteKeyTree(parent, name); status != ERROR_SUCCESS) return FromStatus(status);
    }
    UniqueRegKey key;
    // Opens the key if it exists, so without ForceRemove the values and subkeys that the script
    // does not mention survive.
    LONG status = ::RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, kAccess, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return FromStatus(status);
    if (node.defaultValue) {
        if ((status = SetValue(key.get(), nullptr, *node.defaultValue)) != ERROR_SUCCESS) return FromStatus(status);
    }
    for (const auto& [valueName, value] : node.namedValues) {
        if ((status = SetValue(key.get(), platform::text::WideFromUtf8(valueName).c_str(), value)) != ERROR_SUCCESS)
            return FromStatus(status);
    }
    for (const RegistryKeyNode& child : node.subkeys) {
        if (HRESULT hr = RegisterKey(key.get(), child); FAILED(hr)) return hr;
    }
    return S_OK;
}

// Works from the bottom up: subkeys go first, so that a key emptied by this can then be deleted
// itself.
HRESULT UnregisterKey(HKEY parent, const RegistryKeyNode& node) {
    const std::wstring name = platform::text::WideFromUtf8(node.name);
    switch (node.flag) {
    case RegistryKeyNode::Flag::Delete:
        return S_OK;  // only acts at registration
    case RegistryKeyNode::Flag::ForceRemove:
        return FromStatus(DeleteKeyTree(parent, name));
    case RegistryKeyNode::Flag::NoRemove:
    case RegistryKeyNode::Flag::None:
        break;
    }
    {
        // This scope closes the handle before the delete below; Windows keeps a deleted key
        // pending while a handle to it is open.
        UniqueRegKey key;
        LONG status = ::RegOpenKeyExW(parent, name.c_str(), 0, kAccess, key.put());
        // With the key gone nothing below it can be left, so repeating an unregistration succeeds.
        if (IsMissing(status)) return S_OK;
        if (status != ERROR_SUCCESS) return FromStatus(status);
        for (const RegistryKeyNode& child : node.subkeys) {
            if (HRESULT hr = UnregisterKey(key.get(), child); FAILED(hr)) return hr;
        }
        for (const auto& [valueName, value] : node.namedValues) {
            status = ::RegDeleteValueW(key.get(), platform::text::WideFromUtf8(valueName).c_str());
            if (status != ERROR_SUCCESS && !IsMissing(status)) return FromStatus(status);
        }
        // A key that others have put subkeys into stays; only its own values went.
        if (node.flag == RegistryKeyNode::Flag::NoRemove || HasSubkeys(key.get())) return S_OK;
    }
    // Reached by unflagged keys without subkeys; the default value and other remaining values go
    // with the key.
    const LONG status = ::RegDeleteKeyW(parent, name.c_str());
    return IsMissing(status) ? S_OK : FromStatus(status);
}

}  // namespace

HRESULT Registrar::RunResource(HMODULE module, UINT resourceId, RegistrarMode mode) const {
    std::string_view text;
    if (!LoadResourceText(module, L"REGISTRY", resourceId, text)) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    return RunText(text, mode);
}

HRESULT Registrar::RunText(std::string_view text, RegistrarMode mode) const {
    // The whole text is parsed before the registry is touched, so a syntax error changes nothing.
    const RegistryScriptParse parse = ParseRegistryScript(text, replacements_);
    if (!parse.ok) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    return Run(parse.script, mode);
}

HRESULT Registrar::Run(const RegistryScript& script, RegistrarMode mode) const {
    for (const RegistryRootNode& root : script.roots) {
        // Owns the per-user handle while base borrows it, so it must live until this root's keys
        // are done. The predefined HKEY_ roots need no closing.
        UniqueRegKey perUserClasses;
        HKEY base = nullptr;
        switch (root.root) {
        case RegistryRoot::ClassesRoot:
            if (perUser_) {
                LONG status = ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, kAccess,
                                                nullptr, perUserClasses.put(), nullptr);
                if (status != ERROR_SUCCESS) return FromStatus(status);
                base = perUserClasses.get();
            } else {
                base = HKEY_CLASSES_ROOT;
            }
            break;
        case RegistryRoot::CurrentUser: base = HKEY_CURRENT_USER; break;
        case RegistryRoot::LocalMachine: base = HKEY_LOCAL_MACHINE; break;
        case RegistryRoot::Users: base = HKEY_USERS; break;
        }
        for (const RegistryKeyNode& key : root.keys) {
            HRESULT hr = mode == RegistrarMode::Register ? RegisterKey(base, key) : UnregisterKey(base, key);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

// On success text is a view into the module's own resource data, not a copy, and is valid only
// while the module stays loaded. On failure text is left as it was.
bool LoadResourceText(HMODULE module, const wchar_t* type, UINT id, std::string_view& text) {
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!resource) return false;
    HGLOBAL loaded = ::LoadResource(module, resource);  // module-owned: never freed
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return false;
    // The length comes from the resource directory, as resource data need not end in a null.
    text = std::string_view(static_cast<const char*>(data), ::SizeofResource(module, resource));
    // Resource compilers may pad the data with zeros.
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return true;
}

}  // namespace platform::com
