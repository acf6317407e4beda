/*
 * Plays the control's side of both conversations: calls coming in through IDispatch and events
 * going out to sinks. Invoke copies the arguments into calls_, runs BeforeAnswer, lets Answer pick
 * a scripted failure, a stored result or a typed zero, then runs OnCall. The Fire methods go the
 * other way: they build a DISPPARAMS in reversed order and FireRaw sends it to the sinks that
 * events_ holds. An answer has to be scripted before the call it is meant for, at the latest
 * inside BeforeAnswer, because Answer reads the tables straight after that hook.
 */
#include "opos_client/testing/FakeScannerControl.h"

#include "opos_client/ControlDispids.h"
#include "opos_client/testing/FakeScannerControl_i.h"
#include "platform/com/Bstr.h"
#include "platform/com/testing/ComTestSupport.h"

namespace opos_client::testing {

using platform::com::ComPtr;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

namespace {

// The result type of each member, for the answers a test did not set.
VARTYPE ResultType(DISPID id) {
    // Methods fall into the default along with the numeric properties, so an unscripted
    // ClaimDevice answers VT_I4 0. An unknown id would get VT_I4 too, but Answer asks IsMember
    // first.
    switch (id) {
        case kAutoDisable: case kClaimed: case kDataEventEnabled: case kDeviceEnabled: case kFreezeEvents:
        case kCapStatisticsReporting: case kCapUpdateStatistics: case kCapCompareFirmwareVersion:
        case kCapUpdateFirmware: case kDecodeData:
            return VT_BOOL;
        case kCheckHealthText: case kControlObjectDescription: case kServiceObjectDescription:
        case kDeviceDescription: case kDeviceName: case kScanData: case kScanDataLabel:
            return VT_BSTR;
        default:
            return VT_I4;
    }
}

// The gaps are deliberate refusals: 19, 34, 36, 46 and 47 are not members, so a call to one of
// them gets DISP_E_MEMBERNOTFOUND even if a result was set for it. A new member must be added
// here, and in ResultType as well if it answers VT_BOOL or VT_BSTR.
bool IsMember(DISPID id) {
    static constexpr DISPID kMembers[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                          31, 32, 33, 35, 37, 38, 39, 40, 41, 42, 43, 44, 45, 48, 49, 50, 51, 52, 53};
    for (DISPID member : kMembers) {
        if (member == id) return true;
    }
    return false;
}

// Covers just the three types ResultType returns; another type would be answered as VT_I4 0.
UniqueVariant Zero(VARTYPE type) {
    switch (type) {
        case VT_BOOL: return UniqueVariant::Bool(false);
        case VT_BSTR: return UniqueVariant::String(L"");
        default: return UniqueVariant::Int32(0);
    }
}

HRESULT LoadClassInfo(ITypeInfo** out) {
    // Loaded per request (the system caches loaded libraries): no reference outlives the test's
    // apartment.
    ComPtr<ITypeLib> library;
    const std::wstring path = platform::com::testing::WinePath(MORVANTIX_FAKE_CONTROL_TLB);
    // REGKIND_NONE stops LoadTypeLibEx from writing the library to the registry.
    HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    return library->GetTypeInfoOfGuid(CLSID_FakeScanner, out);
}

}  // namespace

// ---- RecordedCall ------------------------------------------------------------------------------

long RecordedCall::Long(size_t index) const {
    // The conversion goes into a local variant, so the recorded argument keeps its type. A missing
    // or unconvertible argument reads as 0, the same as a real 0; check types when the difference
    // matters.
    UniqueVariant copy;
    if (index >= arguments.size() || FAILED(::VariantChangeType(copy.Get(), arguments[index]->Get(), 0, VT_I4))) {
        return 0;
    }
    return copy->lVal;
}

std::wstring RecordedCall::Text(size_t index) const {
    // Numbers are converted to text as well. The result is copied into a wstring because the BSTR
    // belongs to the local variant.
    UniqueVariant copy;
    if (index >= arguments.size() || FAILED(::VariantChangeType(copy.Get(), arguments[index]->Get(), 0, VT_BSTR))) {
        return std::wstring();
    }
    return std::wstring(UniqueBstr::ViewOf(copy->bstrVal));
}

VARIANT_BOOL RecordedCall::Bool(size_t index) const {
    // Unlike Long and Text this does not convert, so a test sees the raw 16 bits. 0x1234 equals
    // neither VARIANT_TRUE nor VARIANT_FALSE, so a comparison with either one fails when the
    // argument had another type.
    if (index >= arguments.size() || arguments[index]->Get()->vt != VT_BOOL) return 0x1234;  // no VT_BOOL there
    return arguments[index]->Get()->boolVal;
}

// ---- creation ----------------------------------------------------------------------------------

FakeScannerControl::FakeScannerControl(const FakeOptions& options)
    : options_(options), events_(static_cast<IConnectionPointContainer*>(this), DIID__FakeScannerEvents) {}

FakeScannerControl::~FakeScannerControl() = default;

FakeControlPtr FakeScannerControl::Create(const FakeOptions& options) {
    // references_ starts at 1, and Attach takes over that reference instead of adding one.
    return FakeControlPtr::Attach(new FakeScannerControl(options));
}

ControlFactory FakeScannerControl::Factory(FakeControlPtr control) {
    // The lambda holds its own FakeControlPtr, so the fake lives at least as long as the factory.
    // Repeated calls hand out the same object, each with a reference added by QueryInterface.
    return [control](ComPtr<IUnknown>& out) {
        ++control->creations_;
        return control->QueryInterface(IID_IUnknown, out.PutVoid());
    };
}

ControlFactory FakeScannerControl::FailingFactory(HRESULT hr) {
    return [hr](ComPtr<IUnknown>& out) {
        // Cleared first, so the caller is not left with an older pointer next to a failure code.
        out.Reset();
        return hr;
    };
}

const IID& FakeScannerControl::EventInterface() { return DIID__FakeScannerEvents; }

// ---- scripting ---------------------------------------------------------------------------------

void FakeScannerControl::SetResult(DISPID id, UniqueVariant value) {
    // Replaces an earlier answer for the id. The type is not checked against ResultType, which
    // lets a test make a numeric member answer with text.
    results_[id] = std::make_shared<UniqueVariant>(std::move(value));
}

void FakeScannerControl::SetLong(DISPID id, long value) { SetResult(id, UniqueVariant::Int32(value)); }

void FakeScannerControl::SetBool(DISPID id, VARIANT_BOOL value) {
    // Built by hand so that odd values such as 1 or 0x7FFF reach the caller unchanged.
    UniqueVariant v;
    v->vt = VT_BOOL;
    v->boolVal = value;
    SetResult(id, std::move(v));
}

void FakeScannerControl::SetString(DISPID id, const std::wstring& value) { SetResult(id, UniqueVariant::String(value)); }

void FakeScannerControl::SetStatisticsReply(const std::wstring& text) {
    // The flag is separate from the text, so an empty reply still counts as one that was set.
    hasStatisticsReply_ = true;
    statisticsReply_ = text;
}

void FakeScannerControl::Fail(DISPID id, HRESULT code, const std::wstring& description, bool viaInvokeResult) {
    // Stays in force for every later call to the id until ClearFailure, and wins over a result set
    // for the same id.
    failures_[id] = Failure{code, description, viaInvokeResult};
}

void FakeScannerControl::ClearFailure(DISPID id) { failures_.erase(id); }

// ---- IUnknown ----------------------------------------------------------------------------------

STDMETHODIMP FakeScannerControl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is reachable through several bases. Answering it with the same cast as IDispatch
    // gives one pointer value each time, which COM needs for comparing object identity.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch*>(this);
    } else if (options_.offerClassInfo && (IsEqualIID(iid, IID_IProvideClassInfo) ||
                                           IsEqualIID(iid, IID_IProvideClassInfo2))) {
        *out = static_cast<IProvideClassInfo2*>(this);
    } else if (options_.offerConnectionPoints && IsEqualIID(iid, IID_IConnectionPointContainer)) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else if (options_.offerOleObject && IsEqualIID(iid, IID_IOleObject)) {
        *out = static_cast<IOleObject*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) FakeScannerControl::Release() {
    // The count is kept in a local because references_ is gone once the object has deleted itself.
    // It is a plain ULONG, so AddRef and Release must stay on one thread.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// ---- IDispatch ---------------------------------------------------------------------------------

STDMETHODIMP FakeScannerControl::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    // Zero tells callers that IDispatch has no type information to give; it is offered through
    // GetClassInfo instead.
    return S_OK;
}

