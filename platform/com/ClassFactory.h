// The class factory of a COM class: one per class and module, created on first use and kept
// until the module is unloaded. Its own references do not hold the module; LockServer does.
#pragma once

#include "platform/com/ComModule.h"
#include "platform/com/ComObject.h"

#include <unknwn.h>

namespace platform::com {

template <typename T>
class ClassFactory final : public IClassFactory {
public:
    // For ClassEntry::getClassObject.
    static HRESULT GetClassObject(REFIID iid, void** out) noexcept {
        static ClassFactory instance;
        return instance.QueryInterface(iid, out);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return ComObject<T>::Create(outer, iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (ComModule* module = ComModule::Current()) lock ? module->Lock() : module->Unlock();
        return S_OK;
    }
};

}  // namespace platform::com
