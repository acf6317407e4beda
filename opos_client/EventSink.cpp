/*
 * Receives the control's events as IDispatch calls and passes them to a ScannerEvents handler as
 * plain C++ arguments. Invoke picks the handler method by DISPID, and small readers unpack the
 * arguments, tolerating missing ones. Numbers sent by reference are handed on as references, so
 * what the handler writes reaches the control. A ComError or standard exception from the handler
 * becomes DISP_E_EXCEPTION with a description. The object deletes itself when its last reference
 * is released.
 */
#include "opos_client/EventSink.h"

#include "opos_client/ControlDispids.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/text/TextConversion.h"

#include <exception>
#include <new>
#include <string>

namespace opos_client {

using platform::com::ComPtr;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

namespace {

// Invoke's arguments arrive last first; index counts from the first declared argument.
const VARIANT* Argument(const DISPPARAMS& params, UINT index) {
    // The range test must come before the subtraction below, which is unsigned and would wrap
    // around. With three arguments, index 0 reads rgvarg[2], index 2 reads rgvarg[0], and index 3
    // gives null.
    if (index >= params.cArgs || !params.rgvarg) return nullptr;
    return &params.rgvarg[params.cArgs - 1 - index];
}

// A by-value number, converted into a copy; the control's variant stays as it is.
long Number(const DISPPARAMS& params, UINT index) {
    const VARIANT* argument = Argument(params, index);
    if (!argument) return 0;
    UniqueVariant copy;
    // The cast only satisfies the signature: with a separate destination the source is read, not
    // changed. An argument that is missing or cannot be converted counts as 0.
    if (FAILED(::VariantChangeType(copy.Get(), const_cast<VARIANT*>(argument), 0, VT_I4))) return 0;
    return copy->lVal;
}

// The control's storage behind a by-reference number, or fallback (a copy of whatever the
// argument holds) when it is not one.
long& NumberRef(const DISPPARAMS& params, UINT index, long& fallback) {
    const VARIANT* argument = Argument(params, index);
    if (argument && argument->vt == (VT_BYREF | VT_I4) && argument->plVal) return *argument->plVal;
    // Some callers wrap the number in a variant passed by reference; the reference then goes to
    // the number inside it.
    if (argument && argument->vt == (VT_BYREF | VT_VARIANT) && argument->pvarVal &&
        argument->pvarVal->vt == VT_I4) {
        return argument->pvarVal->lVal;
    }
    // No writable number was found, so the handler gets the caller's local. It can read the value,
    // but what it writes there does not reach the control.
    fallback = Number(params, index);
    return fallback;
}

// The direct-I/O text, read where the control keeps it.
std::wstring_view TextOf(const DISPPARAMS& params, UINT index) {
    const VARIANT* argument = Argument(params, index);
    if (!argument) return {};
    // The view points into the control's own string. It is good only during the event, so a
    // handler that wants the text later must copy it.
    if (argument->vt == (VT_BYREF | VT_BSTR) && argument->pbstrVal) return UniqueBstr::ViewOf(*argument->pbstrVal);
    if (argument->vt == VT_BSTR) return UniqueBstr::ViewOf(argument->bstrVal);
    if (argument->vt == (VT_BYREF | VT_VARIANT) && argument->pvarVal && argument->pvarVal->vt == VT_BSTR) {
        return UniqueBstr::ViewOf(argument->pvarVal->bstrVal);
    }
    // Other types give empty text. They are not converted, since the converted string would be
    // gone before the view was used.
    return {};
}

HRESULT Describe(EXCEPINFO* exception, HRESULT code, const std::wstring& what) {
    // A caller may pass no EXCEPINFO; it then learns of the failure from the return code alone.
    if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = code;
        // Release gives the string up to the caller, who frees it under the rules for EXCEPINFO.
        exception->bstrDescription = UniqueBstr(L"The application's event handler failed: " + what).Release();
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

ComPtr<EventSink> EventSink::Create(ScannerEvents& handler, const IID& eventInterface) {
    return ComPtr<EventSink>::Attach(new EventSink(handler, eventInterface));
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // The event interface is answered too, because a connection point may ask the sink for exactly
    // that interface during Advise. It is served by the same IDispatch, as events arrive through
    // Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, eventInterface_)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EventSink::Release() {
    // The count is kept in a local because the member no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT*) {
    // Stands in for missing parameters: each number then reads as 0 and the text as empty.
    static const DISPPARAMS kNone{};
    const DISPPARAMS& p = params ? *params : kNone;
    // The caller's result may be uninitialised memory, so it is initialised, not cleared. Events
    // leave it VT_EMPTY.
    if (result) ::VariantInit(result);
    try {
        switch (id) {
            case kDataEvent:
                handler_.OnDataEvent(Number(p, 0));
                return S_OK;
            case kDirectIOEvent: {
                // Declared outside the call because data may refer to it while the handler runs.
                long copy = 0;
                long& data = NumberRef(p, 1, copy);
                handler_.OnDirectIOEvent(Number(p, 0), data, TextOf(p, 2));
                return S_OK;
            }
            case kErrorEvent: {
                long copy = 0;
                // The response is the fourth declared argument, so with four arguments it is
                // rgvarg[0]. The handler's choice is written straight into it, and the control can
                // read it once Invoke returns.
                long& response = NumberRef(p, 3, copy);
                handler_.OnErrorEvent(Number(p, 0), Number(p, 1), Number(p, 2), response);
                return S_OK;
            }
            case kStatusUpdateEvent:
                handler_.OnStatusUpdateEvent(Number(p, 0));
                return S_OK;
            default:
                // An event number not listed above, such as 4, is refused without calling the
                // handler.
                return DISP_E_MEMBERNOTFOUND;
        }
    } catch (const platform::com::ComError& failure) {
        // Nothing may leave a COM call as a C++ exception: the control hears of it instead.
        return Describe(exception, failure.Code(), failure.Text());
    } catch (const std::exception& failure) {
        // A standard exception carries no HRESULT, so the control is given E_FAIL with the
        // exception's text.
        return Describe(exception, E_FAIL, platform::text::WidenLatin1(failure.what()));
    }
}

}  // namespace opos_client