STDMETHODIMP FakeScannerControl::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO* exception, UINT*) {
    // Refused before anything is recorded, so such a call leaves no entry in calls_.
    if (!params) return E_INVALIDARG;
    RecordedCall call;
    call.id = id;
    call.kind = kind;
    call.wantedResult = result != nullptr;
    // With three arguments i runs 2, 1, 0, so rgvarg[2], the first declared argument, is recorded
    // first. Testing before the decrement makes cArgs 0 skip the loop instead of wrapping the
    // unsigned index.
    for (UINT i = params->cArgs; i-- > 0;) {  // declared order is Invoke's reversed order
        const VARIANT& argument = params->rgvarg[i];
        // Taken from the original, because VariantCopyInd follows the pointer and drops VT_BYREF:
        // a VT_BYREF|VT_BSTR argument is listed with that type while its copy is a plain VT_BSTR.
        call.types.push_back(argument.vt);
        auto copy = std::make_shared<UniqueVariant>();
        ::VariantCopyInd(copy->Get(), const_cast<VARIANT*>(&argument));
        call.arguments.push_back(std::move(copy));
    }
    for (UINT i = 0; i < params->cNamedArgs; ++i) call.named.push_back(params->rgdispidNamedArgs[i]);
    // The hooks get the local call, not the stored element: a hook that makes another call or
    // clears the list would invalidate a reference into calls_.
    calls_.push_back(call);
    if (BeforeAnswer) BeforeAnswer(*this, call);
    const HRESULT hr = Answer(id, kind, *params, result, exception);
    // Runs after failed answers too. The result and hr of this call are already fixed, so what
    // OnCall scripts shows from the next call on.
    if (OnCall) OnCall(*this, call);
    return hr;
}

