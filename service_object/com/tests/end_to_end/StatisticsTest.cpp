// Statistics end to end: the UnifiedPOS statistics document exactly as the application gets it,
// with the device's texts escaped so that it stays well-formed, and the count that updates and
// resets write to the scanner (its property 81).
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

namespace end_to_end {
namespace {

// Compares whole documents, character by character, so line ends, indentation and element order
// all count. The expected text is written out by hand here rather than built by the code under
// test.
class StatisticsTest : public EndToEndTest {
protected:
    // Every piece of device information, the serial number with each XML special character.
    std::vector<std::wstring> ExtraScannerOptions() const override {
        return {L"--serial",         L"SN<7>&'Q\"",   L"--manufacture-date",    L"2024-03-01",
                L"--installation-date", L"2024-04-02", L"--mechanical-revision", L"M2",
                L"--firmware-revision", L"F3.1",       L"--interface",           L"USB HID"};
    }

    // The document with the GoodScanCount block, or with an empty event section.
    static std::wstring Document(int goodScanCount, bool withCount = true) {
        // Only the event section varies between calls; the equipment section below is the same
        // whatever was selected.
        std::wstring document =
            L"<?xml version='1.0' ?>\r\n"
            L"<UPOSStat version=\"1.14\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            L"xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\" "
            L"xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\">\r\n"
            L"  <Event>\r\n";
        // Without the count the Event element stays, but empty, and goodScanCount is ignored.
        if (withCount) {
            document += L"    <Parameter>\r\n"
                        L"      <Name>GoodScanCount</Name>\r\n"
                        L"      <Value>" + std::to_wstring(goodScanCount) + L"</Value>\r\n"
                        L"    </Parameter>\r\n";
        }
        document +=
            L"  </Event>\r\n"
            L"  <Equipment>\r\n"
            L"     <UnifiedPOSVersion>1.14</UnifiedPOSVersion>\r\n"
            L"     <DeviceCategory UPOS=\"Scanner\" />\r\n"
            L"     <ManufacturerName>Morvantix</ManufacturerName>\r\n"
            L"     <ModelName>MX-E2E</ModelName>\r\n"
            L"     <SerialNumber>SN&lt;7&gt;&amp;&apos;Q&quot;</SerialNumber>\r\n"
            L"     <ManufactureDate>2024-03-01</ManufactureDate>\r\n"
            L"     <MechanicalRevision>M2</MechanicalRevision>\r\n"
            L"     <FirmwareRevision>F3.1</FirmwareRevision>\r\n"
            L"     <Interface>USB HID</Interface>\r\n"
            L"     <InstallationDate>2024-04-02</InstallationDate>\r\n"
            L"  </Equipment>\r\n"
            L"</UPOSStat>";
        return document;
    }

    // The buffer goes in as the selection and comes back as the document, or, as the callers
    // check, unchanged when the call fails. The check is an EXPECT because ASSERT macros cannot be
    // used in a function that returns a value. The message narrows character by character, which
    // suits ASCII selections only.
    std::wstring Retrieve(const std::wstring& selection, LONG expectedResult = OPOS_SUCCESS) {
        std::wstring buffer = selection;
        EXPECT_EQ(app.RetrieveStatistics(buffer), expectedResult)
            << "selection \"" << std::string(selection.begin(), selection.end()) << "\"";
        return buffer;
    }
};

TEST_F(StatisticsTest, RetrieveUpdateAndResetTheDocumentAndTheScannersCount) {
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    ASSERT_EQ(app.Claim(), OPOS_SUCCESS);
    // Claimed but not yet enabled: the call is refused and the caller's buffer keeps its text.
    EXPECT_EQ(Retrieve(L"kept", OPOS_E_DISABLED), L"kept");
    ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110ONE", "110TWO", "110THREE"}));
    // The test does not turn data events on, so the three labels stay queued and DataCount can
    // reach 3. Waiting for that makes the count in the documents below predictable.
    ASSERT_TRUE(app.WaitUntil([&] { return app.DataCount() == 3; }));

    EXPECT_EQ(Retrieve(L""), Document(3));
    EXPECT_EQ(Retrieve(L" \tU_ "), Document(3)) << "blanks at both ends are ignored";
    // Naming an equipment entry beside the count changes nothing, as the equipment section is
    // there anyway.
    EXPECT_EQ(Retrieve(L"GoodScanCount,ModelName"), Document(3));
    // This selection leaves the count out, so the event section is empty.
    EXPECT_EQ(Retrieve(L"M_"), Document(0, false));
    EXPECT_EQ(Retrieve(L"NoSuchStatistic", OPOS_E_FAILURE), L"NoSuchStatistic");

    // An update sets the count and does not add to it: after three scans the scanner holds 12, not
    // 15.
    EXPECT_EQ(app.UpdateStatistics(L"GoodScanCount=12"), OPOS_SUCCESS);
    EXPECT_EQ(Scanner("get 81"), "ok 12");
    EXPECT_EQ(Retrieve(L""), Document(12));
    // A quoted empty name reaches the count too, taking it from 12 to 7.
    EXPECT_EQ(app.UpdateStatistics(L"\"\"=7"), OPOS_SUCCESS);
    EXPECT_EQ(Scanner("get 81"), "ok 7");
    // A name without "=value" is refused.
    EXPECT_EQ(app.UpdateStatistics(L"GoodScanCount"), OPOS_E_FAILURE);

    EXPECT_EQ(app.ResetStatistics(L"GoodScanCount"), OPOS_SUCCESS);
    EXPECT_EQ(Scanner("get 81"), "ok 0");
    // A count of zero still gets its Parameter block, unlike a selection that leaves the count
    // out.
    EXPECT_EQ(Retrieve(L""), Document(0));
    EXPECT_EQ(app.ResetStatistics(L"ModelName"), OPOS_E_FAILURE) << "equipment is not resettable";

    ASSERT_EQ(app.Release(), OPOS_SUCCESS);
    // After the release the result is "not claimed" rather than "disabled", and the buffer is
    // again left alone.
    EXPECT_EQ(Retrieve(L"kept", OPOS_E_NOTCLAIMED), L"kept");
}

}  // namespace
}  // namespace end_to_end
