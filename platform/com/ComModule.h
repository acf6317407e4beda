// The module object of one COM server DLL: its instance handle, the lock count that
// DllCanUnloadNow tests, the class table behind DllGetClassObject, the embedded type library,
// and the registration entry points. Each DLL has exactly one, as a global.
#pragma once

#include "platform/com/ComPtr.h"

#include <oaidl.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace platform::com {

struct ClassEntry {
    const CLSID* clsid;
    // Hands out the class's cached factory.
    HRESULT (*getClassObject)(REFIID iid, void** out);
    UINT registryScriptId;  // REGISTRY resource run for this class
};

struct ModuleDescription {
    const GUID* appId;     // null: the module has no AppID
    UINT appIdScriptId;    // 0: no AppID script
    const ClassEntry* classes;
    std::size_t classCount;
};

class ComModule {
public:
    explicit ComModule(const ModuleDescription& description) noexcept;
    virtual ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    // The module object of this DLL (or test program), null before it is constructed.
    static ComModule* Current() noexcept;

    // On process attach; false refuses the load.
    virtual bool Initialize(HINSTANCE instance) noexcept;
    // On process detach: what the module leaves behind otherwise (window classes, ...).
    virtual void Unload() noexcept {}
    HINSTANCE Instance() const noexcept { return instance_; }
    const ModuleDescription& Description() const noexcept { return description_; }

    // Every live object and every LockServer(TRUE) holds one lock.
    void Lock() noexcept { ++locks_; }
    void Unlock() noexcept { --locks_; }
    long LockCount() const noexcept { return locks_; }

    // The five exports (DllExports.cpp).
    HRESULT CanUnloadNow() noexcept;
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;
    virtual HRESULT RegisterServer() noexcept;
    virtual HRESULT UnregisterServer() noexcept;
    HRESULT Install(BOOL install, LPCWSTR commandLine) noexcept;

    // Type information for an interface or class of the type library in TYPELIB resource 1.
    HRESULT GetTypeInfo(REFGUID guid, ITypeInfo** out) noexcept;

private:
    const ModuleDescription& description_;
    HINSTANCE instance_ = nullptr;
    std::atomic<long> locks_{0};
    std::mutex typeLibMutex_;  // guards typeLib_: loaded on first use, from any thread
    ComPtr<ITypeLib> typeLib_;
};

// Raises the module's lock count for the lifetime of the object that holds it.
class ModuleLock {
public:
    ModuleLock() noexcept {
        if (ComModule* module = ComModule::Current()) module->Lock();
    }
    ~ModuleLock() {
        if (ComModule* module = ComModule::Current()) module->Unlock();
    }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

// Full path of a loaded module's file; empty on failure.
std::wstring ModuleFilePath(HMODULE module);

}  // namespace platform::com
