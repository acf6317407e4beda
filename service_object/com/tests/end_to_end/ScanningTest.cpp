// Scanning end to end: labels reach the application as data events on its own thread, one per
// DataEventEnabled, converted as BinaryConversion and DecodeData say when each is delivered;
// DataCount, AutoDisable, FreezeEvents, ClearInput, ClearInputProperties, and scanning switched
// on only once.
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include <iterator>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
using ScanningTest = EndToEndTest;

// One row of the table below: two settings to put before a delivery, then the three values the
// application must read during that event.
struct Conversion {
    LONG binaryConversion;
    bool decodeData;
    // The label text in the row's BinaryConversion. Nibble mode writes each byte as two
    // characters, each '0' plus four bits: 'Z' is 0x5A, so '5' and ':' (0x30 + 10), and '~' is
    // 0x7E, so "7>". Decimal mode writes three digits a byte: 'A' is 65, so "065".
    const wchar_t* scanData;
    // Empty in the rows with DecodeData off; otherwise the same text as scanData, converted the
    // same way.
    const wchar_t* scanDataLabel;
    // Stays SCAN_SDT_UNKNOWN with DecodeData off, although the scanner did send the symbology.
    LONG scanDataType;
};

// The label "AZ09~" of a Code 128 scan ("110") in each mode.
const Conversion kConversions[] = {
    {OPOS_BC_NONE, false, L"AZ09~", L"", SCAN_SDT_UNKNOWN},
    {OPOS_BC_NONE, true, L"AZ09~", L"AZ09~", SCAN_SDT_Code128},
    {OPOS_BC_NIBBLE, false, L"415:30397>", L"", SCAN_SDT_UNKNOWN},
    {OPOS_BC_NIBBLE, true, L"415:30397>", L"415:30397>", SCAN_SDT_Code128},
    {OPOS_BC_DECIMAL, false, L"065090048057126", L"", SCAN_SDT_UNKNOWN},
    {OPOS_BC_DECIMAL, true, L"065090048057126", L"065090048057126", SCAN_SDT_Code128},
};

// The labels wait while DataEventEnabled is off; each time the application sets it, exactly one
// is delivered, converted with the settings of that moment.
TEST_F(ScanningTest, OneLabelPerDataEventEnabledConvertedAsSetAtDelivery) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    EXPECT_EQ(app.Text(&IOPOSScanner::get_DeviceName), L"Morvantix MX-E2E Scanner");
    EXPECT_EQ(app.Text(&IOPOSScanner::get_DeviceDescription), L"Morvantix MX-E2E Barcode Scanner");

    const LONG labels = static_cast<LONG>(std::size(kConversions));
    // The same label is scanned once per table row, all before any setting changes, so differences
    // between the events can only come from the settings at delivery.
    for (LONG i = 0; i < labels; ++i) ASSERT_TRUE(Scan({"110AZ09~"}));
    EXPECT_TRUE(app.WaitUntil([&] { return app.DataCount() == labels; })) << app.DataCount();
    // Pumps a while longer so that an event delivered too early would have time to show up.
    app.Pump(200);
    EXPECT_TRUE(app.Events().empty());

    for (LONG i = 0; i < labels; ++i) {
        const Conversion& mode = kConversions[i];
        SCOPED_TRACE(testing::Message() << "BinaryConversion " << mode.binaryConversion << ", DecodeData "
                                        << mode.decodeData);
        ASSERT_EQ(app.SetNumber(&IOPOSScanner::put_BinaryConversion, mode.binaryConversion), OPOS_SUCCESS);
        ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_DecodeData, mode.decodeData), OPOS_SUCCESS);
        // Goes last: a label is already waiting, so this call may deliver it, and the conversion
        // settings have to be in place by then.
        ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
        // The count is cumulative because the events are not cleared between rows.
        ASSERT_TRUE(app.WaitForEvents(i + 1));
        app.Pump(200);
        ASSERT_EQ(app.Events().size(), static_cast<size_t>(i + 1)) << "one label per DataEventEnabled";
        const AppEvent& event = app.Events().back();
        EXPECT_EQ(event.kind, Kind::Data);
        EXPECT_EQ(event.numbers, std::vector<LONG>{0});
        // The handler ran on the thread that pumps messages here, not on a thread of the service
        // object.
        EXPECT_EQ(event.thread, ::GetCurrentThreadId());
        EXPECT_EQ(event.scanData, mode.scanData);
        EXPECT_EQ(event.scanDataLabel, mode.scanDataLabel);
        EXPECT_EQ(event.scanDataType, mode.scanDataType);
        // DataEventEnabled had already dropped to false when the handler ran, not just after it
        // returned.
        EXPECT_FALSE(event.dataEventEnabledInHandler);
        EXPECT_FALSE(app.Flag(&IOPOSScanner::get_DataEventEnabled));
        // Each delivery takes one label off the count: with six rows it reads 5 after the first
        // and 0 after the last.
        EXPECT_EQ(app.DataCount(), labels - 1 - i);
    }
}

