// Registration and unregistration of a COM server module, in a fixed order and under the
// system default thread locale (registry scripts and type-library registration must not depend
// on the caller's locale). Each step is virtual so that a test can make one fail.
//
// Register:   AppID script, then each class's script, then the type library.
// Unregister: each class's script, then the type library, then the AppID script.
// The first failing step ends the sequence with its HRESULT.
#pragma once

#include "platform/com/ComModule.h"
#include "platform/com/Registrar.h"

#include <windows.h>

#include <string>

namespace platform::com {

class ModuleRegistration {
public:
    // module: the server whose REGISTRY and TYPELIB resources are used and whose path is %MODULE%.
    ModuleRegistration(HMODULE module, const ModuleDescription& description, bool perUser);
    virtual ~ModuleRegistration() = default;

    HRESULT Register();
    HRESULT Unregister();
    bool PerUser() const noexcept { return perUser_; }
    const std::wstring& ModulePath() const noexcept { return modulePath_; }

protected:
    virtual HRESULT RunAppIdScript(RegistrarMode mode);
    virtual HRESULT RunClassScript(const ClassEntry& entry, RegistrarMode mode);
    virtual HRESULT RegisterTypeLibrary();
    virtual HRESULT UnregisterTypeLibrary();

private:
    HRESULT RegisterSteps();
    HRESULT UnregisterSteps();

    HMODULE module_;
    const ModuleDescription& description_;
    bool perUser_;
    std::wstring modulePath_;
    Replacements replacements_;  // MODULE and, when the module has one, APPID
};

// What DllInstall does once the command line has chosen the mode: install registers, and if
// that fails unregisters at once so that no partial entries stay; otherwise it unregisters.
HRESULT InstallServer(ModuleRegistration& registration, BOOL install);

}  // namespace platform::com
