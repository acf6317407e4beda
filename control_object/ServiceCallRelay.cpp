/*
 * Wraps each event call in a function object and has Deliver run it on the owner thread. On that
 * thread it runs directly; from another one its address is sent to the hidden window, where
 * WindowProcedure runs it against target_. FinalConstruct must have made the window before other
 * threads can be served, and Detach ends delivery.
 */
#include "control_object/ServiceCallRelay.h"

#include "platform/com/ComGuard.h"
#include "platform/com/ComModule.h"

namespace {

constexpr const wchar_t* kWindowClass = L"MorvantixScannerControlEvents";
// WM_APP and up is the range left to an application's private messages, so no system message has
// this number.
constexpr UINT kDeliverMessage = WM_APP + 1;

HINSTANCE ModuleInstance() {
    platform::com::ComModule* module = platform::com::ComModule::Current();
    return module ? module->Instance() : ::GetModuleHandleW(nullptr);
}

}  // namespace

// The thread is noted here but the window is made in FinalConstruct; both must run on one thread,
// or the direct path and DestroyWindow would act on the wrong one.
ServiceCallRelay::ServiceCallRelay() noexcept : ownerThread_(::GetCurrentThreadId()) {}

ServiceCallRelay::~ServiceCallRelay() { DestroyWindow(); }

void* ServiceCallRelay::InterfaceFor(REFIID iid) noexcept {
    // IOPOSScannerServiceCalls is itself an IDispatch, so one pointer serves both. The cast picks
    // the right base of this object.
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IOPOSScannerServiceCalls))
        return static_cast<IOPOSScannerServiceCalls*>(this);
    return nullptr;
}

HRESULT ServiceCallRelay::FinalConstruct() noexcept {
    const HINSTANCE instance = ModuleInstance();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // Every relay after the first finds the class already there, which is no failure.
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(::GetLastError());
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) return HRESULT_FROM_WIN32(::GetLastError());
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Stored last, so a thread that sees the handle finds the relay already set in the window's
    // user data.
    window_ = window;
    return S_OK;
}

void ServiceCallRelay::UnregisterWindowClass(HINSTANCE instance) noexcept { ::UnregisterClassW(kWindowClass, instance); }

void ServiceCallRelay::Detach() noexcept {
    target_ = nullptr;
    DestroyWindow();
}

void ServiceCallRelay::DestroyWindow() noexcept {
    // The exchange lets only one call get the handle, so the destructor after Detach does nothing.
    // Clearing the user data next makes a message still on its way find no relay.
    HWND window = window_.exchange(nullptr);
    if (!window) return;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Only the owning thread may destroy a window; from elsewhere it is asked to close itself.
    if (::GetCurrentThreadId() == ownerThread_) {
        ::DestroyWindow(window);
    } else {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

HRESULT ServiceCallRelay::Deliver(const Raise& raise) {
    if (::GetCurrentThreadId() == ownerThread_) return target_ ? raise(*target_) : S_OK;
    // Nobody to hand the event to: the application's thread is not waited for (see the header).
    if (!listened_.load()) return S_OK;
    // Blocks until the owner thread has handled it, whose result it returns; 0 (S_OK) at once if
    // the window is gone.
    HWND window = window_.load();
    if (!window) return S_OK;
    // SendMessage, not PostMessage: raise lives on the caller's stack and must last until it is
    // handled. An HRESULT such as 0x80004005 survives the trip through LRESULT, as its low 32 bits
    // are kept.
    return static_cast<HRESULT>(::SendMessageW(window, kDeliverMessage, 0, reinterpret_cast<LPARAM>(&raise)));
}

LRESULT CALLBACK ServiceCallRelay::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDeliverMessage) {
        auto* relay = reinterpret_cast<ServiceCallRelay*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!relay || !relay->target_) return S_OK;
        // Called from the system's message dispatch, which cannot carry an exception.
        return static_cast<LRESULT>(platform::com::CallGuarded(
            "control", "event", [&] { return (*reinterpret_cast<const Raise*>(lParam))(*relay->target_); }));
    }
    // The WM_CLOSE posted by DestroyWindow ends here, and the default handling destroys the window
    // on its own thread.
    return ::DefWindowProcW(window, message, wParam, lParam);
}

STDMETHODIMP ServiceCallRelay::SOData(LONG Status) {
    return platform::com::CallGuarded("control", "SOData", [&]() -> HRESULT {
        return Deliver([Status](EventTarget& target) { return target.RaiseDataEvent(Status); });
    });
}

STDMETHODIMP ServiceCallRelay::SODirectIO(LONG EventNumber, LONG* pData, BSTR* pString) {
    return platform::com::CallGuarded("control", "SODirectIO", [&]() -> HRESULT {
        // The application's handler works on copies that go back to the caller afterwards; a caller
        // that passed no pointer gets nothing back.
        LONG data = pData ? *pData : 0;
        // Only the pointer is copied; if the handler puts another string in text, that one goes
        // back to the caller.
        BSTR text = pString ? *pString : nullptr;
        const HRESULT hr = Deliver([&](EventTarget& target) { return target.RaiseDirectIOEvent(EventNumber, data, text); });
        if (pData) *pData = data;
        if (pString) *pString = text;
        return hr;
    });
}

STDMETHODIMP ServiceCallRelay::SOError(LONG ResultCode, LONG ResultCodeExtended, LONG ErrorLocus,
                                       LONG* pErrorResponse) {
    return platform::com::CallGuarded("control", "SOError", [&]() -> HRESULT {
        LONG response = pErrorResponse ? *pErrorResponse : 0;
        // Capturing response by reference works across threads because Deliver does not return
        // before the handler has.
        const HRESULT hr = Deliver(
            [&](EventTarget& target) { return target.RaiseErrorEvent(ResultCode, ResultCodeExtended, ErrorLocus, response); });
        if (pErrorResponse) *pErrorResponse = response;
        return hr;
    });
}

STDMETHODIMP ServiceCallRelay::SOStatusUpdate(LONG Data) {
    return platform::com::CallGuarded("control", "SOStatusUpdate", [&]() -> HRESULT {
        return Deliver([Data](EventTarget& target) { return target.RaiseStatusUpdateEvent(Data); });
    });
}
