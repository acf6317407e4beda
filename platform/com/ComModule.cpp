/*
 * Answers the DLL exports from one module object, which its constructor publishes in
 * currentModule. Class requests are looked up in the description's table, registration calls each
 * build a ModuleRegistration, and type information comes from a library loaded on first use and
 * then shared under typeLibMutex_. Initialize has to run before registration or GetTypeInfo,
 * because both find the DLL's file through instance_.
 */
#include "platform/com/ComModule.h"

#include "platform/com/ComGuard.h"

#include "platform/com/InstallOptions.h"
#include "platform/com/ModuleRegistration.h"

#include <vector>

namespace platform::com {

namespace {
ComModule* currentModule = nullptr;  // set once, by the one global module object
}

ComModule::ComModule(const ModuleDescription& description) noexcept : description_(description) {
    currentModule = this;
}

ComModule::~ComModule() {
    // The test keeps the end of one module object from clearing a pointer that already names
    // another.
    if (currentModule == this) currentModule = nullptr;
}

ComModule* ComModule::Current() noexcept { return currentModule; }

bool ComModule::Initialize(HINSTANCE instance) noexcept {
    instance_ = instance;
    return instance_ != nullptr;
}

HRESULT ComModule::CanUnloadNow() noexcept {
    return CallGuarded("com", "DllCanUnloadNow", [&] {
        if (locks_ != 0) return S_FALSE;
        // No object is left to answer IDispatch: drop the library so that nothing of ours is held
        // once the DLL is freed.
        std::lock_guard<std::mutex> guard(typeLibMutex_);
        // Leaves typeLib_ null, so a later GetTypeInfo simply loads the library again.
        typeLib_.Reset();
        return S_OK;
    });
}

HRESULT ComModule::GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (std::size_t i = 0; i < description_.classCount; ++i) {
        const ClassEntry& entry = description_.classes[i];
        if (IsEqualCLSID(*entry.clsid, clsid))
            return CallGuarded("com", "DllGetClassObject", [&] { return entry.getClassObject(iid, out); });
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::RegisterServer() noexcept {
    return CallGuarded("com", "DllRegisterServer", [&] {
        // False means machine-wide; only Install can ask for per-user registration.
        ModuleRegistration registration(instance_, description_, false);
        return registration.Register();
    });
}

HRESULT ComModule::UnregisterServer() noexcept {
    return CallGuarded("com", "DllUnregisterServer", [&] {
        ModuleRegistration registration(instance_, description_, false);
        return registration.Unregister();
    });
}

HRESULT ComModule::Install(BOOL install, LPCWSTR commandLine) noexcept {
    return CallGuarded("com", "DllInstall", [&] {
        ModuleRegistration registration(instance_, description_, IsPerUserCommandLine(commandLine));
        return InstallServer(registration, install);
    });
}

HRESULT ComModule::GetTypeInfo(REFGUID guid, ITypeInfo** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    return CallGuarded("com", "GetTypeInfo", [&] {
        std::lock_guard<std::mutex> guard(typeLibMutex_);
        if (!typeLib_) {
            const std::wstring path = ModuleFilePath(instance_);
            if (path.empty()) return E_UNEXPECTED;
            // REGKIND_NONE loads the library without registering it.
            HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, typeLib_.Put());
            if (FAILED(hr)) return hr;
        }
        return typeLib_->GetTypeInfoOfGuid(guid, out);
    });
}

std::wstring ModuleFilePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit fills the whole buffer, so a length equal to the size means it
        // was cut off. The buffer then doubles from 260 through 520 up to 33280 characters, and a
        // path that fills even that gives an empty string.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform::com
