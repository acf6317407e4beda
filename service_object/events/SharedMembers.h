// The members of the service object that more than one thread reaches once the device is
// claimed: the caller's thread (every interface method), the event thread (gates, scan
// properties, State), the reader thread (batch handler: State, AutoDisable, Disable) and the
// hot-plug threads (PowerNotify, PowerState, DeviceEnabled). The COM class embeds one and adds
// here whatever else those threads come to share.
//
// Lock order, outermost first: membersLock, then an OPOSEventManager's queue lock, then the
// InputDataManager's own lock. membersLock is never held while the control object is called:
// the application may call straight back into the service object from its event handler.
#pragma once

#include "opos/OposConstants.h"
#include "scan_data/ScanProperties.h"

#include <cstdint>
#include <mutex>

struct SharedMembers {
    mutable std::mutex membersLock;  // guards every field below

    // Flags are stored as written (0 or non-zero).
    int32_t Claimed = 0;
    int32_t DeviceEnabled = 0;
    int32_t DataEventEnabled = 0;
    int32_t FreezeEvents = 0;
    int32_t coFrozen = 0;
    int32_t State = OPOS_S_CLOSED;
    int32_t AutoDisable = 0;
    int32_t BinaryConversion = OPOS_BC_NONE;
    int32_t DecodeData = 0;
    int32_t CapPowerReporting = OPOS_PR_NONE;
    int32_t PowerNotify = OPOS_PN_DISABLED;
    int32_t PowerState = OPOS_PS_UNKNOWN;

    // Filled by the event thread when a data event is delivered; read by the caller's thread.
    char16_t ScanData[kScanPropertyCapacity] = {};
    char16_t ScanDataLabel[kScanPropertyCapacity] = {};
    int32_t ScanDataType = 0;
};
