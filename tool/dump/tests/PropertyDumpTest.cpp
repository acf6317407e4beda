#include <gtest/gtest.h>

#include "tool/dump/PropertyDump.h"

#include <string>
#include <vector>

namespace {

using tool::PropertySnapshot;

// Gives every field a value, so a mixed-up label or field tends to show in the exact-text test.
// The defaults would leave many lines looking alike.
PropertySnapshot OpenedScanner() {
    PropertySnapshot s;
    s.autoDisable = true;
    // The last entry of its list, printed as OPOS_BC_DECIMAL; two of the unlisted-value cases also
    // depend on the lines around this one.
    s.binaryConversion = 2;
    s.capPowerReporting = 1;
    s.checkHealthText = L"Internal HCheck: Successful";
    s.claimed = true;
    s.dataCount = 3;
    s.dataEventEnabled = false;
    s.deviceEnabled = true;
    s.freezeEvents = false;
    s.powerNotify = 1;
    s.powerState = 2001;
    s.resultCode = 0;
    // The extended code is named by the same table as the state, so 2 is expected to print as
    // OPOS_S_IDLE on both lines.
    s.resultCodeExtended = 2;
    s.state = 2;
    s.controlObjectDescription = L"Scanner control";
    // Expected in the report as the plain digits 1014002, with no split into parts.
    s.controlObjectVersion = 1014002;
    s.serviceObjectDescription = L"Morvantix scanner";
    s.serviceObjectVersion = 1014000;
    s.deviceDescription = L"USB scanner, 1.2";
    s.deviceName = L"MorvantixScanner";
    s.capStatisticsReporting = true;
    s.capUpdateStatistics = false;
    s.capCompareFirmwareVersion = false;
    s.capUpdateFirmware = true;
    s.openResult = 0;
    s.decodeData = true;
    s.scanData = L"A12345670";
    s.scanDataLabel = L"12345670";
    // One number can stand for two names: 103 is expected as both, joined by an ampersand.
    s.scanDataType = 103;
    return s;
}

// The ruler line without a line break; callers add "\r\n" where one is needed.
std::wstring Rule() { return std::wstring(69, L'/'); }

TEST(PropertyDump, BlockByteForByte) {
    // The neighbouring literals are joined by the compiler before any + runs, so the 29 lines form
    // one string. The last line keeps its "\r\n\r\n" before the closing rule, and the rule itself
    // ends without a line break.
    const std::wstring expected = Rule() + L"\r\n// Properties\r\n" + Rule() + L"\r\n" +
        L"Scanner: Auto Disable : True\r\n\r\n"
        L"Scanner: Binary Conversion : OPOS_BC_DECIMAL\r\n\r\n"
        L"Scanner: Capability Power Reporting : OPOS_PR_STANDARD\r\n\r\n"
        L"Scanner: Check Health Text : Internal HCheck: Successful\r\n\r\n"
        L"Scanner: Claimed : True\r\n\r\n"
        L"Scanner: Data Count : 3\r\n\r\n"
        L"Scanner: Data Event Enabled : False\r\n\r\n"
        L"Scanner: Device Enabled : True\r\n\r\n"
        L"Scanner: Freeze Events : False\r\n\r\n"
        L"Scanner: Power Notify : OPOS_PN_ENABLED\r\n\r\n"
        L"Scanner: Power State : OPOS_PS_ONLINE\r\n\r\n"
        L"Scanner: Result Code : OPOS_SUCCESS\r\n\r\n"
        L"Scanner: Result Code Extended : OPOS_S_IDLE\r\n\r\n"
        L"Scanner: State : OPOS_S_IDLE\r\n\r\n"
        L"Scanner: Control Object Description : Scanner control\r\n\r\n"
        L"Scanner: Control Object Version : 1014002\r\n\r\n"
        L"Scanner: Service Object Description : Morvantix scanner\r\n\r\n"
        L"Scanner: Service Object Version : 1014000\r\n\r\n"
        L"Scanner: Device Description : USB scanner, 1.2\r\n\r\n"
        L"Scanner: Device Name : MorvantixScanner\r\n\r\n"
        L"Scanner: Capability Statistics Reporting : True\r\n\r\n"
        L"Scanner: Capability Update Statistics : False\r\n\r\n"
        L"Scanner: Capability Compare Firmware Version : False\r\n\r\n"
        L"Scanner: Capability UpdateFirmware : True\r\n\r\n"
        L"Scanner: Open Result : OPOS_SUCCESS\r\n\r\n"
        L"Scanner: Decode Data : True\r\n\r\n"
        L"Scanner: Scan Data : A12345670\r\n\r\n"
        L"Scanner: Scan Data Label : 12345670\r\n\r\n"
        L"Scanner: Scan Data Type : SCAN_SDT_EAN8 & SCAN_SDT_JAN8\r\n\r\n" + Rule();
    EXPECT_EQ(tool::PropertiesBlock(tool::PropertyDumpLines(OpenedScanner())), expected);
}

TEST(PropertyDump, BannerIs157Characters) {
    // Empty lines leave just the banner and the closing rule. The banner is 69 + 2 for the first
    // rule, 13 + 2 for the title and 69 + 2 for the second rule, which makes 157.
    const std::wstring block = tool::PropertiesBlock(L"");
    EXPECT_EQ(block.size(), 157u + 69u);
    EXPECT_EQ(block.substr(157), Rule());
}

// A closed device still gives all 29 lines, with its codes named (negative and unknown included).
TEST(PropertyDump, ClosedDeviceGivesEveryLine) {
    PropertySnapshot closed;  // all zero / false / empty
    closed.state = 1;
    closed.resultCode = 101;
    // Has no name in the table, so the line is expected to show the number itself, sign included.
    closed.openResult = -7;
    closed.scanDataType = 0;
    const std::wstring lines = tool::PropertyDumpLines(closed);
    std::size_t count = 0;
    // Moving on by 4 steps over the whole separator, so no match overlaps the one before. A
    // property with empty text still counts once, because its label stands between two separators.
    for (std::size_t at = lines.find(L"\r\n\r\n"); at != std::wstring::npos; at = lines.find(L"\r\n\r\n", at + 4)) ++count;
    EXPECT_EQ(count, 29u);
    EXPECT_NE(lines.find(L"Scanner: State : OPOS_S_CLOSED\r\n"), std::wstring::npos);
    EXPECT_NE(lines.find(L"Scanner: Result Code : OPOS_E_CLOSED\r\n"), std::wstring::npos);
    EXPECT_NE(lines.find(L"Scanner: Open Result : -7\r\n"), std::wstring::npos);
    // The space after the colon stays when the text is empty.
    EXPECT_NE(lines.find(L"Scanner: Check Health Text : \r\n"), std::wstring::npos);
    EXPECT_NE(lines.find(L"Scanner: Scan Data Type : SCAN_SDT_UNKNOWN\r\n"), std::wstring::npos);
}

// A value outside a property's list leaves an empty line between its neighbours.
struct Unlisted {
    // A plain function pointer is enough because the lambdas below capture nothing; each one
    // changes a single field of the snapshot.
    void (*set)(PropertySnapshot&);
    // The end of the line before the gap and the start of the line after it. Either may be a
    // fragment, since the test only searches for the joined text.
    const wchar_t* before;
    const wchar_t* after;
};
class UnlistedValue : public ::testing::TestWithParam<Unlisted> {};
TEST_P(UnlistedValue, LeavesAnEmptyLine) {
    PropertySnapshot s = OpenedScanner();
    GetParam().set(s);
    // The first "\r\n\r\n" ends the line before, and the second is all that the unlisted value
    // leaves. Finding both directly between the neighbours proves that neither label nor number
    // was printed.
    const std::wstring expected = std::wstring(GetParam().before) + L"\r\n\r\n\r\n\r\n" + GetParam().after;
    EXPECT_NE(tool::PropertyDumpLines(s).find(expected), std::wstring::npos);
}
// The values lie just past a list's end (3 of three names, 2 of two), further out (5) and below
// zero (-1). The case that starts at OPOS_BC_DECIMAL needs binaryConversion to stay 2 in
// OpenedScanner.
INSTANTIATE_TEST_SUITE_P(
    Lists, UnlistedValue,
    ::testing::Values(
        Unlisted{[](PropertySnapshot& s) { s.binaryConversion = 5; }, L"Scanner: Auto Disable : True",
                 L"Scanner: Capability Power Reporting"},
        Unlisted{[](PropertySnapshot& s) { s.binaryConversion = -1; }, L"Scanner: Auto Disable : True",
                 L"Scanner: Capability Power Reporting"},
        Unlisted{[](PropertySnapshot& s) { s.capPowerReporting = 3; }, L"OPOS_BC_DECIMAL",
                 L"Scanner: Check Health Text"},
        Unlisted{[](PropertySnapshot& s) { s.powerNotify = 2; }, L"Scanner: Freeze Events : False",
                 L"Scanner: Power State"}));

// A stand-in wrapper that records the order of reads; booleans come back as COM's true (-1).
struct RecordingScanner {
    // Filled in call order with nothing merged, so a repeated, missing or swapped read changes the
    // list.
    std::vector<std::string> reads;
    // Returns -1 and not 1, so code that compared with 1 would read false; ReadPropertySnapshot
    // compares with 0.
    int Bool(const char* name) { reads.push_back(name); return -1; }
    long Number(const char* name) { reads.push_back(name); return 0; }
    std::wstring Text(const char* name) { reads.push_back(name); return L"x"; }

