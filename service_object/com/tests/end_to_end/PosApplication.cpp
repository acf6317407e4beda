/*
 * Drives an OPOS Scanner control and collects its events. The constructor connects a sink to the
 * control; a raised event enters the sink's Invoke, which unpacks the arguments and passes them to
 * Record, which stores the event and runs the handler. The wait methods share PumpMessagesUntil,
 * whose message loop lets events in. The method and property wrappers use control_ without a
 * check, so they need a control that was created.
 */
#include "service_object/com/tests/end_to_end/PosApplication.h"

#include "platform/com/Bstr.h"

#include <atomic>

namespace end_to_end {

using platform::com::ComPtr;
using platform::com::UniqueBstr;

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD checkEveryMs) {
    // Unsigned subtraction keeps elapsed right across a tick wrap: start 0xFFFFFFF0 and now 0x10
    // give 32 ms.
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        const DWORD elapsed = ::GetTickCount() - start;
        // One last look, so a condition that came true since the check above still counts.
        if (elapsed >= timeoutMs) return done();
        // Above zero here: with 20000 allowed and 19995 gone, the wait is 5 ms instead of the
        // default 10. MWMO_INPUTAVAILABLE also wakes for messages already seen but still queued.
        const DWORD left = timeoutMs - elapsed;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, left < checkEveryMs ? left : checkEveryMs, QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
}

// The application's event sink: records each event and runs the application's handler.
class PosApplication::Sink final : public IDispatch {
public:
    explicit Sink(PosApplication& owner) : owner_(&owner) {}
    // The control may hold its reference longer than the owner lives; from here on Invoke drops
    // events instead of using a dead pointer.
    void Detach() { owner_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, DIID__IOPOSScannerEvents)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (!owner_ || !params) return S_OK;
        AppEvent event;
        // The dispatch ID is cast straight to the kind, so the enum's values must equal the IDs: 5
        // becomes Status.
        event.kind = static_cast<AppEvent::Kind>(id);
        event.thread = ::GetCurrentThreadId();
        LONG* response = nullptr;
        // Testing before decrementing lets an unsigned index stop at 0: three arguments visit 2,
        // 1, 0.
        for (UINT i = params->cArgs; i-- > 0;) {  // declared order is the reverse of rgvarg
            VARIANT& argument = params->rgvarg[i];
            if (argument.vt == VT_I4) event.numbers.push_back(argument.lVal);
            if (argument.vt == (VT_BYREF | VT_I4)) {
                event.numbers.push_back(*argument.plVal);
                // The handler's answer goes through this pointer straight into the caller's
                // variable, so it is used only during this call.
                if (id == DISPID(AppEvent::Kind::Error)) response = argument.plVal;
            }
        }
        owner_->Record(std::move(event), response);
        return S_OK;
    }

private:
    PosApplication* owner_;
    // Starts at one: the reference that sinkReference_ takes over by Attach.
    std::atomic<ULONG> references_{1};
};

PosApplication::PosApplication() {
    CLSID clsid{};
    if (FAILED(::CLSIDFromProgID(L"OPOS.Scanner", &clsid))) return;
    if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOPOSScanner, control_.PutVoid()))) return;
    sink_ = new Sink(*this);
    sinkReference_ = ComPtr<IDispatch>::Attach(sink_);
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(control_.As(container)) ||
        FAILED(container->FindConnectionPoint(DIID__IOPOSScannerEvents, connection_.Put())) ||
        FAILED(connection_->Advise(sinkReference_.Get(), &cookie_))) {
        // A control without events counts as not created; emptying it also makes the destructor
        // skip Close and Unadvise.
        control_.Reset();
    }
}

PosApplication::~PosApplication() {
    // Detached first, so that an event raised during Close does not reach an application being
    // torn down.
    if (sink_) sink_->Detach();
    if (control_) {
        LONG result = 0;
        control_->Close(&result);  // 101 when it is not open: harmless
        if (connection_ && cookie_) connection_->Unadvise(cookie_);
    }
}

void PosApplication::Record(AppEvent event, LONG* response) {
    if (event.kind == AppEvent::Kind::Data) {
        event.scanData = Text(&IOPOSScanner::get_ScanData);
        event.scanDataLabel = Text(&IOPOSScanner::get_ScanDataLabel);
        event.scanDataType = Number(&IOPOSScanner::get_ScanDataType);
        event.dataEventEnabledInHandler = Flag(&IOPOSScanner::get_DataEventEnabled);
    }
    // Stored before the handler runs, so it finds the event in Events(). The handler gets the
    // local copy, because it may clear events_ or pump messages that append to it, which would
    // invalidate a reference.
    events_.push_back(event);
    if (handler_) {
        Handler handler = handler_;  // the handler may replace itself
        handler(event, response);
    }
}

