// The control's properties: its own two, and the service object's by OPOS property index.
#include "control_object/ControlIds.h"
#include "control_object/ScannerControl.h"
#include "opos/OposConstants.h"
#include "platform/com/ComGuard.h"
#include "platform/com/Variant.h"

using platform::com::DispatchArguments;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

// Asks the service object for the property by index. While none is bound, the read succeeds with
// 0, so properties can be read before Open. *out is zeroed first and set again only on success, so
// a failed call leaves 0 there.
HRESULT ScannerControl::ReadNumber(LONG index, LONG* out) {
    return platform::com::CallGuarded("control", "ReadNumber", [&]() -> HRESULT {
        if (!out) return E_POINTER;
        *out = 0;
        if (!serviceObject_.IsBound()) return S_OK;
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::Int32(index));
        LONG value = 0;
        const HRESULT hr = serviceObject_.CallForNumber(ServiceMethod::GetPropertyNumber, arguments, value);
        // E_INVALIDARG: a property this service object does not have (an older one), which reads 0.
        if (hr == E_INVALIDARG) return S_OK;
        if (FAILED(hr)) return hr;
        *out = value;
        return S_OK;
    });
}

// Tests its own pointer, because ReadNumber sees only the local value. That value stays 0 on
// failure, so *out is then VARIANT_FALSE beside the error. A 1 from the service object becomes
// VARIANT_TRUE, which is -1.
HRESULT ScannerControl::ReadFlag(LONG index, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    LONG value = 0;
    const HRESULT hr = ReadNumber(index, &value);
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

// On success the caller gets a real string to free, empty if need be; on failure *out stays null.
HRESULT ScannerControl::ReadText(LONG index, BSTR* out) {
    return platform::com::CallGuarded("control", "ReadText", [&]() -> HRESULT {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Owns the string until Release hands it to the caller, so an early return does not leak
        // it.
        UniqueBstr text;
        if (serviceObject_.IsBound()) {
            DispatchArguments arguments;
            arguments.Add(UniqueVariant::Int32(index));
            const HRESULT hr = serviceObject_.CallForText(ServiceMethod::GetPropertyString, arguments, text);
            if (hr == E_INVALIDARG) {
                text.Reset();  // a property it does not have: empty
            } else if (FAILED(hr)) {
                return hr;
            }
        }
        // Null here means nothing is bound, the property is missing, or the service object gave a
        // null string; each becomes an allocated empty string.
        if (!text.Get()) text = UniqueBstr(L"");
        // Still null only if that allocation failed.
        if (!text.Get()) return E_OUTOFMEMORY;
        *out = text.Release();
        return S_OK;
    });
}

// Sends a numeric property to the service object and settles whose result code the application
// reads next: the control's own when the call could not be made, otherwise the service object's.
HRESULT ScannerControl::WriteNumber(LONG index, LONG value) {
    return Run("WriteNumber", nullptr, [&]() -> HRESULT {
        if (!serviceObject_.IsBound()) return Answer(nullptr, OPOS_E_CLOSED);
        DispatchArguments arguments;
        // The index goes first, then the value: setting DeviceEnabled to VARIANT_TRUE sends
        // PIDX_DeviceEnabled and 1.
        arguments.Add(UniqueVariant::Int32(index)).Add(UniqueVariant::Int32(value));
        // A refused write (E_INVALIDARG) has its outcome in the service object's ResultCode; only a
        // call that did not reach it at all is the control's to answer.
        const HRESULT hr = serviceObject_.Call(ServiceMethod::SetPropertyNumber, arguments);
        if (FAILED(hr) && hr != E_INVALIDARG) return Answer(nullptr, OPOS_E_FAILURE);
        // From here get_ResultCode asks the service object. This is reached for a refused write as
        // well, so the refusal is what the application reads.
        resultIsOwn_ = false;
        return S_OK;
    });
}

namespace {

// T is deduced from both parameters, so the value must have exactly the pointer's type; hence 0L
// and the cast to LONG in the callers below.
template <typename T>
HRESULT Put(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// VARIANT_TRUE is -1, but the service object is sent 1; any other nonzero value also becomes 1.
LONG AsFlag(VARIANT_BOOL value) { return value ? 1 : 0; }

}  // namespace

// The unbound case must not reach ReadNumber, which would answer 0, that is OPOS_SUCCESS, and hide
// why an Open failed.
STDMETHODIMP ScannerControl::get_ResultCode(LONG* p) {
    if (resultIsOwn_ || !serviceObject_.IsBound()) return Put(p, ownResultCode_);
    return ReadNumber(PIDX_ResultCode, p);
}

// The control's own results carry no extended code, so it reads 0 with them.
STDMETHODIMP ScannerControl::get_ResultCodeExtended(LONG* p) {
    if (resultIsOwn_ || !serviceObject_.IsBound()) return Put(p, 0L);
    return ReadNumber(PIDX_ResultCodeExtended, p);
}

// ReadNumber's 0 for an unbound object is not a state, so closed is answered here.
STDMETHODIMP ScannerControl::get_State(LONG* p) {
    if (!serviceObject_.IsBound()) return Put(p, static_cast<LONG>(OPOS_S_CLOSED));
    return ReadNumber(PIDX_State, p);
}

// Kept by the control itself, so it can be read whether or not a service object is bound.
STDMETHODIMP ScannerControl::get_OpenResult(LONG* p) { return Put(p, openResult_); }

STDMETHODIMP ScannerControl::get_ControlObjectDescription(BSTR* p) {
    // The string is allocated by length, so the constant needs no terminating NUL. The caller
    // frees it.
    if (!p) return E_POINTER;
    *p = ::SysAllocStringLen(control_texts::kDescription.data(), static_cast<UINT>(control_texts::kDescription.size()));
    return *p ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ScannerControl::get_ControlObjectVersion(LONG* p) { return Put(p, control_texts::kVersion); }

STDMETHODIMP ScannerControl::get_AutoDisable(VARIANT_BOOL* p) { return ReadFlag(PIDX_AutoDisable, p); }
// The HRESULT does not tell whether the service object accepted the value: a refused write also
// returns S_OK from the call, and the application has to read ResultCode.
STDMETHODIMP ScannerControl::put_AutoDisable(VARIANT_BOOL v) { return WriteNumber(PIDX_AutoDisable, AsFlag(v)); }
STDMETHODIMP ScannerControl::get_BinaryConversion(LONG* p) { return ReadNumber(PIDX_BinaryConversion, p); }
// No range is checked here; the service object decides which values it takes.
STDMETHODIMP ScannerControl::put_BinaryConversion(LONG v) { return WriteNumber(PIDX_BinaryConversion, v); }
STDMETHODIMP ScannerControl::get_CapPowerReporting(LONG* p) { return ReadNumber(PIDX_CapPowerReporting, p); }
STDMETHODIMP ScannerControl::get_CheckHealthText(BSTR* p) { return ReadText(PIDX_CheckHealthText, p); }
STDMETHODIMP ScannerControl::get_Claimed(VARIANT_BOOL* p) { return ReadFlag(PIDX_Claimed, p); }
STDMETHODIMP ScannerControl::get_DataCount(LONG* p) { return ReadNumber(PIDX_DataCount, p); }
STDMETHODIMP ScannerControl::get_DataEventEnabled(VARIANT_BOOL* p) { return ReadFlag(PIDX_DataEventEnabled, p); }
STDMETHODIMP ScannerControl::put_DataEventEnabled(VARIANT_BOOL v) { return WriteNumber(PIDX_DataEventEnabled, AsFlag(v)); }
STDMETHODIMP ScannerControl::get_DeviceEnabled(VARIANT_BOOL* p) { return ReadFlag(PIDX_DeviceEnabled, p); }
STDMETHODIMP ScannerControl::put_DeviceEnabled(VARIANT_BOOL v) { return WriteNumber(PIDX_DeviceEnabled, AsFlag(v)); }
STDMETHODIMP ScannerControl::get_FreezeEvents(VARIANT_BOOL* p) { return ReadFlag(PIDX_FreezeEvents, p); }
STDMETHODIMP ScannerControl::put_FreezeEvents(VARIANT_BOOL v) { return WriteNumber(PIDX_FreezeEvents, AsFlag(v)); }
STDMETHODIMP ScannerControl::get_PowerNotify(LONG* p) { return ReadNumber(PIDX_PowerNotify, p); }
STDMETHODIMP ScannerControl::put_PowerNotify(LONG v) { return WriteNumber(PIDX_PowerNotify, v); }
STDMETHODIMP ScannerControl::get_PowerState(LONG* p) { return ReadNumber(PIDX_PowerState, p); }
STDMETHODIMP ScannerControl::get_ServiceObjectDescription(BSTR* p) { return ReadText(PIDX_ServiceObjectDescription, p); }
STDMETHODIMP ScannerControl::get_ServiceObjectVersion(LONG* p) { return ReadNumber(PIDX_ServiceObjectVersion, p); }
STDMETHODIMP ScannerControl::get_DeviceDescription(BSTR* p) { return ReadText(PIDX_DeviceDescription, p); }
STDMETHODIMP ScannerControl::get_DeviceName(BSTR* p) { return ReadText(PIDX_DeviceName, p); }
// A service object too old to know this index answers E_INVALIDARG, which ReadNumber turns into 0,
// so the capability reads as VARIANT_FALSE rather than as an error. The same holds for the other
// Cap properties.
STDMETHODIMP ScannerControl::get_CapStatisticsReporting(VARIANT_BOOL* p) { return ReadFlag(PIDX_CapStatisticsReporting, p); }
STDMETHODIMP ScannerControl::get_CapUpdateStatistics(VARIANT_BOOL* p) { return ReadFlag(PIDX_CapUpdateStatistics, p); }
STDMETHODIMP ScannerControl::get_CapCompareFirmwareVersion(VARIANT_BOOL* p) {
    return ReadFlag(PIDX_CapCompareFirmwareVersion, p);
}
STDMETHODIMP ScannerControl::get_CapUpdateFirmware(VARIANT_BOOL* p) { return ReadFlag(PIDX_CapUpdateFirmware, p); }
STDMETHODIMP ScannerControl::get_DecodeData(VARIANT_BOOL* p) { return ReadFlag(PIDXScan_DecodeData, p); }
STDMETHODIMP ScannerControl::put_DecodeData(VARIANT_BOOL v) { return WriteNumber(PIDXScan_DecodeData, AsFlag(v)); }
// Empty, with success, while no service object is bound; ScanDataType then reads 0.
STDMETHODIMP ScannerControl::get_ScanData(BSTR* p) { return ReadText(PIDXScan_ScanData, p); }
STDMETHODIMP ScannerControl::get_ScanDataLabel(BSTR* p) { return ReadText(PIDXScan_ScanDataLabel, p); }
STDMETHODIMP ScannerControl::get_ScanDataType(LONG* p) { return ReadNumber(PIDXScan_ScanDataType, p); }
