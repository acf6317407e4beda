// The DISPIDs of the OPOS Scanner control's members and events: what applications call, and what
// our control object raises its events with. Every OPOS Scanner control object carries these
// numbers; nothing here is particular to ours.
#pragma once

#include <oaidl.h>

namespace opos_client {

enum ControlDispid : DISPID {
    kAutoDisable = 10,
    kBinaryConversion = 11,
    kCapPowerReporting = 12,
    kCheckHealthText = 13,
    kClaimed = 14,
    kDataCount = 15,
    kDataEventEnabled = 16,
    kDeviceEnabled = 17,
    kFreezeEvents = 18,
    kPowerNotify = 20,
    kPowerState = 21,
    kResultCode = 22,
    kResultCodeExtended = 23,
    kState = 24,
    kControlObjectDescription = 25,
    kControlObjectVersion = 26,
    kServiceObjectDescription = 27,
    kServiceObjectVersion = 28,
    kDeviceDescription = 29,
    kDeviceName = 30,
    kCheckHealth = 31,
    kClaimDevice = 32,
    kClearInput = 33,
    kClose = 35,
    kDirectIO = 36,
    kOpen = 37,
    kReleaseDevice = 38,
    kCapStatisticsReporting = 39,
    kCapUpdateStatistics = 40,
    kResetStatistics = 41,
    kRetrieveStatistics = 42,
    kUpdateStatistics = 43,
    kCapCompareFirmwareVersion = 44,
    kCapUpdateFirmware = 45,
    kCompareFirmwareVersion = 46,
    kUpdateFirmware = 47,
    kClearInputProperties = 48,
    kOpenResult = 49,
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

}  // namespace opos_client
