/*
 * Receives a COM control's events and passes them to an EventHandler. EventConnection finds the
 * control's event source and registers an EventSink there; from then on the control calls Invoke,
 * which unpacks the arguments and calls the handler before it returns. The connection point shares
 * ownership of the sink by reference count, but the sink only refers to the handler, so the
 * handler must outlive the connection.
 */
#include "sample/scan_console/EventSink.h"

#include "sample/scan_console/ControlDispids.h"

namespace scan_console {

namespace {

// Arguments arrive last first; index counts from the first declared argument.
long ArgumentAsLong(const DISPPARAMS* params, UINT index) {
    // A missing argument reads as 0, as does one that can't be converted. With four arguments,
    // index 0 is rgvarg[3] and index 3 is rgvarg[0].
    if (!params || index >= params->cArgs) return 0;
    // The conversion goes into a local variant, so the caller's arguments stay as they were.
    VARIANT v;
    ::VariantInit(&v);
    long value = 0;
    if (SUCCEEDED(::VariantChangeType(&v, &params->rgvarg[params->cArgs - 1 - index], 0, VT_I4))) value = v.lVal;
    ::VariantClear(&v);
    return value;
}

// Gives a pointer into the caller's own variable, valid only during the event call, or null unless
// the argument is exactly a long by reference.
LONG* ArgumentAsLongRef(const DISPPARAMS* params, UINT index) {
    if (!params || index >= params->cArgs) return nullptr;
    VARIANT& v = params->rgvarg[params->cArgs - 1 - index];
    return v.vt == (VT_BYREF | VT_I4) ? v.plVal : nullptr;
}

}  // namespace

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // A connection point asks for its own event interface in Advise. It gets the same IDispatch
    // pointer, since events come in through Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, eventIid_)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EventSink::Release() {
    // The result is kept in a local because the counter is gone once the object deletes itself.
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

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    switch (id) {
        case kDataEvent:
            handler_.OnDataEvent(ArgumentAsLong(params, 0));
            return S_OK;
        case kErrorEvent: {
            LONG* response = ArgumentAsLongRef(params, 3);
            // Starts from the control's current response, so a handler that doesn't touch it
            // leaves that choice standing. Without a usable reference the answer is dropped.
            long answer = response ? *response : 0;
            handler_.OnErrorEvent(ArgumentAsLong(params, 0), ArgumentAsLong(params, 1), ArgumentAsLong(params, 2),
                                  answer);
            if (response) *response = answer;
            return S_OK;
        }
        case kStatusUpdateEvent:
            handler_.OnStatusUpdateEvent(ArgumentAsLong(params, 0));
            return S_OK;
        case kDirectIOEvent:
            handler_.OnDirectIOEvent(ArgumentAsLong(params, 0));
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

namespace {

// The control's event source: the one its class information names as the default source (what a
// control container asks), else the first its container lists.
platform::com::ComPtr<IConnectionPoint> EventSource(IDispatch* control, IConnectionPointContainer& container) {
    platform::com::ComPtr<IConnectionPoint> point;
    platform::com::ComPtr<IProvideClassInfo2> classInfo;
    IID eventIid{};
    // All three steps must succeed; a failure in any of them leads to the enumeration below.
    if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo2, classInfo.PutVoid())) &&
        SUCCEEDED(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &eventIid)) &&
        SUCCEEDED(container.FindConnectionPoint(eventIid, point.Put()))) {
        return point;
    }
    platform::com::ComPtr<IEnumConnectionPoints> points;
    if (FAILED(container.EnumConnectionPoints(points.Put())) || !points) return nullptr;
    IConnectionPoint* first = nullptr;
    // COM allows a null fetched count only when a single element is asked for. The pointer comes
    // with a reference that now belongs to this function.
    if (points->Next(1, &first, nullptr) != S_OK || !first) return nullptr;
    return platform::com::ComPtr<IConnectionPoint>::Attach(first);
}

}  // namespace

// Doesn't report failure directly: each early exit leaves cookie_ at 0, which IsConnected shows as
// not connected.
EventConnection::EventConnection(IDispatch* control, EventHandler& handler) {
    if (!control) return;
    platform::com::ComPtr<IConnectionPointContainer> container;
    if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()))) return;
    point_ = EventSource(control, *container.Get());
    if (!point_) return;
    IID eventIid = IID_IDispatch;
    point_->GetConnectionInterface(&eventIid);
    // The sink is born with a count of 1, which this local pointer takes over. After a successful
    // Advise the connection point holds its own reference and keeps the sink alive.
    auto sink = platform::com::ComPtr<IDispatch>::Attach(new EventSink(handler, eventIid));
    if (FAILED(point_->Advise(sink.Get(), &cookie_))) cookie_ = 0;
}

EventConnection::~EventConnection() {
    // A cookie other than 0 implies that point_ is set. The body runs before point_ is released,
    // so the call still has its target.
    if (cookie_ != 0) point_->Unadvise(cookie_);
}

}  // namespace scan_console
