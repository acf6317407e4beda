/*
 * Keeps the list of advised sinks, each paired with the cookie that Advise gave out for it.
 * Advise, Unadvise and DisconnectAll change the list first and call Changed afterwards, so the
 * listener is told the new count. Raising an event works on the copy from Sinks, whose entries
 * hold references of their own.
 */
#include "platform/com/ConnectionPoint.h"

#include <olectl.h>

#include <new>

namespace platform::com {

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* out) {
    if (!out) return E_POINTER;
    *out = eventInterface_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = container_;
    container_->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    ComPtr<IDispatch> dispatch;
    // The event interface is tried first, then plain IDispatch. Either answer is stored as an
    // IDispatch pointer, so the event interface must derive from IDispatch.
    if (FAILED(sink->QueryInterface(eventInterface_, dispatch.PutVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())))
        return CONNECT_E_CANNOTCONNECT;
    try {
        // The cookie advances only after the entry is stored, so a failed allocation uses none up.
        sinks_.emplace_back(nextCookie_, std::move(dispatch));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    Changed();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->first == cookie) {
            ComPtr<IDispatch> released = std::move(it->second);  // released after the list is consistent
            sinks_.erase(it);
            Changed();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::DisconnectAll() noexcept {
    // nextCookie_ keeps counting, so a cookie from before the disconnect does not match the sinks
    // advised next.
    sinks_.clear();
    Changed();
}

std::vector<ComPtr<IDispatch>> ConnectionPoint::Sinks() const {
    std::vector<ComPtr<IDispatch>> copy;
    copy.reserve(sinks_.size());
    for (const auto& entry : sinks_) copy.push_back(entry.second);
    return copy;
}

}  // namespace platform::com
