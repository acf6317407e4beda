#include "control_object/ScannerControl.h"

#include "control_object/ControlIds.h"
#include "control_object/ServiceCallRelay.h"
#include "control_object/ServiceObjectLookup.h"
#include "opos_client/ControlDispids.h"
#include "opos/OposConstants.h"
#include "platform/com/ComGuard.h"
#include "platform/com/ConnectionPointEnumerator.h"
#include "platform/com/Variant.h"

#include <utility>

#include <olectl.h>

using platform::com::ComPtr;
using platform::com::DispatchArguments;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

ScannerControl::ScannerControl() noexcept
    : events_(static_cast<IConnectionPointContainer*>(this), DIID__IOPOSScannerEvents),
      ownResultCode_(OPOS_E_CLOSED) {}

HRESULT ScannerControl::FinalConstruct() noexcept {
    HRESULT hr = platform::com::ComObject<ServiceCallRelay>::Create(nullptr, IID_IDispatch, relayReference_.PutVoid());
    if (FAILED(hr)) return hr;
    relay_ = static_cast<ServiceCallRelay*>(static_cast<IOPOSScannerServiceCalls*>(relayReference_.Get()));
    relay_->Attach(this);
    events_.OnSinksChanged([relay = relay_](std::size_t sinks) { relay->SetListened(sinks > 0); });
    return S_OK;
}

ScannerControl::~ScannerControl() {
    // Nothing is raised from here on: the object is going, and a service object's thread that
    // is blocked sending us an event is released when the relay's window goes.
    if (relay_) relay_->Detach();
    // An application may let the control go without closing it: the service object is closed
    // (and with it any claim released) before the control disappears.
    if (serviceObject_.IsBound())
        platform::diag::RunGuarded("control", "close at destruction", [&] { CloseServiceObject(nullptr); });
    events_.DisconnectAll();
}

void* ScannerControl::InterfaceFor(REFIID iid) noexcept {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IOPOSScanner)) return static_cast<IOPOSScanner*>(this);
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
    if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
        return static_cast<IProvideClassInfo2*>(this);
    return nullptr;
}

// ---- results ------------------------------------------------------------------------------------

HRESULT ScannerControl::Answer(LONG* pRC, LONG result) {
    ownResultCode_ = result;
    resultIsOwn_ = true;
    if (pRC) *pRC = result;
    return S_OK;
}

HRESULT ScannerControl::Forward(ServiceMethod method, DispatchArguments& arguments, LONG* pRC) {
    if (!serviceObject_.IsBound()) return Answer(pRC, OPOS_E_CLOSED);
    LONG result = OPOS_E_FAILURE;
    if (FAILED(serviceObject_.CallForNumber(method, arguments, result))) return Answer(pRC, OPOS_E_FAILURE);
    resultIsOwn_ = false;
    if (pRC) *pRC = result;
    return S_OK;
}

// ---- open and close ---------------------------------------------------------------------------------

HRESULT ScannerControl::FailOpen(LONG* pRC, LONG result, LONG openResult) {
    openResult_ = openResult;
    return Answer(pRC, result);
}

STDMETHODIMP ScannerControl::Open(BSTR DeviceName, LONG* pRC) {
    // A failure on the way (a name too long to look up, a service object that throws) leaves the
    // control closed with 111 as ResultCode and as OpenResult: no stage's code would be true.
    return platform::com::CallGuarded(
        "control", "Open",
        [&]() -> HRESULT {
            if (serviceObject_.IsBound()) return FailOpen(pRC, OPOS_E_ILLEGAL, OPOS_OR_ALREADYOPEN);

            const std::wstring_view name = UniqueBstr::ViewOf(DeviceName);
            const ServiceObjectLookup lookup = LookUpServiceObject(name);
            if (lookup.status == LookupStatus::NoSuchDevice) return FailOpen(pRC, OPOS_E_NOEXIST, OPOS_OR_REGBADNAME);
            CLSID clsid{};
            if (lookup.status == LookupStatus::NoProgId || FAILED(::CLSIDFromProgID(lookup.progId.c_str(), &clsid)))
                return FailOpen(pRC, OPOS_E_NOSERVICE, OPOS_OR_REGPROGID);

            ComPtr<IDispatch> created;
            if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, created.PutVoid())))
                return FailOpen(pRC, OPOS_E_NOSERVICE, OPOS_OR_CREATE);
            ServiceObjectBinding binding;
            if (!binding.Bind(std::move(created))) return FailOpen(pRC, OPOS_E_NOSERVICE, OPOS_OR_BADIF);

            LONG result = OPOS_E_FAILURE;
            {
                DispatchArguments arguments;
                UniqueVariant control;
                control->vt = VT_DISPATCH;
                control->pdispVal = relayReference_.Get();
                relayReference_->AddRef();  // the variant's own reference, released with the arguments
                arguments.Add(UniqueVariant::String(control_texts::kDeviceClass))
                    .Add(UniqueVariant::String(name))
                    .Add(std::move(control));
                if (FAILED(binding.CallForNumber(ServiceMethod::OpenService, arguments, result)) || result != OPOS_SUCCESS)
                    return FailOpen(pRC, OPOS_E_NOSERVICE, OPOS_OR_FAILEDOPEN);
            }

            // Only a service object of our major version speaks our dialect.
            LONG version = 0;
            DispatchArguments versionIndex;
            versionIndex.Add(UniqueVariant::Int32(PIDX_ServiceObjectVersion));
            if (FAILED(binding.CallForNumber(ServiceMethod::GetPropertyNumber, versionIndex, version)) ||
                version / control_texts::kMajorVersionUnit != control_texts::kVersion / control_texts::kMajorVersionUnit) {
                DispatchArguments none;
                LONG ignored = 0;
                binding.CallForNumber(ServiceMethod::CloseService, none, ignored);
                return FailOpen(pRC, OPOS_E_NOSERVICE, OPOS_OR_BADVERSION);
            }

            DispatchArguments none;
            LONG openResult = OPOS_SUCCESS;
            if (FAILED(binding.CallForNumber(ServiceMethod::GetOpenResult, none, openResult))) openResult = OPOS_SUCCESS;
            openResult_ = openResult;
            serviceObject_ = std::move(binding);
            resultIsOwn_ = false;  // ResultCode is the service object's from now on
            if (pRC) *pRC = OPOS_SUCCESS;
            return S_OK;
        },
        [&](HRESULT) { return FailOpen(pRC, OPOS_E_FAILURE, OPOS_E_FAILURE); });
}

