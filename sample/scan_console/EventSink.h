// The application's side of the control's events: an IDispatch that the control calls with the
// event DISPIDs, handing each event to a handler on the thread that runs the message loop.
#pragma once

#include <oaidl.h>
#include <ocidl.h>

#include <atomic>

#include "platform/com/ComPtr.h"

namespace scan_console {

class EventHandler {
public:
    virtual void OnDataEvent(long status) = 0;
    virtual void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse) = 0;
    virtual void OnStatusUpdateEvent(long data) = 0;
    virtual void OnDirectIOEvent(long eventNumber) = 0;

protected:
    ~EventHandler() = default;
};

class EventSink final : public IDispatch {
public:
    // eventIid is the control's event interface, which its connection point asks the sink for.
    EventSink(EventHandler& handler, const IID& eventIid) noexcept : handler_(handler), eventIid_(eventIid) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    ~EventSink() = default;
    EventHandler& handler_;
    const IID eventIid_;
    std::atomic<ULONG> references_{1};
};

// Connects a sink to the control's (only) event source for a scope.
class EventConnection {
public:
    EventConnection(IDispatch* control, EventHandler& handler);
    ~EventConnection();
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;
    bool IsConnected() const noexcept { return cookie_ != 0; }

private:
    platform::com::ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

}  // namespace scan_console
