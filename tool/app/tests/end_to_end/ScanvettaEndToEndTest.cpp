// Scanvetta.exe as its own process, with our control object, MorvantixOposSO.dll and the virtual
// scanner program: driven through its windows as a tester drives it, the report read back.
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include "platform/com/testing/ComTestSupport.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/remote/RemoteScanvetta.h"

namespace end_to_end {
namespace {

using tool::remote::RemoteScanvetta;

// Upper bound for each wait on the report and for the program to exit on Close.
constexpr DWORD kWaitMs = 20000;

class ScanvettaEndToEnd : public EndToEndTest {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is tested here
    // before the program is started.
    void SetUp() override {
        EndToEndTest::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        tool = RemoteScanvetta::Start(platform::com::testing::WinePath(SCANVETTA_EXE), &why);
        ASSERT_TRUE(tool) << why;
    }
    void TearDown() override {
        // The pointer is null when SetUp stopped early; there is then no process to close. Exit
        // code 0 is what the program returns for a dialog that ran and was closed.
        if (tool) {
            EXPECT_EQ(tool->Close(kWaitMs), std::optional<DWORD>(0));
        }
        // The remote program is let go before the base fixture takes down what it ran against.
        tool.reset();
        EndToEndTest::TearDown();
    }

    // The newest report entry, without its time stamp.
    std::wstring Newest() const {
        // The newest entry is at the top, so the first "] " ends its stamp and the first blank
        // line ends its text. For "[10:00:00] Scanner: Close\r\n\r\n[09:59:58] ..." start is 9 and
        // the copy begins at 11. A report with no stamp is returned whole.
        const std::wstring report = tool->Report();
        const size_t start = report.find(L"] ");
        const size_t end = report.find(L"\r\n\r\n");
        return start == std::wstring::npos ? report : report.substr(start + 2, end - start - 2);
    }
    // Entries as "[hh:mm:ss] text\r\n\r\n", with every "[hh:mm:ss] " taken out; a
    // malformed stamp is left in so that the comparison shows it.
    static std::wstring WithoutStamps(const std::wstring& entries) {
        std::wstring out;
        size_t at = 0;
        while (at < entries.size()) {
            size_t end = entries.find(L"\r\n\r\n", at);
            // The 4 keeps the closing blank line with its entry, so the result still shows where
            // entries end. Text without a closing blank line runs to the end and finishes the
            // loop.
            end = end == std::wstring::npos ? entries.size() : end + 4;
            std::wstring entry = entries.substr(at, end - at);
            // A stamp with its space takes 11 characters: the bracket at 0, colons at 3 and 6, "]
            // " at 9 and 10. The size test comes first, so the indexing stays in range.
            const bool stamped = entry.size() > 11 && entry[0] == L'[' && entry[3] == L':' &&
                                 entry[6] == L':' && entry.compare(9, 2, L"] ") == 0;
            out += stamped ? entry.substr(11) : entry;
            at = end;
        }
        return out;
    }
    // A failed ASSERT_TRUE leaves only this helper; the calling test carries on with its next
    // step.
    void ClickAndExpect(int id, const std::wstring& line) {
        ASSERT_TRUE(tool->Click(id));
        EXPECT_EQ(Newest(), line);
    }

