#include "service_object/com/ControlObjectCalls.h"

#include "platform/com/DispatchCall.h"

namespace control_object_calls {

namespace {

using platform::com::DispatchArguments;
using platform::com::UniqueVariant;

constexpr LCID kUserDefaultLocale = 0x0400;

// Arguments in declared order; no result, no exception information, no argument-error index.
bool CallByName(IDispatch* control, const wchar_t* name, DispatchArguments& arguments) {
    if (!control) return false;
    const DISPID id = platform::com::LookUpName(control, name);
    if (id == DISPID_UNKNOWN) return false;
    DISPPARAMS params = arguments.Params();
    return SUCCEEDED(control->Invoke(id, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, nullptr, nullptr,
                                     nullptr));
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
