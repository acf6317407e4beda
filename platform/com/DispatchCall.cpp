/*
 * Makes late-bound calls: LookUpName turns a name into a DISPID, and InvokeMethod passes it on
 * with the arguments laid out by Params. The DISPPARAMS points into the argument object's own
 * storage, so that object must stay alive and unchanged during the call.
 */
#include "platform/com/DispatchCall.h"

#include "platform/com/Bstr.h"

namespace platform::com {

DISPPARAMS DispatchArguments::Params() {
    reversed_.clear();
    // Arguments added as a, b, c are laid out as c, b, a. These are bitwise copies and must not be
    // cleared.
    for (auto it = arguments_.rbegin(); it != arguments_.rend(); ++it) reversed_.push_back(*it->Get());
    DISPPARAMS params{};
    params.rgvarg = reversed_.empty() ? nullptr : reversed_.data();
    params.cArgs = static_cast<UINT>(reversed_.size());
    return params;
}

DISPID LookUpName(IDispatch* target, const std::wstring& name) {
    if (!target) return DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
    return id;
}

HRESULT InvokeMethod(IDispatch* target, DISPID id, DispatchArguments& arguments, VARIANT* result) {
    if (!target) return E_POINTER;
    DISPPARAMS params = arguments.Params();
    EXCEPINFO exception{};
    UINT badArgument = 0;
    HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                                &exception, &badArgument);
    // A failing dual-interface method comes back as DISP_E_EXCEPTION carrying its HRESULT.
    if (hr == DISP_E_EXCEPTION) {
        // The callee may postpone filling the structure, so this has to run before scode or the
        // texts are read.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        if (FAILED(exception.scode)) hr = exception.scode;
    }
    // An exception's texts are ours to free; the caller only sees the HRESULT.
    UniqueBstr::Attach(exception.bstrSource);
    UniqueBstr::Attach(exception.bstrDescription);
    UniqueBstr::Attach(exception.bstrHelpFile);
    return hr;
}

}  // namespace platform::com
