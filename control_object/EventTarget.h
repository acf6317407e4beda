// What the control object offers the relay of its service object's calls: raising the
// application's events. Called on the control's own thread only.
#pragma once

#include <oaidl.h>

class EventTarget {
public:
    virtual void RaiseDataEvent(LONG status) = 0;
    virtual void RaiseDirectIOEvent(LONG eventNumber, LONG& data, BSTR& text) = 0;
    virtual void RaiseErrorEvent(LONG resultCode, LONG resultCodeExtended, LONG errorLocus, LONG& errorResponse) = 0;
    virtual void RaiseStatusUpdateEvent(LONG data) = 0;

protected:
    ~EventTarget() = default;
};