    // ReadPropertySnapshot is a template and finds these getters by name. A property added there
    // needs a getter here as well, or this test no longer compiles.
    int GetAutoDisable() { return Bool("AutoDisable"); }
    long GetBinaryConversion() { return Number("BinaryConversion"); }
    long GetCapPowerReporting() { return Number("CapPowerReporting"); }
    std::wstring GetCheckHealthText() { return Text("CheckHealthText"); }
    int GetClaimed() { return Bool("Claimed"); }
    long GetDataCount() { return Number("DataCount"); }
    int GetDataEventEnabled() { return Bool("DataEventEnabled"); }
    int GetDeviceEnabled() { return Bool("DeviceEnabled"); }
    int GetFreezeEvents() { return Bool("FreezeEvents"); }
    long GetPowerNotify() { return Number("PowerNotify"); }
    long GetPowerState() { return Number("PowerState"); }
    long GetResultCode() { return Number("ResultCode"); }
    long GetResultCodeExtended() { return Number("ResultCodeExtended"); }
    long GetState() { return Number("State"); }
    std::wstring GetControlObjectDescription() { return Text("ControlObjectDescription"); }
    long GetControlObjectVersion() { return Number("ControlObjectVersion"); }
    std::wstring GetServiceObjectDescription() { return Text("ServiceObjectDescription"); }
    long GetServiceObjectVersion() { return Number("ServiceObjectVersion"); }
    std::wstring GetDeviceDescription() { return Text("DeviceDescription"); }
    std::wstring GetDeviceName() { return Text("DeviceName"); }
    int GetCapStatisticsReporting() { return Bool("CapStatisticsReporting"); }
    int GetCapUpdateStatistics() { return Bool("CapUpdateStatistics"); }
    int GetCapCompareFirmwareVersion() { return Bool("CapCompareFirmwareVersion"); }
    int GetCapUpdateFirmware() { return Bool("CapUpdateFirmware"); }
    long GetOpenResult() { return Number("OpenResult"); }
    int GetDecodeData() { return Bool("DecodeData"); }
    std::wstring GetScanData() { return Text("ScanData"); }
    std::wstring GetScanDataLabel() { return Text("ScanDataLabel"); }
    long GetScanDataType() { return Number("ScanDataType"); }
};

TEST(PropertyDump, ReadsEachPropertyOnceInDispatchIdOrder) {
    RecordingScanner scanner;
    const PropertySnapshot s = tool::ReadPropertySnapshot(scanner);
    // Comparing the whole list checks the order and the count at once: a second read of
    // ResultCode, for example, would make it 30 entries long and fail.
    const std::vector<std::string> order = {
        "AutoDisable", "BinaryConversion", "CapPowerReporting", "CheckHealthText", "Claimed", "DataCount",
        "DataEventEnabled", "DeviceEnabled", "FreezeEvents", "PowerNotify", "PowerState", "ResultCode",
        "ResultCodeExtended", "State", "ControlObjectDescription", "ControlObjectVersion",
        "ServiceObjectDescription", "ServiceObjectVersion", "DeviceDescription", "DeviceName",
        "CapStatisticsReporting", "CapUpdateStatistics", "CapCompareFirmwareVersion", "CapUpdateFirmware",
        "OpenResult", "DecodeData", "ScanData", "ScanDataLabel", "ScanDataType"};
    EXPECT_EQ(scanner.reads, order);
    // A sample of the booleans, taken from the start, middle and end of the block: -1 must arrive
    // as true.
    EXPECT_TRUE(s.autoDisable && s.claimed && s.capUpdateFirmware && s.decodeData);
}

}  // namespace
