#include "service_object/com/ControlObjectCalls.h"

#include "platform/com/DispatchCall.h"
#include "platform/diag/Log.h"

namespace control_object_calls {

namespace {

using platform::com::DispatchArguments;
using platform::com::UniqueVariant;

constexpr LCID kUserDefaultLocale = 0x0400;

// Arguments in declared order; no result, no exception information, no argument-error index.
// The event thread is the caller and has nobody to tell: a call the control object does not
// take (it lacks the method, or it or the application's handler failed) goes to the log.
bool CallByName(IDispatch* control, const wchar_t* name, DispatchArguments& arguments) {
    if (!control) return false;
    const DISPID id = platform::com::LookUpName(control, name);
    if (id == DISPID_UNKNOWN) {
        platform::diag::Error("events", "the control object has no %s", platform::diag::Utf8(name).c_str());
        return false;
    }
    DISPPARAMS params = arguments.Params();
    const HRESULT hr =
        control->Invoke(id, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        platform::diag::Error("events", "the control object's %s failed (0x%08lX)", platform::diag::Utf8(name).c_str(),
                              static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

}  // namespace

bool SOData(IDispatch* control, int32_t status) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(status));
    return CallByName(control, L"SOData", arguments);
}

bool SOError(IDispatch* control, int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
             int32_t& errorResponse) {
    LONG response = errorResponse;  // what the by-reference argument points at
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(resultCode))
        .Add(UniqueVariant::Int32(resultCodeExtended))
        .Add(UniqueVariant::Int32(errorLocus))
        .Add(UniqueVariant::Int32Ref(&response));
    const bool called = CallByName(control, L"SOError", arguments);
    errorResponse = response;
    return called;
}

bool SOStatusUpdate(IDispatch* control, int32_t data) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(data));
    return CallByName(control, L"SOStatusUpdate", arguments);
}

}  // namespace control_object_calls
