/*
 * Puts the scanner's OPOS state back to its closed values, or sets what a successful open changes.
 * The reset leaves both openResult and ResultCode at OPOS_E_CLOSED. The open defaults touch the
 * device texts, the state and the power fields and nothing else, so event gates and result codes
 * keep what they held. Neither method takes membersLock.
 */
#include "service_object/com/ScannerSOMembers.h"

#include "service_object/claim/DeviceTexts.h"

void ScannerSOMembers::ResetToInitialValues() noexcept {
    Claimed = 0;
    DeviceEnabled = 0;
    DataEventEnabled = 0;
    FreezeEvents = 0;
    coFrozen = 0;
    State = OPOS_S_CLOSED;
    AutoDisable = 0;
    BinaryConversion = OPOS_BC_NONE;
    DecodeData = 0;
    CapPowerReporting = OPOS_PR_NONE;
    PowerNotify = OPOS_PN_DISABLED;
    PowerState = OPOS_PS_UNKNOWN;
    ScanData[0] = u'\0';
    ScanDataLabel[0] = u'\0';
    ScanDataType = SCAN_SDT_UNKNOWN;

    DeviceName.Assign(DeviceTexts::kDefault);
    DeviceDescription.Assign(DeviceTexts::kDefault);
    openResult = OPOS_E_CLOSED;
    ResultCode = OPOS_E_CLOSED;
    ResultCodeExtended = 0;
    CheckHealthText.Clear();
    CapStatisticsReporting = 1;
    CapUpdateStatistics = 1;
    CapCompareFirmwareVersion = 0;
    CapUpdateFirmware = 0;
}

void ScannerSOMembers::ApplyOpenDefaults() noexcept {
    DeviceName.Assign(DeviceTexts::kDefault);
    DeviceDescription.Assign(DeviceTexts::kDefault);
    State = OPOS_S_IDLE;
    CapPowerReporting = OPOS_PR_STANDARD;
    PowerNotify = OPOS_PN_DISABLED;
    PowerState = OPOS_PS_UNKNOWN;
}
