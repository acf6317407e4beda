// The control's events in the report and the data boxes, and the status panes.
#include "tool/main_dialog/tests/MainDialogFixture.h"

#include "tool/main_dialog/MainDialogIds.h"

namespace tool::testing {
namespace {

using namespace opos_client;

class DataEvents : public MainDialogTest {
protected:
    // Scripts one scan: the label is the data without its leading "]E0", and type 104 is the value
    // that reads as the EAN13 and JAN13 text below.
    void ScanReady() {
        control->SetString(kScanData, L"]E04901234567894");
        control->SetString(kScanDataLabel, L"4901234567894");
        control->SetLong(kScanDataType, 104);
    }
    // The handler logs data, label, type; newest first, the report shows them in reverse.
    static constexpr const wchar_t* kDataLines =
        L"[10:00:00] Scanner: Scan Data Type : SCAN_SDT_EAN13 & SCAN_SDT_JAN13\r\n\r\n"
        L"[10:00:00] Scanner: Scan Data Label : 4901234567894\r\n\r\n"
        L"[10:00:00] Scanner: Scan Data : ]E04901234567894\r\n\r\n";
};

TEST_F(DataEvents, WithoutAlwaysEnableTheLinesComeAndEnableDataEventIsCleared) {
    // The box has to be checked first, or its clearing by the event could not be seen.
    Click(IDC_ENABLE_DATA_EVENT);
    ASSERT_TRUE(Checked(IDC_ENABLE_DATA_EVENT));
    ::SetWindowTextW(Item(IDC_REPORT), L"");
    // Together with emptying the report, this removes the traces of the click, so that what
    // follows comes from the event alone.
    control->ClearCalls();
    ScanReady();

    ASSERT_HRESULT_SUCCEEDED(control->FireDataEvent(0));

    EXPECT_EQ(Report(), kDataLines);
    EXPECT_EQ(Text(IDC_SCAN_DATA_BOX), L"]E04901234567894");
    EXPECT_EQ(Text(IDC_SCAN_DATA_LABEL_BOX), L"4901234567894");
    EXPECT_EQ(Text(IDC_SCAN_DATA_TYPE_BOX), L"SCAN_SDT_EAN13 & SCAN_SDT_JAN13");
    EXPECT_FALSE(Checked(IDC_ENABLE_DATA_EVENT));
    EXPECT_EQ(Pane(1), L"Data Event Enabled : False");
    // Data, type, label read in that order; nothing written.
    std::vector<DISPID> made;
    for (const RecordedCall& call : Calls()) made.push_back(call.id);
    // The last ID is the pane's read after the three data reads. ResultCode is missing because
    // plain report lines do not ask for it.
    EXPECT_EQ(made, (std::vector<DISPID>{kScanData, kScanDataType, kScanDataLabel, kDataEventEnabled}));
}

TEST_F(DataEvents, WithAlwaysEnableDataEventsAreSwitchedOnAgain) {
    Click(IDC_ALWAYS_ENABLE_DATA_EVENT);
    ::SetWindowTextW(Item(IDC_REPORT), L"");
    control->ClearCalls();
    // The pane reads the property back after the event, so the control must answer TRUE for the
    // text expected at the end.
    control->SetBool(kDataEventEnabled, VARIANT_TRUE);
    ScanReady();

    ASSERT_HRESULT_SUCCEEDED(control->FireDataEvent(0));

    // Switching events on again is logged after the three data lines and therefore stands above
    // them.
    EXPECT_EQ(Report(),
              std::wstring(L"[10:00:00] Scanner: Set Data Event Enabled : True , Result Code : OPOS_SUCCESS\r\n\r\n") +
                  kDataLines);
    EXPECT_TRUE(Checked(IDC_ENABLE_DATA_EVENT));
    // The lock set by the earlier click must outlast the event.
    EXPECT_FALSE(Enabled(IDC_ENABLE_DATA_EVENT));
    const auto writes = CallsOf(kDataEventEnabled);
    ASSERT_EQ(writes.size(), 2u);  // the write, then the pane's read
    EXPECT_EQ(writes[0].kind, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(writes[0].Bool(0), VARIANT_TRUE);
    EXPECT_EQ(Pane(1), L"Data Event Enabled : True");
}

TEST_F(MainDialogTest, OtherEventsAreLoggedByNameAndLeaveTheirArgumentsAlone) {
    // The arguments start with values other than zero or empty, so a handler that overwrote or
    // cleared one would be noticed.
    long errorResponse = 13;  // OPOS_ER_CONTINUEINPUT, as the control proposes it
    ASSERT_HRESULT_SUCCEEDED(control->FireErrorEvent(111, 0, 2, errorResponse));
    long data = 77;
    BSTR text = ::SysAllocString(L"direct");
    ASSERT_HRESULT_SUCCEEDED(control->FireDirectIOEvent(5, data, text));
    ASSERT_HRESULT_SUCCEEDED(control->FireStatusUpdateEvent(2004));

    EXPECT_EQ(errorResponse, 13);
    EXPECT_EQ(data, 77);
    EXPECT_STREQ(text, L"direct");
    ::SysFreeString(text);
    EXPECT_EQ(Report(),
              L"[10:00:00] Scanner: Status Update Event\r\n\r\n"
              L"[10:00:00] Scanner: Direct IO Event\r\n\r\n"
              L"[10:00:00] Scanner: Error Event\r\n\r\n");
    // These handlers log a fixed text and touch no property, not even ResultCode.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MainDialogTest, AtStartThePanesShowAClosedDeviceAndTheReportIsEmpty) {
    EXPECT_EQ(Pane(0), L"Closed, Unclaimed, Disabled");
    EXPECT_EQ(Pane(1), L"Data Event Enabled : False");
    EXPECT_EQ(Pane(2), L"Data Count: 0");
    EXPECT_EQ(Report(), L"");
    EXPECT_TRUE(Enabled(IDC_ENABLE_DATA_EVENT));
    // Exactly one event sink is connected; a second one would make each event arrive twice.
    EXPECT_EQ(control->SinkCount(), 1u);
    // The control's place is shrunk to nothing; the logo has its size.
    RECT place;
    ::GetWindowRect(Item(IDC_SCANNER_CONTROL), &place);
    EXPECT_EQ(place.right - place.left, 0);
    EXPECT_EQ(place.bottom - place.top, 0);
    RECT logo;
    ::GetWindowRect(Item(IDC_LOGO), &logo);
    EXPECT_EQ(logo.right - logo.left, 125);
    EXPECT_EQ(logo.bottom - logo.top, 62);
    EXPECT_NE(::SendMessageW(Item(IDC_LOGO), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(::SendMessageW(Item(IDC_PAGES_TAB), TCM_GETITEMCOUNT, 0, 0), 5);
}

// What the control answers on a tick and the two pane texts that must come of it.
struct PaneCase {
    long state;
    VARIANT_BOOL claimed;
    VARIANT_BOOL enabled;
    long count;
    const wchar_t* statePane;
    const wchar_t* countPane;
};

class TimerRefresh : public MainDialogTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(TimerRefresh, RefreshesStateAndCountButNotTheDataEventPane) {
    const PaneCase& c = GetParam();
    control->SetLong(kState, c.state);
    control->SetBool(kClaimed, c.claimed);
    control->SetBool(kDeviceEnabled, c.enabled);
    control->SetLong(kDataCount, c.count);
    // The property now differs from what pane 1 shows; the pane staying at False proves that the
    // tick leaves it alone.
    control->SetBool(kDataEventEnabled, VARIANT_TRUE);
    Tick();
    EXPECT_EQ(Pane(0), c.statePane);
    EXPECT_EQ(Pane(1), L"Data Event Enabled : False");
    EXPECT_EQ(Pane(2), c.countPane);
    std::vector<DISPID> made;
    for (const RecordedCall& call : Calls()) made.push_back(call.id);
    // The exact list also fixes the order of the reads and shows that DataEventEnabled is not
    // among them.
    EXPECT_EQ(made, (std::vector<DISPID>{kState, kClaimed, kDeviceEnabled, kDataCount}));
}

// States 2, 3 and 4 have names; 0 and 7 have none, which leaves the text before the first comma
// empty. The claimed value -2 is neither VARIANT_TRUE nor zero and must still read as Claimed, and
// a count of -1 is shown as it comes.
INSTANTIATE_TEST_SUITE_P(
    States, TimerRefresh,
    ::testing::Values(PaneCase{2, VARIANT_TRUE, VARIANT_TRUE, 3, L"Idle, Claimed, Enabled", L"Data Count: 3"},
                      PaneCase{3, -2, VARIANT_FALSE, 0, L"Busy, Claimed, Disabled", L"Data Count: 0"},
                      PaneCase{4, VARIANT_FALSE, VARIANT_TRUE, 12, L"Error, Unclaimed, Enabled", L"Data Count: 12"},
                      PaneCase{0, VARIANT_FALSE, VARIANT_FALSE, 0, L", Unclaimed, Disabled", L"Data Count: 0"},
                      PaneCase{7, VARIANT_TRUE, VARIANT_FALSE, -1, L", Claimed, Disabled", L"Data Count: -1"}));

// A control that fails on every read shows one failure box, however many ticks come meanwhile.
TEST_F(MainDialogTest, AFailingRefreshShowsOneBoxAtATime) {
    control->Fail(kState, RPC_E_DISCONNECTED, L"gone");
    std::vector<std::wstring> shown;
    // The hook answers in place of a real box. Its ticks run while the first refresh is still
    // waiting for that answer, so the refreshing_ flag must turn them away; otherwise each would
    // fail and open a further box inside this one.
    platform::ui::ScopedMessageBoxHook ticking([&](HWND, const std::wstring& text, const std::wstring&, UINT) {
        shown.push_back(text);
        Tick();  // ticks that arrive while the box is up
        Tick();
        return IDOK;
    });
    Tick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"gone"), std::wstring::npos);
    // With the first box answered the flag is down again, so this tick retries, fails and shows
    // the second box; the two ticks inside that one are dropped as before.
    Tick();
    EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace tool::testing
