// What the control object offers the relay of its service object's calls: raising the
// application's events. Called on the control's own thread only. Each returns S_OK when every
// connected handler took the event (or none is connected), else the first handler's failure,
// which the relay hands back to the service object.
#pragma once

#include <oaidl.h>

class EventTarget {
public:
    virtual HRESULT RaiseDataEvent(LONG status) = 0;
    virtual HRESULT RaiseDirectIOEvent(LONG eventNumber, LONG& data, BSTR& text) = 0;
    virtual HRESULT RaiseErrorEvent(LONG resultCode, LONG resultCodeExtended, LONG errorLocus, LONG& errorResponse) = 0;
    virtual HRESULT RaiseStatusUpdateEvent(LONG data) = 0;

protected:
    ~EventTarget() = default;
};