void ScannerControl::CloseServiceObject(LONG* result) {
    DispatchArguments none;
    LONG closeResult = OPOS_E_FAILURE;
    if (FAILED(serviceObject_.CallForNumber(ServiceMethod::CloseService, none, closeResult)))
        closeResult = OPOS_E_FAILURE;
    serviceObject_.Reset();
    if (result) *result = closeResult;
}

STDMETHODIMP ScannerControl::Close(LONG* pRC) {
    return Run("Close", pRC, [&]() -> HRESULT {
        if (!serviceObject_.IsBound()) return Answer(pRC, OPOS_E_CLOSED);
        LONG result = OPOS_E_FAILURE;
        CloseServiceObject(&result);
        return Answer(pRC, result);
    });
}

// ---- the other methods ----------------------------------------------------------------------------------

STDMETHODIMP ScannerControl::ClaimDevice(LONG Timeout, LONG* pRC) {
    return Run("ClaimDevice", pRC, [&]() -> HRESULT {
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::Int32(Timeout));
        return Forward(ServiceMethod::ClaimDevice, arguments, pRC);
    });
}

STDMETHODIMP ScannerControl::ReleaseDevice(LONG* pRC) {
    return Run("ReleaseDevice", pRC, [&]() -> HRESULT {
        DispatchArguments none;
        return Forward(ServiceMethod::ReleaseDevice, none, pRC);
    });
}

STDMETHODIMP ScannerControl::CheckHealth(LONG Level, LONG* pRC) {
    return Run("CheckHealth", pRC, [&]() -> HRESULT {
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::Int32(Level));
        return Forward(ServiceMethod::CheckHealth, arguments, pRC);
    });
}

STDMETHODIMP ScannerControl::ClearInput(LONG* pRC) {
    return Run("ClearInput", pRC, [&]() -> HRESULT {
        DispatchArguments none;
        return Forward(ServiceMethod::ClearInput, none, pRC);
    });
}

STDMETHODIMP ScannerControl::ClearInputProperties(LONG* pRC) {
    return Run("ClearInputProperties", pRC, [&]() -> HRESULT {
        DispatchArguments none;
        return Forward(ServiceMethod::ClearInputProperties, none, pRC);
    });
}

STDMETHODIMP ScannerControl::ResetStatistics(BSTR StatisticsBuffer, LONG* pRC) {
    return Run("ResetStatistics", pRC, [&]() -> HRESULT {
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::String(UniqueBstr::ViewOf(StatisticsBuffer)));
        return Forward(ServiceMethod::ResetStatistics, arguments, pRC);
    });
}

STDMETHODIMP ScannerControl::UpdateStatistics(BSTR StatisticsBuffer, LONG* pRC) {
    return Run("UpdateStatistics", pRC, [&]() -> HRESULT {
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::String(UniqueBstr::ViewOf(StatisticsBuffer)));
        return Forward(ServiceMethod::UpdateStatistics, arguments, pRC);
    });
}