HRESULT FakeScannerControl::Answer(DISPID id, WORD kind, DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception) {
    // VariantInit and not VariantClear: the caller's result may be uninitialized, and clearing it
    // could free a garbage pointer.
    if (result) ::VariantInit(result);
    // Looked up before IsMember, so a test can also script a failure for an id that is not a
    // member.
    auto failure = failures_.find(id);
    if (failure != failures_.end()) {
        if (failure->second.viaInvokeResult) {
            ComPtr<ICreateErrorInfo> create;
            // The error object is set for the current thread, where the caller can fetch it with
            // GetErrorInfo. If it cannot be created, only the description is lost; the code is
            // still returned.
            if (SUCCEEDED(::CreateErrorInfo(create.Put()))) {
                create->SetDescription(const_cast<LPOLESTR>(failure->second.description.c_str()));
                ComPtr<IErrorInfo> info;
                if (SUCCEEDED(create.As(info))) ::SetErrorInfo(0, info.Get());
            }
            return failure->second.code;
        }
        // A caller that passes no EXCEPINFO still gets DISP_E_EXCEPTION, but neither the scripted
        // code nor its text.
        if (exception) {
            *exception = EXCEPINFO{};
            exception->scode = failure->second.code;
            // Release gives up ownership: whoever receives the EXCEPINFO frees both strings.
            exception->bstrDescription = UniqueBstr(failure->second.description).Release();
            exception->bstrSource = UniqueBstr(L"FakeScannerControl").Release();
        }
        return DISP_E_EXCEPTION;
    }
    if (!IsMember(id)) return DISP_E_MEMBERNOTFOUND;
    // A write to a known member succeeds whatever its value, and the value is found only in
    // calls_.
    if (kind & DISPATCH_PROPERTYPUT) return S_OK;
    // The buffer is the first declared argument, so it sits last in the reversed array. cArgs is
    // tested first because 0 - 1 would wrap to a huge index.
    if (id == kRetrieveStatistics && hasStatisticsReply_ && params.cArgs >= 1 &&
        params.rgvarg[params.cArgs - 1].vt == (VT_BYREF | VT_BSTR)) {
        BSTR* buffer = params.rgvarg[params.cArgs - 1].pbstrVal;
        UniqueBstr::Attach(*buffer);  // the caller's string is ours to free, as COM's in/out rule says
        *buffer = UniqueBstr(statisticsReply_).Release();
    }
    // Comes after the buffer exchange, so the statistics text is delivered even to a caller that
    // wants no result.
    if (!result) return S_OK;
    auto stored = results_.find(id);
    // A copy, so the stored answer can serve repeated calls while the caller owns what it
    // received.
    if (stored != results_.end()) return ::VariantCopy(result, stored->second->Get());
    // The variant's bits are moved to the caller by plain assignment, then zero is reset to
    // VT_EMPTY; otherwise its destructor would free a string the caller now holds.
    UniqueVariant zero = Zero(ResultType(id));
    *result = *zero.Get();
    ::VariantInit(zero.Get());
    return S_OK;
}

// ---- IProvideClassInfo2 ------------------------------------------------------------------------

STDMETHODIMP FakeScannerControl::GetClassInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return LoadClassInfo(out);
}

STDMETHODIMP FakeScannerControl::GetGUID(DWORD kind, GUID* out) {
    if (!out) return E_POINTER;
    // Only the default source interface can be asked for, and it is the same IID that
    // FindConnectionPoint accepts.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *out = GUID_NULL;
        return E_INVALIDARG;
    }
    *out = DIID__FakeScannerEvents;
    return S_OK;
}

