// The "Get Properties" block of the test report: 29 properties of the scanner control, read in
// the order of their dispatch IDs and printed one line each, wrapped in a banner.
#pragma once

#include <string>
#include <string_view>

namespace tool {

// The values as the control returned them; nothing is checked or corrected.
struct PropertySnapshot {
    bool autoDisable = false;
    long binaryConversion = 0;
    long capPowerReporting = 0;
    std::wstring checkHealthText;
    bool claimed = false;
    long dataCount = 0;
    bool dataEventEnabled = false;
    bool deviceEnabled = false;
    bool freezeEvents = false;
    long powerNotify = 0;
    long powerState = 0;
    long resultCode = 0;
    long resultCodeExtended = 0;
    long state = 0;
    std::wstring controlObjectDescription;
    long controlObjectVersion = 0;
    std::wstring serviceObjectDescription;
    long serviceObjectVersion = 0;
    std::wstring deviceDescription;
    std::wstring deviceName;
    bool capStatisticsReporting = false;
    bool capUpdateStatistics = false;
    bool capCompareFirmwareVersion = false;
    bool capUpdateFirmware = false;
    long openResult = 0;
    bool decodeData = false;
    std::wstring scanData;
    std::wstring scanDataLabel;
    long scanDataType = 0;
};

// Reads every property once, in dispatch-ID order (10 to 53): the order is visible to the
// control (ResultCode is read after the properties before it), so it is kept exactly. Scanner is
// the control wrapper (or a test's stand-in) with one Get<Member>() per property. A failing read
// throws out of here, so no partial block is ever built.
template <class Scanner>
PropertySnapshot ReadPropertySnapshot(Scanner& scanner) {
    PropertySnapshot s;
    s.autoDisable = scanner.GetAutoDisable() != 0;
    s.binaryConversion = scanner.GetBinaryConversion();
    s.capPowerReporting = scanner.GetCapPowerReporting();
    s.checkHealthText = scanner.GetCheckHealthText();
    s.claimed = scanner.GetClaimed() != 0;
    s.dataCount = scanner.GetDataCount();
    s.dataEventEnabled = scanner.GetDataEventEnabled() != 0;
    s.deviceEnabled = scanner.GetDeviceEnabled() != 0;
    s.freezeEvents = scanner.GetFreezeEvents() != 0;
    s.powerNotify = scanner.GetPowerNotify();
    s.powerState = scanner.GetPowerState();
    s.resultCode = scanner.GetResultCode();
    s.resultCodeExtended = scanner.GetResultCodeExtended();
    s.state = scanner.GetState();
    s.controlObjectDescription = scanner.GetControlObjectDescription();
    s.controlObjectVersion = scanner.GetControlObjectVersion();
    s.serviceObjectDescription = scanner.GetServiceObjectDescription();
    s.serviceObjectVersion = scanner.GetServiceObjectVersion();
    s.deviceDescription = scanner.GetDeviceDescription();
    s.deviceName = scanner.GetDeviceName();
    s.capStatisticsReporting = scanner.GetCapStatisticsReporting() != 0;
    s.capUpdateStatistics = scanner.GetCapUpdateStatistics() != 0;
    s.capCompareFirmwareVersion = scanner.GetCapCompareFirmwareVersion() != 0;
    s.capUpdateFirmware = scanner.GetCapUpdateFirmware() != 0;
    s.openResult = scanner.GetOpenResult();
    s.decodeData = scanner.GetDecodeData() != 0;
    s.scanData = scanner.GetScanData();
    s.scanDataLabel = scanner.GetScanDataLabel();
    s.scanDataType = scanner.GetScanDataType();
    return s;
}

// The 29 lines, each followed by "\r\n\r\n"; a value outside a named list leaves only the
// "\r\n\r\n", an empty line in the block.
std::wstring PropertyDumpLines(const PropertySnapshot& snapshot);

// Banner, lines and closing rule: the report entry (it carries no time stamp).
std::wstring PropertiesBlock(std::wstring_view lines);

// "Get Properties": reads the 29 properties and inserts their block at the top of the report, in
// one insertion. Report is the test report (InsertText). Nothing is written to the control; a
// read that fails at the COM level throws before anything reaches the report.
template <class Scanner, class Report>
void DumpProperties(Scanner& scanner, Report& report) {
    const PropertySnapshot snapshot = ReadPropertySnapshot(scanner);
    report.InsertText(PropertiesBlock(PropertyDumpLines(snapshot)));
}

}  // namespace tool
