/*
 * Turns a snapshot of the scanner's properties into report text. PropertyDumpLines formats the
 * values in a fixed order and collects them with a blank line after each entry; PropertiesBlock
 * then frames such text with a heading and rules. The two are separate calls, joined by the
 * caller, and neither touches the device.
 */
#include "tool/dump/PropertyDump.h"

#include "tool/dump/PropertyLines.h"
#include "tool/names/NameTables.h"

#include <optional>

namespace tool {

namespace {

constexpr std::wstring_view kLineEnd = L"\r\n";
// Ends the entry's own line and adds one empty line.
constexpr std::wstring_view kEntryGap = L"\r\n\r\n";
const std::wstring kRule(69, L'/');

class Lines {
public:
    void Add(const std::wstring& line) { text_.append(line).append(kEntryGap); }
    // An entry without a value still adds its gap, so it shows up as extra blank lines instead of
    // vanishing.
    void Add(const std::optional<std::wstring>& line) {
        if (line) text_.append(*line);
        text_.append(kEntryGap);
    }
    // Moves the text out, so call it once, last.
    std::wstring Take() { return std::move(text_); }

private:
    std::wstring text_;
};

}  // namespace

// The order of the calls is the order in the report. The result ends with a gap after the last
// entry, which PropertiesBlock relies on.
std::wstring PropertyDumpLines(const PropertySnapshot& s) {
    Lines out;
    out.Add(TrueFalseLine(L"Auto Disable", s.autoDisable));
    out.Add(ListedLine(labels::kBinaryConversion, ValueList::kBinaryConversion, s.binaryConversion));
    out.Add(ListedLine(labels::kCapPowerReporting, ValueList::kCapPowerReporting, s.capPowerReporting));
    out.Add(PropertyLine(labels::kCheckHealthText, s.checkHealthText));
    out.Add(TrueFalseLine(L"Claimed", s.claimed));
    out.Add(NumberLine(L"Data Count", s.dataCount));
    out.Add(TrueFalseLine(L"Data Event Enabled", s.dataEventEnabled));
    out.Add(TrueFalseLine(L"Device Enabled", s.deviceEnabled));
    out.Add(TrueFalseLine(L"Freeze Events", s.freezeEvents));
    out.Add(ListedLine(L"Power Notify", ValueList::kPowerNotify, s.powerNotify));
    out.Add(ResultCodeLine(labels::kPowerState, s.powerState));
    out.Add(ResultCodeLine(labels::kResultCode, s.resultCode));
    out.Add(ResultCodeLine(labels::kResultCodeExtended, s.resultCodeExtended));
    out.Add(ResultCodeLine(labels::kState, s.state));
    out.Add(PropertyLine(labels::kControlObjectDescription, s.controlObjectDescription));
    out.Add(NumberLine(labels::kControlObjectVersion, s.controlObjectVersion));
    out.Add(PropertyLine(labels::kServiceObjectDescription, s.serviceObjectDescription));
    out.Add(NumberLine(labels::kServiceObjectVersion, s.serviceObjectVersion));
    out.Add(PropertyLine(labels::kDeviceDescription, s.deviceDescription));
    out.Add(PropertyLine(labels::kDeviceName, s.deviceName));
    out.Add(TrueFalseLine(labels::kCapStatisticsReporting, s.capStatisticsReporting));
    out.Add(TrueFalseLine(labels::kCapUpdateStatistics, s.capUpdateStatistics));
    out.Add(TrueFalseLine(labels::kCapCompareFirmwareVersion, s.capCompareFirmwareVersion));
    out.Add(TrueFalseLine(labels::kCapUpdateFirmwareDump, s.capUpdateFirmware));
    out.Add(ResultCodeLine(labels::kOpenResult, s.openResult));
    out.Add(TrueFalseLine(L"Decode Data", s.decodeData));
    out.Add(PropertyLine(L"Scan Data", s.scanData));
    out.Add(PropertyLine(L"Scan Data Label", s.scanDataLabel));
    out.Add(PropertyLine(L"Scan Data Type", ScanDataTypeToText(s.scanDataType)));
    return out.Take();
}

// lines must end with a line break, or the closing rule would run on behind the last entry. The
// block itself ends without one.
std::wstring PropertiesBlock(std::wstring_view lines) {
    std::wstring block;
    // Room for three rules and the fixed text, 13 characters of heading and three line ends of 2,
    // 19 in all, so 32 is enough and the appends need no reallocation.
    block.reserve(kRule.size() * 3 + 32 + lines.size());
    block.append(kRule).append(kLineEnd).append(L"// Properties").append(kLineEnd);
    block.append(kRule).append(kLineEnd).append(lines).append(kRule);
    return block;
}

}  // namespace tool
