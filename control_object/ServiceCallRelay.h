// The IDispatch a control object hands to its service object in OpenService: the service
// object calls "SOData", "SODirectIO", "SOError" and "SOStatusUpdate" on it by name, from any of
// its threads. Each call is raised to the application on the thread that created the control,
// through that thread's message loop, and returns when the application's handler has returned
// (so an ErrorEvent's answer is in pErrorResponse before "SOError" returns). A handler's failure
// comes back as the call's result, for the service object to log; with nobody to raise the
// event to (the control has let go) the call does nothing and succeeds.
//
// With no event sink connected there is no handler to run, and the call returns at once, from
// any thread, without waiting for the application's thread: the service object has already left
// the properties as the event leaves them (the label in ScanData, DataEventEnabled false,
// PowerState), which an application that polls reads when it likes, and an ErrorEvent's response
// stays the service object's default, as with a handler that changes nothing. An application
// that neither connects a sink nor runs a message loop (a script, a console tool) is thus never
// waited for.
//
// From another thread the call is sent (SendMessage) to a hidden window of the control's thread:
// the message is handled whenever that thread runs its message loop, or waits in a way that
// handles sent messages (platform/win/SentMessageWait.h). On the control's thread the event is
// raised directly.
//
// Threads: target_ is read and written on the owner thread only; window_ and listened_ are
// read by any thread, written by the owner thread.
// The relay is its own COM object so that the service object's reference to it does not keep the
// control alive: when the control goes it detaches, and later calls do nothing.
#pragma once

#include "control_object/EventTarget.h"
#include "control_object/MorvantixScannerControl_i.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"

#include <windows.h>

#include <atomic>
#include <functional>

class ServiceCallRelay : public platform::com::DispatchImpl<IOPOSScannerServiceCalls>,
                         public platform::com::ObjectRoot {
public:
    ServiceCallRelay() noexcept;
    ~ServiceCallRelay();

    // Creates the hidden window on the calling thread, which becomes the owner thread.
    HRESULT FinalConstruct() noexcept;
    void* InterfaceFor(REFIID iid) noexcept;

    // On the owner thread: where events go from now on, or (null) that they go nowhere.
    void Attach(EventTarget* target) noexcept { target_ = target; }
    // On the owner thread: no more events, and the window goes.
    void Detach() noexcept;
    // On the owner thread: whether the application has an event sink connected.
    void SetListened(bool listened) noexcept { listened_.store(listened); }

    STDMETHODIMP SOData(LONG Status) override;
    STDMETHODIMP SODirectIO(LONG EventNumber, LONG* pData, BSTR* pString) override;
    STDMETHODIMP SOError(LONG ResultCode, LONG ResultCodeExtended, LONG ErrorLocus, LONG* pErrorResponse) override;
    STDMETHODIMP SOStatusUpdate(LONG Data) override;

    // The window class, registered once per module; unregistered when the module unloads.
    static void UnregisterWindowClass(HINSTANCE instance) noexcept;

private:
    using Raise = std::function<HRESULT(EventTarget&)>;
    HRESULT Deliver(const Raise& raise);
    void DestroyWindow() noexcept;
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const DWORD ownerThread_;
    std::atomic<HWND> window_{nullptr};
    EventTarget* target_ = nullptr;
    std::atomic<bool> listened_{false};
};
