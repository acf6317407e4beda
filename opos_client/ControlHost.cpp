/*
 * Brings a control to life and ties its events to a handler. CreateControl prepares the object and
 * hands its IDispatch to scanner_; ConnectEvents then looks up the event interface and joins an
 * EventSink to the matching connection point. Members are filled only once their part has
 * succeeded, and a non-zero cookie_ marks a live connection. Destroy empties them again and serves
 * failure, re-creation and destruction alike.
 */
#include "opos_client/ControlHost.h"

#include <oleidl.h>

#include "platform/diag/Log.h"
#include <olectl.h>

namespace opos_client {

using platform::com::ComPtr;

// COM must already be initialised on the thread that runs the factory, or CoCreateInstance fails.
// The null argument means the control is not aggregated.
ControlFactory SystemControlFactory() {
    return [](ComPtr<IUnknown>& out) {
        return ::CoCreateInstance(kOposScannerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, out.PutVoid());
    };
}

HRESULT FindDefaultSourceInterface(IUnknown* control, IID& out) {
    // Set first, so that out is IID_NULL after each failure below.
    out = IID_NULL;
    if (!control) return E_POINTER;
    ComPtr<IProvideClassInfo> provider;
    HRESULT hr = control->QueryInterface(IID_IProvideClassInfo, provider.PutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> classInfo;
    hr = provider->GetClassInfo(classInfo.Put());
    if (FAILED(hr)) return hr;
    if (!classInfo) return E_UNEXPECTED;
    TYPEATTR* attributes = nullptr;
    hr = classInfo->GetTypeAttr(&attributes);
    if (FAILED(hr)) return hr;
    // Copied out because attributes may not be read after ReleaseTypeAttr.
    const WORD count = attributes->cImplTypes;
    classInfo->ReleaseTypeAttr(attributes);
    // Both bits are required. FDEFAULT is 1 and FSOURCE is 2, so the mask is 3: flags of 1 (the
    // default incoming interface) or 2 (a further event interface) are passed over, while 3
    // matches, with or without other bits.
    constexpr INT kWanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    for (UINT index = 0; index < count; ++index) {
        INT flags = 0;
        // An entry whose flags cannot be read is skipped like one that does not match; once the
        // wanted entry is found, a failure ends the search.
        if (FAILED(classInfo->GetImplTypeFlags(index, &flags)) || (flags & kWanted) != kWanted) continue;
        HREFTYPE reference = 0;
        hr = classInfo->GetRefTypeOfImplType(index, &reference);
        if (FAILED(hr)) return hr;
        ComPtr<ITypeInfo> source;
        hr = classInfo->GetRefTypeInfo(reference, source.Put());
        if (FAILED(hr)) return hr;
        TYPEATTR* sourceAttributes = nullptr;
        hr = source->GetTypeAttr(&sourceAttributes);
        if (FAILED(hr)) return hr;
        out = sourceAttributes->guid;
        source->ReleaseTypeAttr(sourceAttributes);
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;  // the class names no default event interface
}

ControlHost::ControlHost(ControlFactory factory) : factory_(std::move(factory)) {}

ControlHost::~ControlHost() { Destroy(); }

HRESULT ControlHost::Create(HWND item, ScannerEvents& events) {
    HRESULT hr = CreateControl();
    if (SUCCEEDED(hr)) hr = ConnectEvents(events);
    if (FAILED(hr)) {
        // Covers the case where the control was created but its events could not be connected; the
        // caller then finds no half-made host.
        Destroy();
        return hr;
    }
    // The control draws nothing: its place in the dialog shrinks away.
    if (item) ::SetWindowPos(item, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

HRESULT ControlHost::CreateControl() {
    // A repeated call first drops the earlier control and its connection, so a failure below
    // leaves the host empty, not on the old control.
    Destroy();
    if (!factory_) return E_POINTER;
    ComPtr<IUnknown> control;
    HRESULT hr = factory_(control);
    // A factory that reports success without an object counts as a failure; the QueryInterface
    // below needs a real pointer.
    if (SUCCEEDED(hr) && !control) hr = E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> dispatch;
    hr = control->QueryInterface(IID_IDispatch, dispatch.PutVoid());
    if (FAILED(hr)) return hr;

    ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, persist.PutVoid()))) {
        hr = persist->InitNew();
        // E_NOTIMPL is accepted as having nothing to initialise. Any other failure gives the
        // control up, and the local pointers release it.
        if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    ComPtr<IOleObject> oleObject;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, oleObject.PutVoid()))) {
        SIZEL extent = kInitialExtent;
        // A control of fixed size may refuse; it works all the same.
        const HRESULT refused = oleObject->SetExtent(DVASPECT_CONTENT, &extent);
        if (FAILED(refused)) {
            platform::diag::Info("host", "the control refused its extent: 0x%08lX", static_cast<unsigned long>(refused));
        }
    }
    // Only now do the members take over; each earlier return leaves them empty.
    control_ = std::move(control);
    scanner_.Attach(std::move(dispatch));
    return S_OK;
}

HRESULT ControlHost::ConnectEvents(ScannerEvents& events) {
    if (!control_) return E_UNEXPECTED;
    // Already connected: the call succeeds without doing anything, and the handler given the first
    // time stays in use. Destroy has to come before a change of handler.
    if (cookie_ != 0) return S_OK;
    IID eventInterface = IID_NULL;
    HRESULT hr = FindDefaultSourceInterface(control_.Get(), eventInterface);
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPointContainer> container;
    hr = control_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(eventInterface, point.Put());
    if (FAILED(hr)) return hr;
    if (!point) return CONNECT_E_NOCONNECTION;
    ComPtr<EventSink> sink = EventSink::Create(events, eventInterface);
    DWORD cookie = 0;
    // A connection point takes its own reference to the sink, which is why the local one may end
    // with this function.
    hr = point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie);
    if (FAILED(hr)) return hr;
    // Stored together after success, because Destroy needs both the point and its cookie to
    // disconnect.
    point_ = std::move(point);
    cookie_ = cookie;
    eventInterface_ = eventInterface;
    return S_OK;
}

// Disconnecting comes first, while the control is still held; the references go afterwards. A
// second call finds cookie_ at 0 and point_ empty and has nothing left to do.
void ControlHost::Destroy() noexcept {
    if (point_ && cookie_ != 0) {
        // A refusal leaves nothing to undo: the sink goes with the control's last reference.
        const HRESULT hr = point_->Unadvise(cookie_);
        if (FAILED(hr)) {
            platform::diag::Error("host", "the control refused to disconnect its events: 0x%08lX",
                                  static_cast<unsigned long>(hr));
        }
    }
    cookie_ = 0;
    point_.Reset();
    eventInterface_ = IID_NULL;
    scanner_.Detach();
    control_.Reset();
}

}  // namespace opos_client
