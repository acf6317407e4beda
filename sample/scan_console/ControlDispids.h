// The DISPIDs of the OPOS Scanner control's members and events that a POS application uses.
#pragma once

#include <oaidl.h>

namespace scan_console {

enum ControlDispid : DISPID {
    kAutoDisable = 10,
    kBinaryConversion = 11,
    kClaimed = 14,
    kDataCount = 15,
    kDataEventEnabled = 16,
    kDeviceEnabled = 17,
    kFreezeEvents = 18,
    kPowerNotify = 20,
    kPowerState = 21,
    kResultCode = 22,
    kState = 24,
    kServiceObjectDescription = 27,
    kDeviceName = 30,
    kClaimDevice = 32,
    kClose = 35,
    kOpen = 37,
    kReleaseDevice = 38,
    kDecodeData = 50,
    kScanData = 51,
    kScanDataLabel = 52,
    kScanDataType = 53,
};

enum ControlEventDispid : DISPID {
    kDataEvent = 1,
    kDirectIOEvent = 2,
    kErrorEvent = 3,
    kStatusUpdateEvent = 5,
};

}  // namespace scan_console