    std::unique_ptr<RemoteScanvetta> tool;
};

TEST_F(ScanvettaEndToEnd, OpenClaimEnableScanReadPropertiesAndStatisticsReleaseClose) {
    ASSERT_TRUE(tool->Open(L"MorvantixScanner"));
    EXPECT_EQ(Newest(), L"Scanner: Open , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_CLAIM, L"Scanner: Claim , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_DECODE_DATA, L"Scanner: Set Decode Data : True , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_ENABLE_DEVICE, L"Scanner: Set Device Enabled : True , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_ENABLE_DATA_EVENT, L"Scanner: Set Data Event Enabled : True , Result Code : OPOS_SUCCESS");
    EXPECT_TRUE(tool->Checked(IDC_ENABLE_DATA_EVENT));

    // Taken before the scan, so that what the scan adds can be told apart by length.
    const std::wstring before = tool->Report();
    // The first three characters are not part of the label: 110MORVANTIX-128 shows up in the boxes
    // as MORVANTIX-128.
    ASSERT_TRUE(Scan({"110MORVANTIX-128"}));
    // The type is the last of the scan's three entries to be written, so once it is there the data
    // and label entries are too.
    ASSERT_TRUE(tool->WaitForReport(L"Scanner: Scan Data Type : SCAN_SDT_Code128", kWaitMs)) << "no data event";
    EXPECT_EQ(tool->Text(IDC_SCAN_DATA_BOX), L"MORVANTIX-128");
    EXPECT_EQ(tool->Text(IDC_SCAN_DATA_LABEL_BOX), L"MORVANTIX-128");
    EXPECT_EQ(tool->Text(IDC_SCAN_DATA_TYPE_BOX), L"SCAN_SDT_Code128");
    // Exactly three entries more, type on top; the data events are off again.
    const std::wstring report = tool->Report();
    // New entries go in at the front, so the first report.size() - before.size() characters are
    // the added ones. Without this check a report that had not grown could make the unsigned
    // subtraction wrap.
    ASSERT_GT(report.size(), before.size());
    // Each entry carries its own stamp, and the three may straddle a second.
    EXPECT_EQ(WithoutStamps(report.substr(0, report.size() - before.size())),
              L"Scanner: Scan Data Type : SCAN_SDT_Code128\r\n\r\n"
              L"Scanner: Scan Data Label : MORVANTIX-128\r\n\r\n"
              L"Scanner: Scan Data : MORVANTIX-128\r\n\r\n");
    EXPECT_FALSE(tool->Checked(IDC_ENABLE_DATA_EVENT));

    ASSERT_TRUE(tool->Click(IDC_GET_PROPERTIES));
    EXPECT_NE(tool->Report().find(L"Scanner: Service Object Description : Morvantix OPOS Scanner (Barcode) Service Object\r\n"),
              std::wstring::npos);
    EXPECT_NE(tool->Report().find(L"Scanner: Service Object Version : 1014002\r\n"), std::wstring::npos);
    EXPECT_NE(tool->Report().find(L"Scanner: Claimed : True\r\n"), std::wstring::npos);

    ASSERT_TRUE(tool->ClickButton(L"Retrieve Statistics"));
    // The statistics entry spans several lines. Its first line is compared exactly, while the XML
    // below is only searched for its opening and closing parts.
    EXPECT_EQ(Newest().substr(0, Newest().find(L"\r\n")),
              L"Scanner: Retrieve Statistics : Success , Result Code : OPOS_SUCCESS");
    EXPECT_NE(Newest().find(L"\r\n<?xml"), std::wstring::npos);
    EXPECT_NE(Newest().find(L"<UPOSStat "), std::wstring::npos);
    EXPECT_NE(Newest().find(L"</UPOSStat>"), std::wstring::npos);

    ClickAndExpect(IDC_RELEASE, L"Scanner: Release , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_CLOSE, L"Scanner: Close , Result Code : OPOS_SUCCESS");
    EXPECT_FALSE(tool->Checked(IDC_DECODE_DATA));  // the reset after a successful Close
}

// With "Always Enable Data Event" every scan arrives, each re-enabling data events.
TEST_F(ScanvettaEndToEnd, AlwaysEnableDataEventDeliversScanAfterScan) {
    ASSERT_TRUE(tool->Open(L"MorvantixScanner"));
    ClickAndExpect(IDC_CLAIM, L"Scanner: Claim , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_ENABLE_DEVICE, L"Scanner: Set Device Enabled : True , Result Code : OPOS_SUCCESS");
    ClickAndExpect(IDC_ALWAYS_ENABLE_DATA_EVENT, L"Scanner: Set Data Event Enabled : True , Result Code : OPOS_SUCCESS");
    // Both scans are sent in one go. This test does not set Decode Data and looks only at the raw
    // Scan Data entries.
    ASSERT_TRUE(Scan({"1044006381146221", "108CODE39"}));
    // CODE39 is the second scan, so its arrival shows that data events were enabled again after
    // the first.
    ASSERT_TRUE(tool->WaitForReport(L"Scanner: Scan Data : CODE39", kWaitMs));
    ASSERT_TRUE(tool->WaitForReport(L"Scanner: Scan Data : 4006381146221", kWaitMs));
    // The re-enabling that follows a scan is logged after that scan's own entries, so it ends up
    // on top.
    EXPECT_EQ(Newest(), L"Scanner: Set Data Event Enabled : True , Result Code : OPOS_SUCCESS");
    EXPECT_TRUE(tool->Checked(IDC_ENABLE_DATA_EVENT));
    ClickAndExpect(IDC_CLOSE, L"Scanner: Close , Result Code : OPOS_SUCCESS");
}

}  // namespace
}  // namespace end_to_end
