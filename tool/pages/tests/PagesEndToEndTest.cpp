// The pages and the property dump against the real stack: our control object loading
// MorvantixOposSO for "MorvantixScanner", with the virtual scanner program as the device. What
// the pages write must be what the service object answers through any OPOS control.
#include "opos/OposConstants.h"
#include "platform/ui/DialogItems.h"
#include "platform/win/UniqueHandle.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"
#include "tool/dump/PropertyDump.h"
#include "tool/pages/PropertyPages.h"
#include "tool/pages/tests/PageTestSupport.h"
#include "tool/resources/PageResources.h"

#include <commctrl.h>

namespace end_to_end {
namespace {

// Runs the real pages in a real tab control, with clicks as input and the report string as output.
// Control, pages and report share one scanner_ object, so a test can set a property directly and
// then see it through a button.
class PagesEndToEnd : public EndToEndTest {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        // Without a control object there is nothing to attach, and a fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(app.Created());
        scanner_.Attach(platform::com::ComPtr<IDispatch>(app.operator->()));
        // The tab control's window class has to be registered before a window of that class is
        // created below.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        frame_.reset(::CreateWindowExW(0, L"STATIC", L"pages", WS_POPUP | WS_VISIBLE, 0, 0, 700, 200, nullptr,
                                       nullptr, nullptr, nullptr));
        HWND tab = ::CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | TCS_MULTILINE, 10, 10, 510, 122,
                                     frame_.get(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(pages_.Create(tab));
    }
    void TearDown() override {
        // The client lets go of the control before the base fixture takes down its own part.
        scanner_.Detach();
        EndToEndTest::TearDown();
    }

    void Click(int page, int id) {
        // The page is selected first so that its button is on show when clicked. BM_CLICK is sent,
        // not posted, so the button's handler has finished and the report is up to date when this
        // returns. Pages count from 0 in tab order: health, state, capabilities, information,
        // statistics.
        pages_.Tabs().Select(page);
        ::SendMessageW(pages_.Tabs().Page(page).Item(id), BM_CLICK, 0, 0);
    }
    // The newest entry, without its entry end.
    std::wstring Newest() const {
        // New entries are inserted at the top, so the newest one ends at the first blank line.
        // Without a blank line, find gives npos and the whole text is returned.
        const std::wstring& text = view_.Text();
        return text.substr(0, text.find(L"\r\n\r\n"));
    }
    bool Has(const std::wstring& part) const { return view_.Text().find(part) != std::wstring::npos; }

    // The order of these members matters: the report refers to the view and the clock, and the
    // pages refer to the scanner and the report. Members are destroyed in reverse, so the pages go
    // first, while everything they refer to still exists.
    opos_client::COposScanner scanner_;
    tool::testing::StringReportView view_;
    tool::ManualClock clock_{9, 5, 0};
    tool::TestReport report_{view_, clock_};
    platform::win::UniqueWindow frame_;
    tool::PropertyPages pages_{scanner_, report_};
};

TEST_F(PagesEndToEnd, DumpAfterAScanShowsTheServiceObjectsAnswers) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    scanner_.SetDecodeData(TRUE);  // so that the label and its type are filled
    ASSERT_EQ(scanner_.GetResultCode(), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"10312345670"}));
    // Waiting for the event makes sure the scan has been delivered before the properties are
    // dumped.
    ASSERT_TRUE(app.WaitForEvents(1));

    tool::DumpProperties(scanner_, report_);
    const std::wstring description = scanner_.GetServiceObjectDescription();
    EXPECT_FALSE(description.empty());
    // Data Event Enabled is expected to be False although the test set it to true, because OPOS
    // clears it when a data event is delivered. The label is the scanned text without its leading
    // 103.
    const std::wstring lines[] = {
         L"Scanner: Claimed : True", L"Scanner: Device Enabled : True", L"Scanner: Data Event Enabled : False",
          L"Scanner: State : OPOS_S_IDLE", L"Scanner: Result Code : OPOS_SUCCESS",
          L"Scanner: Open Result : OPOS_SUCCESS", L"Scanner: Service Object Description : " + description,
          L"Scanner: Service Object Version : " + std::to_wstring(scanner_.GetServiceObjectVersion()),
          L"Scanner: Scan Data Label : 12345670", L"Scanner: Scan Data Type : SCAN_SDT_EAN8 & SCAN_SDT_JAN8",
          L"Scanner: Capability Statistics Reporting : True"};
    // The line breaks on both sides force a match of a complete line, so a longer line that merely
    // contains the text does not count.
    for (const std::wstring& line : lines)
        EXPECT_TRUE(Has(L"\r\n" + line + L"\r\n")) << std::string(line.begin(), line.end());
    // Prints the whole report once if anything above failed, to show what was written instead.
    if (HasFailure()) ADD_FAILURE() << std::string(view_.Text().begin(), view_.Text().end());
}

TEST_F(PagesEndToEnd, HealthStatisticsAndInformationButtons) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);

    Click(0, IDC_CHECK_HEALTH);
    // The fixed clock makes the time stamp predictable, and Internal is the level because the box
    // starts at index 0.
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: Set Check Health : OPOS_CH_INTERNAL , Result Code : OPOS_SUCCESS");
    Click(0, IDC_CHECK_HEALTH_TEXT);
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: Check Health Text : " + scanner_.GetCheckHealthText());

    Click(4, IDC_RETRIEVE_STATISTICS);  // empty input: every statistic
    const std::wstring retrieved = Newest();
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix; the rest of the document varies.
    EXPECT_EQ(retrieved.rfind(L"[09:05:00] Scanner: Retrieve Statistics : Success , Result Code : OPOS_SUCCESS\r\n"
                              L"<?xml",
                              0),
              0u)
        << std::string(retrieved.begin(), retrieved.end());
    EXPECT_NE(retrieved.find(L"<Name>GoodScanCount</Name>"), std::wstring::npos);
    EXPECT_NE(retrieved.find(L"<ModelName>MX-E2E</ModelName>"), std::wstring::npos);

    // The text stays in the box until it is replaced, so the reset below is asked for this one
    // statistic.
    platform::ui::SetItemText(pages_.Statistics().Handle(), IDC_STATISTICS_BUFFER, L"GoodScanCount");
    Click(4, IDC_RESET_STATISTICS);
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: Reset Statistics : Success , Result Code : OPOS_SUCCESS");

    Click(3, IDC_SERVICE_DESCRIPTION);
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: Service Object Description : " + scanner_.GetServiceObjectDescription());
    Click(1, IDC_STATE);
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: State : OPOS_S_IDLE");
}

// Before Open every page still answers, with what the control says of a closed device.
TEST_F(PagesEndToEnd, ClosedDeviceReportsItsCodes) {
    // OpenClaimEnable is left out on purpose here, so the control answers as a closed device.
    Click(1, IDC_STATE);
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: State : OPOS_S_CLOSED");
    // The method returns a nonzero value, so the entry takes the plain outcome line with the
    // result code and no document follows.
    Click(4, IDC_RETRIEVE_STATISTICS);
    EXPECT_EQ(Newest(), L"[09:05:00] Scanner: Retrieve Statistics : Error , Result Code : OPOS_E_CLOSED");
}

}  // namespace
}  // namespace end_to_end