// ---- IConnectionPointContainer -----------------------------------------------------------------

STDMETHODIMP FakeScannerControl::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (out) *out = nullptr;
    // Enumeration is not offered; a host has to name the IID to FindConnectionPoint.
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, DIID__FakeScannerEvents)) return CONNECT_E_NOCONNECTION;
    *out = &events_;
    // events_ is a member, not a separate allocation, but the caller still receives a counted
    // pointer that it must release.
    events_.AddRef();
    return S_OK;
}

// ---- events ------------------------------------------------------------------------------------

HRESULT FakeScannerControl::FireRaw(DISPID id, DISPPARAMS& params) {
    // A failing sink does not stop the round. If three sinks return S_OK, E_FAIL and E_UNEXPECTED,
    // all three are called and E_FAIL is returned.
    HRESULT first = S_OK;
    for (const ComPtr<IDispatch>& sink : events_.Sinks()) {
        EXCEPINFO exception{};
        const HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                        &exception, nullptr);
        // A sink that raises an exception hands its strings over. Each temporary frees one, and
        // those the sink left alone are null from the initialization above.
        UniqueBstr::Attach(exception.bstrSource);
        UniqueBstr::Attach(exception.bstrDescription);
        UniqueBstr::Attach(exception.bstrHelpFile);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

HRESULT FakeScannerControl::FireDataEvent(long status) {
    UniqueVariant arguments[] = {UniqueVariant::Int32(status)};
    DISPPARAMS params{arguments[0].Get(), nullptr, 1, 0};
    return FireRaw(kDataEvent, params);
}

HRESULT FakeScannerControl::FireDirectIOEvent(long eventNumber, long& data, BSTR& text) {
    // Plain VARIANTs are enough because nothing here owns memory: one number and two pointers to
    // the test's variables. Declared order is eventNumber, data, text, hence indexes 2, 1, 0.
    VARIANT reversed[3];
    reversed[2] = *UniqueVariant::Int32(eventNumber).Get();
    reversed[1].vt = VT_BYREF | VT_I4;
    reversed[1].plVal = &data;
    reversed[0].vt = VT_BYREF | VT_BSTR;
    reversed[0].pbstrVal = &text;
    DISPPARAMS params{reversed, nullptr, 3, 0};
    return FireRaw(kDirectIOEvent, params);
}

HRESULT FakeScannerControl::FireErrorEvent(long resultCode, long resultCodeExtended, long errorLocus,
                                           long& errorResponse) {
    // resultCode goes to index 3 and errorResponse to index 0. The last is by reference, so a
    // sink's choice lands in the test's variable.
    VARIANT reversed[4];
    reversed[3] = *UniqueVariant::Int32(resultCode).Get();
    reversed[2] = *UniqueVariant::Int32(resultCodeExtended).Get();
    reversed[1] = *UniqueVariant::Int32(errorLocus).Get();
    reversed[0].vt = VT_BYREF | VT_I4;
    reversed[0].plVal = &errorResponse;
    DISPPARAMS params{reversed, nullptr, 4, 0};
    return FireRaw(kErrorEvent, params);
}

HRESULT FakeScannerControl::FireStatusUpdateEvent(long data) {
    UniqueVariant arguments[] = {UniqueVariant::Int32(data)};
    DISPPARAMS params{arguments[0].Get(), nullptr, 1, 0};
    return FireRaw(kStatusUpdateEvent, params);
}

// ---- IOleObject --------------------------------------------------------------------------------

STDMETHODIMP FakeScannerControl::GetClientSite(IOleClientSite** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // SetClientSite accepts a site without keeping it, so there is none to return.
    return S_OK;
}

STDMETHODIMP FakeScannerControl::GetMoniker(DWORD, DWORD, IMoniker** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::GetClipboardData(DWORD, IDataObject** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::EnumVerbs(IEnumOLEVERB** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::GetUserClassID(CLSID* out) {
    if (!out) return E_POINTER;
    *out = CLSID_FakeScanner;
    return S_OK;
}

STDMETHODIMP FakeScannerControl::GetUserType(DWORD, LPOLESTR* out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    // Another aspect is refused before anything is recorded, so ExtentWasSet stays false after it.
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    extentSet_ = true;
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP FakeScannerControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP FakeScannerControl::Advise(IAdviseSink*, DWORD* out) {
    if (out) *out = 0;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::EnumAdvise(IEnumSTATDATA** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeScannerControl::GetMiscStatus(DWORD, DWORD* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return S_OK;
}

}  // namespace opos_client::testing
