/*
 * Registers or unregisters one module by running its AppID and class scripts and handling its type
 * library, all with the same replacements and the same per-user choice. The constructor prepares
 * the module path and the replacements, and both directions refuse to start when that path is
 * empty. InstallServer sits on top and adds a rollback when registration fails.
 */
#include "platform/com/ModuleRegistration.h"

#include "platform/text/TextConversion.h"

#include "platform/com/Registrar.h"
#include "platform/com/TypeLibRegistration.h"
#include "platform/win/ThreadLocaleGuard.h"

namespace platform::com {

namespace {

std::string GuidText(const GUID& guid) {
    // A GUID in braces takes 38 characters and a terminator, so 64 is ample.
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    return platform::text::Utf8(text);
}

}  // namespace

ModuleRegistration::ModuleRegistration(HMODULE module, const ModuleDescription& description, bool perUser)
    : module_(module), description_(description), perUser_(perUser), modulePath_(ModuleFilePath(module)) {
    replacements_.emplace_back("MODULE", platform::text::Utf8(modulePath_));
    if (description_.appId) replacements_.emplace_back("APPID", GuidText(*description_.appId));
}

HRESULT ModuleRegistration::Register() {
    // The guard is a named local so that it lasts until RegisterSteps has returned.
    platform::win::ThreadLocaleGuard locale(LOCALE_SYSTEM_DEFAULT);
    return RegisterSteps();
}

HRESULT ModuleRegistration::Unregister() {
    platform::win::ThreadLocaleGuard locale(LOCALE_SYSTEM_DEFAULT);
    return UnregisterSteps();
}

HRESULT ModuleRegistration::RegisterSteps() {
    // ModuleFilePath gives an empty string on failure; going on would run the scripts with an
    // empty MODULE.
    if (modulePath_.empty()) return E_UNEXPECTED;
    HRESULT hr = RunAppIdScript(RegistrarMode::Register);
    if (FAILED(hr)) return hr;
    for (std::size_t i = 0; i < description_.classCount; ++i) {
        // The classes register no component categories, so their script is all there is.
        if (FAILED(hr = RunClassScript(description_.classes[i], RegistrarMode::Register))) return hr;
    }
    return RegisterTypeLibrary();
}

HRESULT ModuleRegistration::UnregisterSteps() {
    if (modulePath_.empty()) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // The AppID script runs first when registering and last here, after the classes and the type
    // library. The first failure ends the sequence and leaves the later steps undone.
    for (std::size_t i = 0; i < description_.classCount; ++i) {
        if (FAILED(hr = RunClassScript(description_.classes[i], RegistrarMode::Unregister))) return hr;
    }
    if (FAILED(hr = UnregisterTypeLibrary())) return hr;
    return RunAppIdScript(RegistrarMode::Unregister);
}

HRESULT ModuleRegistration::RunAppIdScript(RegistrarMode mode) {
    if (description_.appIdScriptId == 0) return S_OK;
    return Registrar(replacements_, perUser_).RunResource(module_, description_.appIdScriptId, mode);
}

HRESULT ModuleRegistration::RunClassScript(const ClassEntry& entry, RegistrarMode mode) {
    return Registrar(replacements_, perUser_).RunResource(module_, entry.registryScriptId, mode);
}

HRESULT ModuleRegistration::RegisterTypeLibrary() { return platform::com::RegisterTypeLibrary(modulePath_, perUser_); }

HRESULT ModuleRegistration::UnregisterTypeLibrary() {
    return platform::com::UnregisterTypeLibrary(modulePath_, perUser_);
}

HRESULT InstallServer(ModuleRegistration& registration, BOOL install) {
    if (!install) return registration.Unregister();
    const HRESULT hr = registration.Register();
    // The rollback's own result is dropped, so the caller learns why the registration failed.
    if (FAILED(hr)) registration.Unregister();
    return hr;
}

}  // namespace platform::com