STDMETHODIMP ScannerControl::RetrieveStatistics(BSTR* pStatisticsBuffer, LONG* pRC) {
    return Run("RetrieveStatistics", pRC, [&]() -> HRESULT {
        // The buffer goes in and comes back through the caller's own BSTR.
        BSTR none = nullptr;
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::StringRef(pStatisticsBuffer ? pStatisticsBuffer : &none));
        const HRESULT hr = Forward(ServiceMethod::RetrieveStatistics, arguments, pRC);
        UniqueBstr::Attach(none);  // whatever the service object put there, when the caller gave no buffer
        return hr;
    });
}

STDMETHODIMP ScannerControl::DirectIO(LONG Command, LONG* pData, BSTR* pString, LONG* pRC) {
    return Run("DirectIO", pRC, [&]() -> HRESULT {
        // Data and text go in and come back through the caller's own storage.
        LONG noData = 0;
        BSTR noText = nullptr;
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::Int32(Command))
            .Add(UniqueVariant::Int32Ref(pData ? pData : &noData))
            .Add(UniqueVariant::StringRef(pString ? pString : &noText));
        const HRESULT hr = Forward(ServiceMethod::DirectIO, arguments, pRC);
        UniqueBstr::Attach(noText);  // whatever the service object put there, when the caller gave no text
        return hr;
    });
}

STDMETHODIMP ScannerControl::CompareFirmwareVersion(BSTR FirmwareFileName, LONG* pResult, LONG* pRC) {
    return Run("CompareFirmwareVersion", pRC, [&]() -> HRESULT {
        LONG noResult = 0;
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::String(UniqueBstr::ViewOf(FirmwareFileName)))
            .Add(UniqueVariant::Int32Ref(pResult ? pResult : &noResult));
        return Forward(ServiceMethod::CompareFirmwareVersion, arguments, pRC);
    });
}

STDMETHODIMP ScannerControl::UpdateFirmware(BSTR FirmwareFileName, LONG* pRC) {
    return Run("UpdateFirmware", pRC, [&]() -> HRESULT {
        DispatchArguments arguments;
        arguments.Add(UniqueVariant::String(UniqueBstr::ViewOf(FirmwareFileName)));
        return Forward(ServiceMethod::UpdateFirmware, arguments, pRC);
    });
}

// ---- events ------------------------------------------------------------------------------------------

HRESULT ScannerControl::Fire(DISPID event, DispatchArguments& arguments) {
    // A handler may unadvise, close or release the control: the sinks and the control itself
    // stay alive until every sink has been called. One handler's failure does not keep the
    // event from the others.
    ComPtr<IOPOSScanner> self(this);
    HRESULT first = S_OK;
    for (const ComPtr<IDispatch>& sink : events_.Sinks()) {
        const HRESULT hr = platform::com::InvokeMethod(sink.Get(), event, arguments, nullptr);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

HRESULT ScannerControl::RaiseDataEvent(LONG status) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(status));
    return Fire(opos_client::kDataEvent, arguments);
}

HRESULT ScannerControl::RaiseDirectIOEvent(LONG eventNumber, LONG& data, BSTR& text) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(eventNumber)).Add(UniqueVariant::Int32Ref(&data)).Add(UniqueVariant::StringRef(&text));
    return Fire(opos_client::kDirectIOEvent, arguments);
}

HRESULT ScannerControl::RaiseErrorEvent(LONG resultCode, LONG resultCodeExtended, LONG errorLocus, LONG& errorResponse) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(resultCode))
        .Add(UniqueVariant::Int32(resultCodeExtended))
        .Add(UniqueVariant::Int32(errorLocus))
        .Add(UniqueVariant::Int32Ref(&errorResponse));
    return Fire(opos_client::kErrorEvent, arguments);
}

HRESULT ScannerControl::RaiseStatusUpdateEvent(LONG data) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::Int32(data));
    return Fire(opos_client::kStatusUpdateEvent, arguments);
}

// ---- connection points and class information -----------------------------------------------------------

STDMETHODIMP ScannerControl::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return platform::com::CallGuarded("control", "EnumConnectionPoints", [&] {
        platform::com::ConnectionPointEnumerator::Points points;
        points.emplace_back(static_cast<IConnectionPoint*>(&events_));
        return platform::com::ConnectionPointEnumerator::Create(std::move(points), out);
    });
}

STDMETHODIMP ScannerControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, DIID__IOPOSScannerEvents)) return CONNECT_E_NOCONNECTION;
    *out = &events_;
    events_.AddRef();
    return S_OK;
}

STDMETHODIMP ScannerControl::GetClassInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    platform::com::ComModule* module = platform::com::ComModule::Current();
    return module ? module->GetTypeInfo(CLSID_OPOSScanner, out) : E_UNEXPECTED;
}

STDMETHODIMP ScannerControl::GetGUID(DWORD kind, GUID* out) {
    if (!out) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *out = GUID_NULL;
        return E_INVALIDARG;
    }
    *out = DIID__IOPOSScannerEvents;
    return S_OK;
}