std::vector<AppEvent> PosApplication::EventsOf(AppEvent::Kind kind) const {
    std::vector<AppEvent> matching;
    for (const AppEvent& event : events_)
        if (event.kind == kind) matching.push_back(event);
    return matching;
}

LONG PosApplication::Open(const std::wstring& deviceName) {
    UniqueBstr name(deviceName);
    // Stays -1 if the call fails without writing a result, so that is not taken for 0; the
    // wrappers below do the same.
    LONG result = -1;
    control_->Open(name.Get(), &result);
    return result;
}

LONG PosApplication::Claim(LONG timeout) {
    LONG result = -1;
    control_->ClaimDevice(timeout, &result);
    return result;
}

LONG PosApplication::Release() {
    LONG result = -1;
    control_->ReleaseDevice(&result);
    return result;
}

LONG PosApplication::Close() {
    LONG result = -1;
    control_->Close(&result);
    return result;
}

LONG PosApplication::CheckHealth(LONG level) {
    LONG result = -1;
    control_->CheckHealth(level, &result);
    return result;
}

LONG PosApplication::ClearInput() {
    LONG result = -1;
    control_->ClearInput(&result);
    return result;
}

LONG PosApplication::ClearInputProperties() {
    LONG result = -1;
    control_->ClearInputProperties(&result);
    return result;
}

LONG PosApplication::RetrieveStatistics(std::wstring& buffer) {
    BSTR value = UniqueBstr(buffer).Release();  // in and out: the control may replace it
    LONG result = -1;
    control_->RetrieveStatistics(&value, &result);
    buffer = UniqueBstr::Attach(value).Str();
    return result;
}

LONG PosApplication::UpdateStatistics(const std::wstring& text) {
    UniqueBstr value(text);
    LONG result = -1;
    control_->UpdateStatistics(value.Get(), &result);
    return result;
}

LONG PosApplication::ResetStatistics(const std::wstring& text) {
    UniqueBstr value(text);
    LONG result = -1;
    control_->ResetStatistics(value.Get(), &result);
    return result;
}

LONG PosApplication::OpenClaimEnable(LONG powerNotify, const std::wstring& deviceName) {
    if (LONG result = Open(deviceName); result != 0) return result;
    if (LONG result = Claim(); result != 0) return result;
    // Set while the device is still disabled, as OPOS requires for PowerNotify. A failed step
    // returns at once and leaves the earlier ones in place.
    if (LONG result = SetNumber(&IOPOSScanner::put_PowerNotify, powerNotify); result != 0) return result;
    return SetDeviceEnabled(true);
}

LONG PosApplication::Number(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*getter)(LONG*)) {
    LONG value = -99999;
    (control_.Get()->*getter)(&value);
    return value;
}

bool PosApplication::Flag(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*getter)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_FALSE;
    (control_.Get()->*getter)(&value);
    return value != VARIANT_FALSE;
}

std::wstring PosApplication::Text(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*getter)(BSTR*)) {
    UniqueBstr value;
    (control_.Get()->*getter)(value.Put());
    return value.Str();
}

LONG PosApplication::SetNumber(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*setter)(LONG), LONG value) {
    (control_.Get()->*setter)(value);
    // The put method has no result argument, so the outcome is read back from ResultCode.
    return ResultCode();
}

LONG PosApplication::SetFlag(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*setter)(VARIANT_BOOL), bool value) {
    (control_.Get()->*setter)(value ? VARIANT_TRUE : VARIANT_FALSE);
    return ResultCode();
}

// Counts the events held, not new ones: with 3 recorded, a count of 4 waits for one more.
bool PosApplication::WaitForEvents(size_t count, DWORD timeoutMs) {
    return PumpMessagesUntil([&] { return events_.size() >= count; }, timeoutMs);
}

bool PosApplication::WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    return PumpMessagesUntil(done, timeoutMs);
}

// The predicate never holds, so the full time passes; with INFINITE each wait is for the time
// left.
void PosApplication::Pump(DWORD ms) { PumpMessagesUntil([] { return false; }, ms, INFINITE); }

}  // namespace end_to_end
