// What an application implements to receive the OPOS Scanner control's events. Called on the
// thread that created the control (the control delivers its events through that thread's
// message loop), through the sink of EventSink.h.
//
// By-reference arguments: errorResponse and data refer to the control's own storage, so the
// control's proposed values arrive here and stay exactly as the control passed them unless a
// handler writes them on purpose. The direct-I/O text is the control's string, read-only here.
//
// A handler should not throw: what escapes it goes back to the control as DISP_E_EXCEPTION with
// its text, and the control decides what that means. Dialog code runs its handler bodies under
// platform::ui::RunGuarded, which shows COM failures to the user instead.
#pragma once

#include <string_view>

namespace opos_client {

class ScannerEvents {
public:
    virtual void OnDataEvent(long status) = 0;                                            // DISPID 1
    virtual void OnDirectIOEvent(long eventNumber, long& data, std::wstring_view text) = 0;  // DISPID 2
    virtual void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus,
                              long& errorResponse) = 0;                                   // DISPID 3
    virtual void OnStatusUpdateEvent(long data) = 0;                                      // DISPID 5

protected:
    ~ScannerEvents() = default;
};

}  // namespace opos_client
