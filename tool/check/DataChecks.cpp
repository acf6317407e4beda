// Input: how data events are gated, held, cleared and what they carry. Each check needs one scan
// from the scan source.
#include "opos/OposConstants.h"
#include "tool/check/Checks.h"
#include "tool/names/NameTables.h"

namespace tool::check {
namespace {

using opos_client::COposScanner;

// Enabled, DecodeData as asked, the gates closed (Arrange).
void Ready(Session& s, BOOL decode) {
    // Asked first, so that a run without a scan source does not bring the device to Enabled for
    // nothing.
    s.RequireScanSource();
    s.Arrange(DeviceState::Enabled);
    s.ExpectResult(s.Set(&COposScanner::SetDecodeData, decode, L"DecodeData"), OPOS_SUCCESS,
                   L"DecodeData can be written while the device is open");
}

// Called last in the set-up, as input already held may be delivered at once. A delivered DataEvent
// clears the property again, so one call lets one event through.
void OpenGate(Session& s) {
    s.ExpectResult(s.Set(&COposScanner::SetDataEventEnabled, BOOL(TRUE), L"DataEventEnabled"), OPOS_SUCCESS,
                   L"DataEventEnabled can be written while the device is open");
}

// Expects the gate to be open already. The label that Scan returns goes to expectedLabel for
// callers that compare it; it may be empty.
RecordedEvent ScanAndReceive(Session& s, std::wstring* expectedLabel = nullptr) {
    // Taken before the scan: an event that arrives before WaitForEvent starts to look still lies
    // after the mark and is found.
    const size_t mark = s.Mark();
    const std::wstring label = s.Scan();
    if (expectedLabel) *expectedLabel = label;
    RecordedEvent event =
        s.WaitForEvent(RecordedEvent::Kind::Data, mark, L"a scan on an enabled device with DataEventEnabled set "
                                                        L"is delivered as a DataEvent");
    // The properties are read inside the handler, while they belong to this event; a failure there
    // is kept as text in the event and judged here, so that later comparisons do not rest on
    // values never read.
    s.ExpectTrue(event.readFailure.empty(), L"the scan properties can be read inside the DataEvent handler",
                 L"their values", event.readFailure);
    return event;
}

void Gate(Session& s) {
    Ready(s, TRUE);
    const size_t mark = s.Mark();
    s.Scan();
    // Waiting for the count first proves that the input has reached the service object. Without
    // it, a slow scan would look the same as an event held back by the gate.
    s.WaitForDataCount(1, L"DataCount counts the data events held while DataEventEnabled is false");
    s.ExpectNoEvent(mark, L"no DataEvent is delivered while DataEventEnabled is false");
    OpenGate(s);
    // Uses the mark from before the scan, which is sound because no event was seen between the
    // two.
    const RecordedEvent event =
        s.WaitForEvent(RecordedEvent::Kind::Data, mark, L"a held DataEvent is delivered once DataEventEnabled is set");
    // This is the value seen inside the handler; the Get below reads the property again
    // afterwards, so both moments are covered.
    s.ExpectTrue(!event.dataEventEnabled,
                 L"DataEventEnabled is set false before a DataEvent is delivered (one event per enable)",
                 L"false inside the handler", L"true");
    s.ExpectTrue(!s.Get(&COposScanner::GetDataEventEnabled, L"DataEventEnabled"),
                 L"DataEventEnabled stays false after a DataEvent until the application sets it", L"false", L"true");
    // One scan was held and one event delivered, so the count must have gone from 1 to 0.
    const long count = s.Get(&COposScanner::GetDataCount, L"DataCount");
    s.ExpectTrue(count == 0, L"DataCount drops by one with each DataEvent delivered", L"0", std::to_wstring(count));
}

void LabelAndType(Session& s) {
    Ready(s, TRUE);
    OpenGate(s);
    std::wstring expected;
    const RecordedEvent event = ScanAndReceive(s, &expected);
    s.ExpectTrue(!event.scanData.empty(), L"ScanData holds the data read", L"data", L"an empty text");
    // An empty expected text means the scan source could not say which label it scans; any label
    // that is not empty then passes. Otherwise the text must match exactly.
    if (expected.empty()) {
        s.ExpectTrue(!event.scanDataLabel.empty(), L"ScanDataLabel holds the decoded label when DecodeData is true",
                     L"a label", L"an empty text");
    } else {
        s.ExpectTrue(event.scanDataLabel == expected, L"ScanDataLabel holds the decoded label when DecodeData is true",
                     L"\"" + expected + L"\"", L"\"" + event.scanDataLabel + L"\"");
    }
    const std::wstring type = ScanDataTypeToText(event.scanDataType);
    s.ExpectTrue(type != L"SCAN_SDT_UNKNOWN", L"ScanDataType names the label's symbology when DecodeData is true",
                 L"a SCAN_SDT_ value", std::to_wstring(event.scanDataType) + L" " + type);
}

// DecodeData governs the label and the type but not the raw data, so ScanData must still be filled
// while the other two stay at their empty values.
void NotDecoded(Session& s) {
    Ready(s, FALSE);
    OpenGate(s);
    const RecordedEvent event = ScanAndReceive(s);
    s.ExpectTrue(!event.scanData.empty(), L"ScanData holds the data read", L"data", L"an empty text");
    s.ExpectTrue(event.scanDataLabel.empty(), L"ScanDataLabel is empty when DecodeData is false", L"an empty text",
                 L"\"" + event.scanDataLabel + L"\"");
    s.ExpectTrue(event.scanDataType == 0, L"ScanDataType is SCAN_SDT_UNKNOWN (0) when DecodeData is false", L"0",
                 std::to_wstring(event.scanDataType));
}

void AutoDisable(Session& s) {
    Ready(s, TRUE);
    s.ExpectResult(s.Set(&COposScanner::SetAutoDisable, BOOL(TRUE), L"AutoDisable"), OPOS_SUCCESS,
                   L"AutoDisable can be written while the device is open");
    OpenGate(s);
    // The device will disable itself at a moment the check does not control, so Enabled can no
    // longer be relied on once the scan starts.
    s.Now(DeviceState::Unknown);
    ScanAndReceive(s);
    // The change may become visible a little after the event was recorded, hence a wait and not a
    // single read.
    s.WaitForValue(&COposScanner::GetDeviceEnabled, L"DeviceEnabled", [](BOOL enabled) { return !enabled; },
                   L"with AutoDisable the device disables itself once it has received one input",
                   L"DeviceEnabled false");
    // Disabling does not release the claim, so the device is back in Claimed.
    s.Now(DeviceState::Claimed);
}

// Freezes before opening the gate, so that FreezeEvents is the one thing holding the event back;
// with DataEventEnabled still false the check would pass for the wrong reason.
void Freeze(Session& s) {
    Ready(s, TRUE);
    s.ExpectResult(s.Set(&COposScanner::SetFreezeEvents, BOOL(TRUE), L"FreezeEvents"), OPOS_SUCCESS,
                   L"FreezeEvents can be written while the device is open");
    OpenGate(s);
    const size_t mark = s.Mark();
    s.Scan();
    s.WaitForDataCount(1, L"DataCount counts the data events held while FreezeEvents is true");
    s.ExpectNoEvent(mark, L"no event is delivered while FreezeEvents is true");
    s.ExpectResult(s.Set(&COposScanner::SetFreezeEvents, BOOL(FALSE), L"FreezeEvents"), OPOS_SUCCESS,
                   L"FreezeEvents can be written while the device is open");
    // Neither a new scan nor a new mark: the event awaited is the one held above, and thawing
    // alone must release it.
    s.WaitForEvent(RecordedEvent::Kind::Data, mark, L"held events are delivered once FreezeEvents is false");
}

// Leaves the gate closed after Ready, so that the scan is held and there is something for
// ClearInput to drop.
void Clear(Session& s) {
    Ready(s, TRUE);
    s.Scan();
    s.WaitForDataCount(1, L"DataCount counts the data events held while DataEventEnabled is false");
    s.ExpectResult(s.Call(L"ClearInput", [](COposScanner& c) { return c.ClearInput(); }), OPOS_SUCCESS,
                   L"ClearInput succeeds on a claimed device");
    const long count = s.Get(&COposScanner::GetDataCount, L"DataCount");
    s.ExpectTrue(count == 0, L"ClearInput drops the input held (DataCount 0)", L"0", std::to_wstring(count));
    const size_t mark = s.Mark();
    // Opening the gate would deliver anything still held, so silence after it shows that the input
    // is really gone and not merely missing from DataCount.
    OpenGate(s);
    s.ExpectNoEvent(mark, L"no DataEvent comes for input that ClearInput dropped");
}

}  // namespace

std::vector<Check> DataChecks() {
    return {{L"data", L"DataEventEnabled gates the DataEvent and is cleared by it", Gate},
            {L"data", L"DecodeData gives a label and a known ScanDataType", LabelAndType},
            {L"data", L"without DecodeData no label and no type", NotDecoded},
            {L"data", L"AutoDisable", AutoDisable},
            {L"data", L"FreezeEvents holds events until thawed", Freeze},
            {L"data", L"ClearInput drops what is held", Clear}};
}

}  // namespace tool::check