// AutoDisable must turn the device off without losing the label that triggered it. The scanner's
// own refusal of a second scan shows that scanning really stopped and that not just the property
// changed.
TEST_F(ScanningTest, AutoDisableSwitchesScanningOffAfterTheFirstLabelWhichIsStillDelivered) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_AutoDisable, true), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110FIRST"}));
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"FIRST");
    EXPECT_TRUE(app.WaitUntil([&] { return !app.Flag(&IOPOSScanner::get_DeviceEnabled); }));
    EXPECT_EQ(Scanner("scan 110SECOND"), "error: scanning is off");

    // Both properties have to be set again: AutoDisable cleared DeviceEnabled, and the first data
    // event cleared DataEventEnabled.
    ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110THIRD"}));
    // Two events in total, because SECOND was refused by the scanner and never became a label.
    ASSERT_TRUE(app.WaitForEvents(2));
    EXPECT_EQ(app.Events()[1].scanData, L"THIRD");
}

// Freezing stops delivery but not input: the labels are still counted while frozen, and the thaw
// alone sets them going, in scan order.
TEST_F(ScanningTest, FreezeEventsHoldsDeliveryUntilThawedThenDeliversInOrder) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    app.OnEvent([&](const AppEvent&, LONG*) { app.SetDataEventEnabled(true); });  // ask for the next
    // Frozen before DataEventEnabled is set, so that the freeze is the one thing holding the
    // labels back.
    ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_FreezeEvents, true), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110ONE", "110TWO", "110THREE"}));
    EXPECT_TRUE(app.WaitUntil([&] { return app.DataCount() == 3; }));
    app.Pump(300);
    EXPECT_TRUE(app.Events().empty());

    ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_FreezeEvents, false), OPOS_SUCCESS);
    ASSERT_TRUE(app.WaitForEvents(3));
    EXPECT_EQ(app.Events()[0].scanData, L"ONE");
    EXPECT_EQ(app.Events()[1].scanData, L"TWO");
    EXPECT_EQ(app.Events()[2].scanData, L"THREE");
    EXPECT_EQ(app.DataCount(), 0);
}

// Two different clearings: ClearInput drops labels not yet delivered, while ClearInputProperties
// empties what the last delivered label left in the properties.
TEST_F(ScanningTest, ClearInputDropsWaitingLabelsAndClearInputPropertiesEmptiesTheScanProperties) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    // With DecodeData on, the label and type properties get filled too, so the clearing at the end
    // has something to empty in all three.
    ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_DecodeData, true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110DROP1", "110DROP2"}));
    ASSERT_TRUE(app.WaitUntil([&] { return app.DataCount() == 2; }));
    EXPECT_EQ(app.ClearInput(), OPOS_SUCCESS);
    EXPECT_EQ(app.DataCount(), 0);
    // Nothing is delivered for this, so it stays set and lets KEPT through further down without
    // another call.
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    app.Pump(300);
    EXPECT_TRUE(app.Events().empty()) << "the cleared labels' events went with them";

    ASSERT_TRUE(Scan({"108KEPT"}));
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"KEPT");
    EXPECT_EQ(app.Text(&IOPOSScanner::get_ScanDataLabel), L"KEPT");
    EXPECT_EQ(app.Number(&IOPOSScanner::get_ScanDataType), SCAN_SDT_Code39);

    EXPECT_EQ(app.ClearInputProperties(), OPOS_SUCCESS);
    EXPECT_EQ(app.Text(&IOPOSScanner::get_ScanData), L"");
    EXPECT_EQ(app.Text(&IOPOSScanner::get_ScanDataLabel), L"");
    EXPECT_EQ(app.Number(&IOPOSScanner::get_ScanDataType), SCAN_SDT_UNKNOWN);
}

// The virtual scanner counts the scanning-on and -off requests (message type 6).
TEST_F(ScanningTest, EnablingTwiceSwitchesScanningOnOnceAndDisablingTwiceOffOnce) {
    auto scanningRequests = [&] {
        const std::string answer = Scanner("count 6");
        // An answer such as "ok 4" gives 4; anything not starting with "ok " gives -1, which the
        // check on the starting value rejects.
        return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    };
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    ASSERT_EQ(app.Claim(), OPOS_SUCCESS);
    // Counts are compared with this starting value, so requests made earlier do not matter.
    const int before = scanningRequests();
    ASSERT_GE(before, 0);
    EXPECT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
    EXPECT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
    EXPECT_EQ(scanningRequests(), before + 1);
    EXPECT_EQ(app.SetDeviceEnabled(false), OPOS_SUCCESS);
    EXPECT_EQ(app.SetDeviceEnabled(false), OPOS_SUCCESS);
    // On and off requests share one counter, so the single off request brings it to two above the
    // start.
    EXPECT_EQ(scanningRequests(), before + 2);
    EXPECT_EQ(Scanner("scan 110OFF"), "error: scanning is off");
}

}  // namespace
}  // namespace end_to_end
