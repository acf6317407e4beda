// A POS application as a test drives it end to end: our OPOS Scanner control object ("OPOS.Scanner")
// created on the test's thread, an application-side event sink connected to it, and the message
// loop through which the control raises the service object's events on this thread.
//
// Threads: everything here belongs to the thread that made it (a single-threaded apartment).
// Events are raised while this thread runs Pump or a Wait, or while it is inside a call into
// the control that waits in a way that handles sent messages (a release waiting for the
// service object's event thread).
#pragma once

#include "control_object/MorvantixScannerControl_i.h"
#include "platform/com/ComPtr.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace end_to_end {

constexpr const wchar_t* kDeviceName = L"MorvantixScanner";

// One event as the application received it.
struct AppEvent {
    enum class Kind { Data = 1, DirectIO = 2, Error = 3, Status = 5 };
    Kind kind = Kind::Data;
    std::vector<LONG> numbers;  // the arguments in declared order (by-reference ones as they came)
    DWORD thread = 0;
    // Data events: read from the control inside the handler, as an application does.
    std::wstring scanData;
    std::wstring scanDataLabel;
    LONG scanDataType = -1;
    bool dataEventEnabledInHandler = true;
};

class PosApplication {
public:
    // The application's handler, run inside each event after it has been recorded. For an
    // ErrorEvent, response points at pErrorResponse (otherwise null).
    using Handler = std::function<void(const AppEvent& event, LONG* response)>;

    PosApplication();  // creates the control and connects the sink; check Created()
    ~PosApplication();  // closes the control if it is open
    PosApplication(const PosApplication&) = delete;
    PosApplication& operator=(const PosApplication&) = delete;

    bool Created() const { return static_cast<bool>(control_); }
    IOPOSScanner* operator->() const { return control_.Get(); }

    // Methods; each returns the OPOS result.
    LONG Open(const std::wstring& deviceName = kDeviceName);
    LONG Claim(LONG timeout = 1000);
    LONG Release();
    LONG Close();
    LONG CheckHealth(LONG level);
    LONG ClearInput();
    LONG ClearInputProperties();
    LONG RetrieveStatistics(std::wstring& buffer);
    LONG UpdateStatistics(const std::wstring& text);
    LONG ResetStatistics(const std::wstring& text);

    // Open, claim, PowerNotify, enable; 0 when all went well.
    LONG OpenClaimEnable(LONG powerNotify = 0, const std::wstring& deviceName = kDeviceName);

    // Properties. The setters return the ResultCode the write left.
    LONG Number(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*getter)(LONG*));
    bool Flag(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*getter)(VARIANT_BOOL*));
    std::wstring Text(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*getter)(BSTR*));
    LONG SetNumber(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*setter)(LONG), LONG value);
    LONG SetFlag(HRESULT (STDMETHODCALLTYPE IOPOSScanner::*setter)(VARIANT_BOOL), bool value);
    // The ones used everywhere.
    LONG SetDataEventEnabled(bool on) { return SetFlag(&IOPOSScanner::put_DataEventEnabled, on); }
    LONG SetDeviceEnabled(bool on) { return SetFlag(&IOPOSScanner::put_DeviceEnabled, on); }
    LONG DataCount() { return Number(&IOPOSScanner::get_DataCount); }
    LONG State() { return Number(&IOPOSScanner::get_State); }
    LONG ResultCode() { return Number(&IOPOSScanner::get_ResultCode); }

    // Events received so far, oldest first.
    const std::vector<AppEvent>& Events() const { return events_; }
    std::vector<AppEvent> EventsOf(AppEvent::Kind kind) const;
    // Whether a data event with this label has arrived.
    bool Received(const std::wstring& label) const {
        for (const AppEvent& event : events_)
            if (event.kind == AppEvent::Kind::Data && event.scanData == label) return true;
        return false;
    }
    void ClearEvents() { events_.clear(); }
    void OnEvent(Handler handler) { handler_ = std::move(handler); }

    // Runs the message loop until there are count events (or the predicate holds), or the
    // time runs out; the final answer.
    bool WaitForEvents(size_t count, DWORD timeoutMs = 20000);
    bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);
    // Runs the message loop for this long (to see that nothing more arrives), waking only for
    // messages.
    void Pump(DWORD ms);

private:
    class Sink;
    void Record(AppEvent event, LONG* response);

    platform::com::ComPtr<IOPOSScanner> control_;
    platform::com::ComPtr<IConnectionPoint> connection_;
    DWORD cookie_ = 0;
    Sink* sink_ = nullptr;  // owned through sinkReference_
    platform::com::ComPtr<IDispatch> sinkReference_;
    std::vector<AppEvent> events_;
    Handler handler_;
};

// Runs this thread's message loop (every message) until done holds or timeoutMs has passed.
// done is looked at after each batch of messages and at least every checkEveryMs (for a
// condition another thread changes); INFINITE where only messages can change it.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD checkEveryMs = 10);

}  // namespace end_to_end
