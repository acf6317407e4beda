// A service object driven only by late binding, as a control object must drive any vendor's:
// every method it needs is looked up by name once (GetIDsOfNames) and called through Invoke.
// Used on the control's thread only.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchCall.h"

#include <oaidl.h>

#include <array>

enum class ServiceMethod {
    GetPropertyNumber,
    SetPropertyNumber,
    GetPropertyString,
    SetPropertyString,
    OpenService,
    CloseService,
    ClaimDevice,
    ReleaseDevice,
    CheckHealth,
    ClearInput,
    GetOpenResult,
    ClearInputProperties,
    RetrieveStatistics,
    UpdateStatistics,
    ResetStatistics,
    DirectIO,
    CompareFirmwareVersion,
    UpdateFirmware,
    Count
};

class ServiceObjectBinding {
public:
    // Looks every method up; false, holding nothing, when the object lacks one of them.
    bool Bind(platform::com::ComPtr<IDispatch> serviceObject);
    void Reset() noexcept { serviceObject_.Reset(); }
    bool IsBound() const noexcept { return static_cast<bool>(serviceObject_); }

    // A call whose result is a number (the OPOS result code, or a property value). A failed call,
    // or one without a number, gives a failure HRESULT.
    HRESULT CallForNumber(ServiceMethod method, platform::com::DispatchArguments& arguments, LONG& result);
    // A call whose result is a text (GetPropertyString).
    HRESULT CallForText(ServiceMethod method, platform::com::DispatchArguments& arguments,
                        platform::com::UniqueBstr& result);
    // A call whose result, if any, is not looked at (SetPropertyNumber, SetPropertyString).
    HRESULT Call(ServiceMethod method, platform::com::DispatchArguments& arguments);

private:
    HRESULT Invoke(ServiceMethod method, platform::com::DispatchArguments& arguments, VARIANT* result);

    platform::com::ComPtr<IDispatch> serviceObject_;
    std::array<DISPID, static_cast<std::size_t>(ServiceMethod::Count)> ids_{};
};
