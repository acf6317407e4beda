// Runs registry scripts (RegistryScript.h) against the registry: registration writes what a
// script describes, unregistration removes it again except the keys marked NoRemove. In
// per-user mode the script's HKCR stands for HKEY_CURRENT_USER\Software\Classes.
#pragma once

#include "platform/com/RegistryScript.h"

#include <windows.h>

#include <string_view>

namespace platform::com {

enum class RegistrarMode { Register, Unregister };

class Registrar {
public:
    Registrar(Replacements replacements, bool perUser) : replacements_(std::move(replacements)), perUser_(perUser) {}

    // A script stored as a REGISTRY resource of module (UTF-8 or ASCII text).
    HRESULT RunResource(HMODULE module, UINT resourceId, RegistrarMode mode) const;
    HRESULT RunText(std::string_view text, RegistrarMode mode) const;
    HRESULT Run(const RegistryScript& script, RegistrarMode mode) const;

private:
    Replacements replacements_;
    bool perUser_;
};

// Text of a custom-type resource, or false when the module has none by that type and id.
bool LoadResourceText(HMODULE module, const wchar_t* type, UINT id, std::string_view& text);

}  // namespace platform::com
