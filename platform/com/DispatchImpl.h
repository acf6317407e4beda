// IDispatch of a dual interface, answered from the module's embedded type library: names and
// DISPIDs, argument coercion, by-reference and retval parameters are the type library's, and a
// script's variable passed to a by-reference parameter is accepted (ScriptReferences.h).
// Interface is the dual interface (derived from IDispatch) that T implements.
#pragma once

#include "platform/com/ComGuard.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ScriptReferences.h"

#include <oaidl.h>

namespace platform::com {

template <typename Interface>
class DispatchImpl : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return LoadTypeInfo(out);
    }

    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids) return E_POINTER;
        ComPtr<ITypeInfo> info;
        HRESULT hr = LoadTypeInfo(info.Put());
        if (FAILED(hr)) return hr;
        return info->GetIDsOfNames(names, count, ids);
    }

    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!params) return E_INVALIDARG;
        ComPtr<ITypeInfo> info;
        HRESULT hr = LoadTypeInfo(info.Put());
        if (FAILED(hr)) return hr;
        return CallGuarded("com", "Invoke", [&]() -> HRESULT {
            ScriptReferences references;
            HRESULT called = references.Prepare(info.Get(), id, flags, params, argumentError);
            if (FAILED(called)) return called;
            called = info->Invoke(static_cast<Interface*>(this), id, flags, references.Params(), result, exception,
                                  argumentError);
            if (SUCCEEDED(called)) references.WriteBack();
            return called;
        });
    }

private:
    static HRESULT LoadTypeInfo(ITypeInfo** out) {
        ComModule* module = ComModule::Current();
        if (!module) return E_UNEXPECTED;
        return module->GetTypeInfo(__uuidof(Interface), out);
    }
};

}  // namespace platform::com
