/*
 * Resolves the names in kNames to DISPIDs once in Bind, then sends each call through Invoke with
 * the id for its ServiceMethod. The CallFor methods convert the returned variant and touch result
 * only on success.
 */
#include "control_object/ServiceObjectBinding.h"

#include "platform/com/Variant.h"

namespace {

// Indexed by ServiceMethod, so the order must be the enum's: OpenService is 4 there and the fifth
// name here.
constexpr const wchar_t* kNames[] = {
    L"GetPropertyNumber", L"SetPropertyNumber", L"GetPropertyString", L"SetPropertyString", L"OpenService",
    L"CloseService",      L"ClaimDevice",       L"ReleaseDevice",     L"CheckHealth",       L"ClearInput",
    L"GetOpenResult",     L"ClearInputProperties", L"RetrieveStatistics", L"UpdateStatistics", L"ResetStatistics",
    L"DirectIO",          L"CompareFirmwareVersion", L"UpdateFirmware",
};
// Catches a missing or extra name, but not two that are swapped.
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(ServiceMethod::Count));

}  // namespace

// The object is stored only after all 18 names are found, so ids_ is never used half filled: until
// then Invoke answers E_UNEXPECTED.
bool ServiceObjectBinding::Bind(platform::com::ComPtr<IDispatch> serviceObject) {
    Reset();
    if (!serviceObject) return false;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        ids_[i] = platform::com::LookUpName(serviceObject.Get(), kNames[i]);
        if (ids_[i] == DISPID_UNKNOWN) return false;
    }
    serviceObject_ = std::move(serviceObject);
    return true;
}

HRESULT ServiceObjectBinding::Invoke(ServiceMethod method, platform::com::DispatchArguments& arguments,
                                     VARIANT* result) {
    if (!serviceObject_) return E_UNEXPECTED;
    // The service object may release itself from inside the call (a control's Close from an
    // event handler); our reference keeps it alive until the call has returned.
    platform::com::ComPtr<IDispatch> target = serviceObject_;
    return platform::com::InvokeMethod(target.Get(), ids_[static_cast<std::size_t>(method)], arguments, result);
}

HRESULT ServiceObjectBinding::CallForNumber(ServiceMethod method, platform::com::DispatchArguments& arguments,
                                            LONG& result) {
    platform::com::UniqueVariant value;
    HRESULT hr = Invoke(method, arguments, value.Put());
    if (FAILED(hr)) return hr;
    // Converts in place, so a short integer 42 (VT_I2) is accepted and read as a LONG 42.
    if (FAILED(hr = ::VariantChangeType(value.Get(), value.Get(), 0, VT_I4))) return hr;
    result = value->lVal;
    return S_OK;
}

HRESULT ServiceObjectBinding::CallForText(ServiceMethod method, platform::com::DispatchArguments& arguments,
                                          platform::com::UniqueBstr& result) {
    platform::com::UniqueVariant value;
    HRESULT hr = Invoke(method, arguments, value.Put());
    if (FAILED(hr)) return hr;
    // Must come before the conversion, which would turn VT_EMPTY into an empty string and pass for
    // a real answer.
    if (value->vt == VT_EMPTY) return E_UNEXPECTED;  // no text came back (a closed object)
    if (FAILED(hr = ::VariantChangeType(value.Get(), value.Get(), 0, VT_BSTR))) return hr;
    result.Reset(value->bstrVal);
    value->vt = VT_EMPTY;  // the text now belongs to result
    return S_OK;
}

HRESULT ServiceObjectBinding::Call(ServiceMethod method, platform::com::DispatchArguments& arguments) {
    platform::com::UniqueVariant ignored;
    return Invoke(method, arguments, ignored.Put());
}
