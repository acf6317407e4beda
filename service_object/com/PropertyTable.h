// The OPOS properties of the service object by property index: what GetPropertyNumber,
// SetPropertyNumber, GetPropertyString and SetPropertyString answer and do. Portable; the COM
// class turns the outcomes into HRESULTs and BSTRs.
//
// Each function takes membersLock itself and calls the hooks without holding it.
#pragma once

#include "service_object/com/ScannerSOMembers.h"

#include <cstdint>
#include <string>

// What the table needs from the claim side of the object.
class PropertyHooks {
public:
    // Records waiting in the input queue; 0 when there is none (not claimed).
    virtual int32_t DataCount() = 0;
    // The enabling procedure for DeviceEnabled on a claimed device; returns the result code.
    virtual int32_t SetDeviceEnabled(int32_t value) = 0;
    // A gate of event delivery (DataEventEnabled, FreezeEvents, PowerNotify) has been written;
    // called with membersLock released.
    virtual void EventGatesChanged() = 0;

protected:
    ~PropertyHooks() = default;
};

enum class PropertyOutcome {
    Value,         // the value was produced (get) or the write was handled (set): S_OK
    Closed,        // the object is closed: ResultCode 101, no value, S_OK
    InvalidIndex,  // not a property of the table, or not writable: E_INVALIDARG
};

PropertyOutcome GetPropertyNumber(ScannerSOMembers& members, PropertyHooks& hooks, int32_t index, int32_t& value);
PropertyOutcome SetPropertyNumber(ScannerSOMembers& members, PropertyHooks& hooks, int32_t index, int32_t value);
PropertyOutcome GetPropertyString(ScannerSOMembers& members, int32_t index, std::u16string& value);
PropertyOutcome SetPropertyString(ScannerSOMembers& members, int32_t index);
