// The five property pages as real child dialogs in a tab control, clicked by BM_CLICK, against
// the scripted fake control; report texts compared byte for byte.
#include <gtest/gtest.h>

#include "opos_client/ControlDispids.h"
#include "platform/ui/DialogItems.h"
#include "platform/ui/MessageBox.h"
#include "platform/win/UniqueHandle.h"
#include "tool/pages/PropertyPages.h"
#include "tool/pages/tests/PageTestSupport.h"
#include "tool/resources/PageResources.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace opos_client;
using opos_client::testing::FakeScannerControl;
using opos_client::testing::RecordedCall;

// Positions of the tabs from left to right. The values index pages_.Tabs() directly, so they must
// follow the order in which the pages are added.
enum PageIndex { kHealthPage = 0, kStatePage = 1, kCapabilitiesPage = 2, kInformationPage = 3, kStatisticsPage = 4 };

// Each test gets its own window, control and pages. A test prepares the fake control, clicks one
// button through Click, then compares what the control was asked (Calls) with what the report
// holds (Report).
class PropertyPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // COM or without its windows.
        ASSERT_HRESULT_SUCCEEDED(s_.apartment.Result());
        // Registers the tab control's window class; without it the creation of tab_ below could
        // fail.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        ASSERT_TRUE(::InitCommonControlsEx(&controls));
        // The frame has to be visible itself: IsWindowVisible is true for a child only while its
        // ancestors are visible too, and the tab test asks it of the pages.
        frame_.reset(::CreateWindowExW(0, L"STATIC", L"pages", WS_POPUP | WS_VISIBLE, 0, 0, 700, 200, nullptr,
                                       nullptr, nullptr, nullptr));
        ASSERT_TRUE(frame_);
        // For a child window the menu argument carries the control ID, here 1026.
        tab_ = ::CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | TCS_MULTILINE, 10, 10, 510, 122,
                                 frame_.get(), reinterpret_cast<HMENU>(1026), nullptr, nullptr);
        ASSERT_TRUE(tab_);
        ASSERT_TRUE(pages_.Create(tab_));
        // Drops whatever was recorded while the pages were built, so that Calls()[0] is the first
        // call a click causes.
        s_.fake->ClearCalls();
    }

    // Shows the page as its tab would, then clicks the button.
    void Click(int page, int id) {
        // Clicking needs no further waiting: SendMessageW returns after the button's handler has
        // run, so callers can look at calls and report at once.
        pages_.Tabs().Select(page);
        HWND button = pages_.Tabs().Page(page).Item(id);
        // A fatal assertion leaves only this helper, not the calling test; the test goes on
        // without a click and with this failure recorded.
        ASSERT_TRUE(button) << "item " << id << " on page " << page;
        ::SendMessageW(button, BM_CLICK, 0, 0);
    }
    // Does not select the page, so a test can fill fields on a page that is still hidden.
    HWND PageWindow(int page) { return pages_.Tabs().Page(page).Handle(); }
    const std::wstring& Report() const { return s_.view.Text(); }
    const std::vector<RecordedCall>& Calls() const { return s_.fake->Calls(); }

    // Declared first because pages_ is built from its scanner and report. Members are destroyed in
    // reverse order, so the pages go before the frame and the frame before the scanner.
    tool::testing::ScannerUnderTest s_;
    platform::win::UniqueWindow frame_;
    // Not owned here: as a child of frame_ the tab control is destroyed with it.
    HWND tab_ = nullptr;
    tool::PropertyPages pages_{s_.scanner, s_.report};
};

// ---- reading buttons -------------------------------------------------------------------------

struct Reading {
    // Becomes the last part of the test's name, so it must be unique in the table and free of
    // spaces and punctuation.
    const char* name;
    int page;
    int button;
    // Run on the fake control before the click, to give the property the value the button will
    // find.
    std::function<void(FakeScannerControl&)> script;
    // The one property the click may fetch.
    DISPID read;
    const wchar_t* entry;  // null: no entry
};

class ReadingButtons : public PropertyPagesTest, public ::testing::WithParamInterface<Reading> {};

// Holds a button to a single property read: a second call of any kind, such as a look at
// ResultCode, fails the size check.
TEST_P(ReadingButtons, ReadOncePlainLine) {
    GetParam().script(*s_.fake.Get());
    Click(GetParam().page, GetParam().button);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].id, GetParam().read);
    EXPECT_EQ(Calls()[0].kind, DISPATCH_PROPERTYGET);
    // An entry ends with its own line break and a blank line. Without an entry the report must
    // stay empty, although the property was read.
    EXPECT_EQ(Report(), GetParam().entry ? std::wstring(GetParam().entry) + L"\r\n\r\n" : std::wstring());
}

// The three helpers copy their arguments into the lambda, because it runs long after the helper
// has returned. Text copies just the pointer, so its string must live on; the table passes
// literals.
auto Long(DISPID id, long value) { return [=](FakeScannerControl& f) { f.SetLong(id, value); }; }
auto Bool(DISPID id, VARIANT_BOOL value) { return [=](FakeScannerControl& f) { f.SetBool(id, value); }; }
auto Text(DISPID id, const wchar_t* value) { return [=](FakeScannerControl& f) { f.SetString(id, value); }; }

// The rows include values without a name, and the buttons differ there: Result Code Extended
// prints -5 as a number, while Power Reporting writes nothing for 3. Versions appear as plain
// numbers, 1014002 for example. Whole entries can be compared because the time in them is
// constantly 14:03:27.
INSTANTIATE_TEST_SUITE_P(
    Pages, ReadingButtons,
    ::testing::Values(
        Reading{"State", kStatePage, IDC_STATE, Long(kState, 1), kState, L"[14:03:27] Scanner: State : OPOS_S_CLOSED"},
        Reading{"PowerState", kStatePage, IDC_POWER_STATE, Long(kPowerState, 2001), kPowerState,
                L"[14:03:27] Scanner: Power State : OPOS_PS_ONLINE"},
        Reading{"ResultCode", kStatePage, IDC_RESULT_CODE, Long(kResultCode, 106), kResultCode,
                L"[14:03:27] Scanner: Result Code : OPOS_E_ILLEGAL"},
        Reading{"ResultCodeExtendedShared", kStatePage, IDC_RESULT_CODE_EXTENDED, Long(kResultCodeExtended, 2),
                kResultCodeExtended, L"[14:03:27] Scanner: Result Code Extended : OPOS_S_IDLE"},
        Reading{"ResultCodeExtendedUnnamed", kStatePage, IDC_RESULT_CODE_EXTENDED, Long(kResultCodeExtended, -5),
                kResultCodeExtended, L"[14:03:27] Scanner: Result Code Extended : -5"},
        Reading{"OpenResult", kStatePage, IDC_OPEN_RESULT, Long(kOpenResult, 303), kOpenResult,
                L"[14:03:27] Scanner: Open Result : OPOS_OR_REGPROGID"},
        Reading{"DeviceName", kInformationPage, IDC_DEVICE_NAME, Text(kDeviceName, L"MorvantixScanner"), kDeviceName,
                L"[14:03:27] Scanner: Device Name : MorvantixScanner"},
        Reading{"DeviceDescription", kInformationPage, IDC_DEVICE_DESCRIPTION, Text(kDeviceDescription, L"HID scanner"),
                kDeviceDescription, L"[14:03:27] Scanner: Device Description : HID scanner"},
        Reading{"ServiceVersion", kInformationPage, IDC_SERVICE_VERSION, Long(kServiceObjectVersion, 1014002),
                kServiceObjectVersion, L"[14:03:27] Scanner: Service Object Version : 1014002"},
        Reading{"ServiceDescription", kInformationPage, IDC_SERVICE_DESCRIPTION,
                Text(kServiceObjectDescription, L"Morvantix OPOS Scanner"), kServiceObjectDescription,
                L"[14:03:27] Scanner: Service Object Description : Morvantix OPOS Scanner"},
        Reading{"ControlVersion", kInformationPage, IDC_CONTROL_VERSION, Long(kControlObjectVersion, 1016000),
                kControlObjectVersion, L"[14:03:27] Scanner: Control Object Version : 1016000"},
        Reading{"ControlDescription", kInformationPage, IDC_CONTROL_DESCRIPTION,
                Text(kControlObjectDescription, L"OPOS Scanner Control"), kControlObjectDescription,
                L"[14:03:27] Scanner: Control Object Description : OPOS Scanner Control"},
        Reading{"PowerReportingNone", kCapabilitiesPage, IDC_CAP_POWER_REPORTING, Long(kCapPowerReporting, 0),
                kCapPowerReporting, L"[14:03:27] Scanner: Capability Power Reporting : OPOS_PR_NONE"},
        Reading{"PowerReportingStandard", kCapabilitiesPage, IDC_CAP_POWER_REPORTING, Long(kCapPowerReporting, 1),
                kCapPowerReporting, L"[14:03:27] Scanner: Capability Power Reporting : OPOS_PR_STANDARD"},
        Reading{"PowerReportingAdvanced", kCapabilitiesPage, IDC_CAP_POWER_REPORTING, Long(kCapPowerReporting, 2),
                kCapPowerReporting, L"[14:03:27] Scanner: Capability Power Reporting : OPOS_PR_ADVANCED"},
        Reading{"PowerReportingUnlisted", kCapabilitiesPage, IDC_CAP_POWER_REPORTING, Long(kCapPowerReporting, 3),
                kCapPowerReporting, nullptr},
        Reading{"StatisticsReporting", kCapabilitiesPage, IDC_CAP_STATISTICS_REPORTING,
                Bool(kCapStatisticsReporting, VARIANT_TRUE), kCapStatisticsReporting,
                L"[14:03:27] Scanner: Capability Statistics Reporting : True"},
        Reading{"UpdateStatistics", kCapabilitiesPage, IDC_CAP_UPDATE_STATISTICS,
                Bool(kCapUpdateStatistics, VARIANT_FALSE), kCapUpdateStatistics,
                L"[14:03:27] Scanner: Capability Update Statistics : False"},
        Reading{"UpdateFirmware", kCapabilitiesPage, IDC_CAP_UPDATE_FIRMWARE, Bool(kCapUpdateFirmware, VARIANT_TRUE),
                kCapUpdateFirmware, L"[14:03:27] Scanner: Capability Update Firmware : True"},
        Reading{"CompareFirmwareVersion", kCapabilitiesPage, IDC_CAP_COMPARE_FW_VERSION,
                Bool(kCapCompareFirmwareVersion, VARIANT_FALSE), kCapCompareFirmwareVersion,
                L"[14:03:27] Scanner: Capability Compare Firmware Version : False"},
        Reading{"CheckHealthText", kHealthPage, IDC_CHECK_HEALTH_TEXT,
                Text(kCheckHealthText, L"Internal HCheck: Successful"), kCheckHealthText,
                L"[14:03:27] Scanner: Check Health Text : Internal HCheck: Successful"}),
    [](const ::testing::TestParamInfo<Reading>& info) { return info.param.name; });

// ---- Check Health ------------------------------------------------------------------------------

struct HealthCheck {
    const char* name;
    int select;             // index to select, or -1 to type a text instead
    long level;             // what CheckHealth is asked for
    // The part before the result code, which the test appends itself.
    const wchar_t* entry;   // null: no entry
};

class CheckHealthButton : public PropertyPagesTest, public ::testing::WithParamInterface<HealthCheck> {};

// Keeps two numbers apart: the level passed to CheckHealth and the index that picks the entry's
// wording. For External the index is 1 and the level 2, so passing the index by mistake would show
// as a wrong argument.
TEST_P(CheckHealthButton, LevelFromTheItemDataEntryFromTheIndex) {
    HWND page = PageWindow(kHealthPage);
    if (GetParam().select >= 0)
        platform::ui::SetComboSelection(page, IDC_HEALTH_LEVEL, GetParam().select);
    else  // typed over the box's edit field: the box finds no item of that text and selects none
        tool::testing::TypeIntoCombo(::GetDlgItem(page, IDC_HEALTH_LEVEL), L"Deep");
    // The method returns 0 while ResultCode holds 106. The expected OPOS_E_ILLEGAL can therefore
    // come only from reading ResultCode, not from the returned value.
    s_.fake->SetLong(kCheckHealth, 0);
    s_.fake->SetLong(kResultCode, 106);
    Click(kHealthPage, IDC_CHECK_HEALTH);

    // At least one call, not an exact number: the rows with an entry also read ResultCode, the
    // typed one does not.
    ASSERT_GE(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].id, kCheckHealth);
    EXPECT_EQ(Calls()[0].kind, DISPATCH_METHOD);
    // Fatal, since the next line reads argument 0 as a long and needs it to be there with that
    // type.
    ASSERT_EQ(Calls()[0].types, std::vector<VARTYPE>{VT_I4});
    EXPECT_EQ(Calls()[0].Long(0), GetParam().level);
    if (GetParam().entry) {
        // For index 0 the whole text is "[14:03:27] Scanner: Set Check Health : OPOS_CH_INTERNAL ,
        // Result Code : OPOS_E_ILLEGAL" and a blank line.
        EXPECT_EQ(Report(), std::wstring(GetParam().entry) + L" , Result Code : OPOS_E_ILLEGAL\r\n\r\n");
    } else {
        EXPECT_EQ(Report(), L"");
        EXPECT_EQ(Calls().size(), 1u);  // not even ResultCode is read
    }
}

// In the first three rows the level is the index plus one. In the typed row nothing is selected,
// and CheckHealth is still called, with -1, the value of CB_ERR that a combo box answers for an
// item it does not have.
INSTANTIATE_TEST_SUITE_P(
    Levels, CheckHealthButton,
    ::testing::Values(HealthCheck{"Internal", 0, 1, L"[14:03:27] Scanner: Set Check Health : OPOS_CH_INTERNAL"},
                      HealthCheck{"External", 1, 2, L"[14:03:27] Scanner: Set Check Health : OPOS_CH_EXTERNAL"},
                      HealthCheck{"Interactive", 2, 3, L"[14:03:27] Scanner: Set Check Health : OPOS_CH_INTERACTIVE"},
                      HealthCheck{"Typed", -1, -1, nullptr}),
    [](const ::testing::TestParamInfo<HealthCheck>& info) { return info.param.name; });

// Checks the box as the page creates it, before any selection. The item data must be the levels
// themselves, since CheckHealth is given that data.
TEST_F(PropertyPagesTest, LevelBoxOffersTheThreeLevelsInternalFirst) {
    HWND page = PageWindow(kHealthPage);
    // Fatal, so that the loop does not ask for items the box lacks.
    ASSERT_EQ(platform::ui::ComboCount(page, IDC_HEALTH_LEVEL), 3);
    const std::pair<const wchar_t*, LPARAM> expected[] = {{L"Internal", 1}, {L"External", 2}, {L"Interactive", 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(platform::ui::ComboItemText(page, IDC_HEALTH_LEVEL, i), expected[i].first);
        EXPECT_EQ(platform::ui::ComboItemData(page, IDC_HEALTH_LEVEL, i), expected[i].second);
    }
    EXPECT_EQ(platform::ui::ComboSelection(page, IDC_HEALTH_LEVEL), 0);
}

// ---- Statistics ----------------------------------------------------------------------------------

struct StatisticsCase {
    const char* name;
    int button;
    DISPID method;
    const wchar_t* input;
    // What the method itself returns: 0 makes the entry say Success, the other values in the table
    // Error.
    long returned;
    // What the ResultCode property holds afterwards; it supplies the name in the entry and has no
    // say in Success or Error.
    long resultCode;
    // Without the closing line breaks, which the test adds.
    const wchar_t* entry;
};

class StatisticsButtons : public PropertyPagesTest, public ::testing::WithParamInterface<StatisticsCase> {};

// The returned value and ResultCode are set apart on purpose. Returned 0 with ResultCode 106 must
// read "Success , Result Code : OPOS_E_ILLEGAL", and returned 111 with ResultCode 0 must read
// "Error , Result Code : OPOS_SUCCESS".
TEST_P(StatisticsButtons, DecideByTheReturnedValueNameResultCode) {
    const StatisticsCase& c = GetParam();
    // Typed while another page is shown; the text has to survive the page change that Click makes.
    platform::ui::SetItemText(PageWindow(kStatisticsPage), IDC_STATISTICS_BUFFER, c.input);
    s_.fake->SetLong(c.method, c.returned);
    s_.fake->SetLong(kResultCode, c.resultCode);
    // Set for all rows, also for Reset, Update and the failing Retrieve. Their entries hold no
    // document, so a handler that reported one there would fail the comparison.
    s_.fake->SetStatisticsReply(L"<?xml version=\"1.0\"?>\r\n<UPOSStat>42</UPOSStat>");
    Click(kStatisticsPage, c.button);

    // Exactly the method and then ResultCode. The order matters, as ResultCode tells about the
    // call before it.
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].id, c.method);
    EXPECT_EQ(Calls()[0].kind, DISPATCH_METHOD);
    // Retrieve hands over its buffer by reference, because the same argument brings the document
    // back; the other two pass the text by value.
    const VARTYPE type = c.method == kRetrieveStatistics ? VT_BSTR | VT_BYREF : VT_BSTR;
    ASSERT_EQ(Calls()[0].types, std::vector<VARTYPE>{type});
    // Compares the text as it was handed in, also for Retrieve, whose buffer receives the reply
    // during the call.
    EXPECT_EQ(Calls()[0].Text(0), c.input);
    EXPECT_EQ(Calls()[1].id, kResultCode);
    EXPECT_EQ(Report(), std::wstring(c.entry) + L"\r\n\r\n");
    // The input stays as typed: the returned document goes to the report only.
    EXPECT_EQ(platform::ui::ItemText(PageWindow(kStatisticsPage), IDC_STATISTICS_BUFFER), c.input);
}

// Several nonzero returns, 111, 106 and -1, must all read Error. In the successful Retrieve rows
// the document follows the entry's first line unchanged, with its own line break.
INSTANTIATE_TEST_SUITE_P(
    Methods, StatisticsButtons,
    ::testing::Values(
        StatisticsCase{"RetrieveEmptyBuffer", IDC_RETRIEVE_STATISTICS, kRetrieveStatistics, L"", 0, 0,
                       L"[14:03:27] Scanner: Retrieve Statistics : Success , Result Code : OPOS_SUCCESS\r\n"
                       L"<?xml version=\"1.0\"?>\r\n<UPOSStat>42</UPOSStat>"},
        StatisticsCase{"RetrieveNamedNamesResultCode", IDC_RETRIEVE_STATISTICS, kRetrieveStatistics,
                       L"GoodScanCount", 0, 106,
                       L"[14:03:27] Scanner: Retrieve Statistics : Success , Result Code : OPOS_E_ILLEGAL\r\n"
                       L"<?xml version=\"1.0\"?>\r\n<UPOSStat>42</UPOSStat>"},
        StatisticsCase{"RetrieveError", IDC_RETRIEVE_STATISTICS, kRetrieveStatistics, L"", 111, 0,
                       L"[14:03:27] Scanner: Retrieve Statistics : Error , Result Code : OPOS_SUCCESS"},
        StatisticsCase{"ResetSuccess", IDC_RESET_STATISTICS, kResetStatistics, L"U_,GoodScanCount", 0, 0,
                       L"[14:03:27] Scanner: Reset Statistics : Success , Result Code : OPOS_SUCCESS"},
        StatisticsCase{"ResetError", IDC_RESET_STATISTICS, kResetStatistics, L"", 106, 106,
                       L"[14:03:27] Scanner: Reset Statistics : Error , Result Code : OPOS_E_ILLEGAL"},
        StatisticsCase{"UpdateSuccess", IDC_UPDATE_STATISTICS, kUpdateStatistics, L"GoodScanCount=5", 0, 0,
                       L"[14:03:27] Scanner: Update Statistics : Success , Result Code : OPOS_SUCCESS"},
        StatisticsCase{"UpdateError", IDC_UPDATE_STATISTICS, kUpdateStatistics, L"x", -1, 280,
                       L"[14:03:27] Scanner: Update Statistics : Error , Result Code : OPOS_ESTATS_ERROR"}),
    [](const ::testing::TestParamInfo<StatisticsCase>& info) { return info.param.name; });

// ---- tabs, reset, failures ---------------------------------------------------------------------

TEST_F(PropertyPagesTest, TabsInOrderOnePageShownPlacedBelowTheLabels) {
    const wchar_t* labels[] = {L"Device Health", L"Device State", L"Device Capabilities", L"Device Information",
                               L"Statistics"};
    // Written as plain numbers in tab order, so that swapped or renumbered dialog templates show
    // up here.
    const UINT templates[] = {106, 107, 108, 105, 112};
    ASSERT_EQ(TabCtrl_GetItemCount(tab_), 5);
    for (int i = 0; i < 5; ++i) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        // The size of text in characters, not bytes; the control writes no more than that.
        item.cchTextMax = 64;
        ASSERT_TRUE(TabCtrl_GetItem(tab_, i, &item));
        EXPECT_STREQ(text, labels[i]);
        EXPECT_EQ(pages_.Tabs().Page(i).TemplateId(), templates[i]);
        // The tab control itself is the parent, so the pages move and disappear with it.
        EXPECT_EQ(::GetParent(PageWindow(i)), tab_);
    }
    EXPECT_EQ(TabCtrl_GetCurSel(tab_), 0);
    // IsWindowVisible promises nonzero rather than 1, hence the comparison with 0 before matching
    // it against the expected bool.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(::IsWindowVisible(PageWindow(i)) != 0, i == 0) << i;

    // Measured against the tab control's own metrics, not the offsets the pages are placed by:
    // each page covers the area the control leaves for a page, stays inside the control (over
    // its border at most) and leaves the labels visible; the prescribed offsets reach over their
    // lower edge by 2 pixels at Wine's metrics, and no more may be covered.
    constexpr LONG kLabelEdge = 2;
    RECT client;
    ::GetClientRect(tab_, &client);
    // A copy, because TabCtrl_AdjustRect changes the rectangle in place and the untouched client
    // area is needed for the check against the border.
    RECT area = client;
    // FALSE asks for the way from the control's rectangle to the area left for a page.
    TabCtrl_AdjustRect(tab_, FALSE, &area);
    RECT label;
    ASSERT_TRUE(TabCtrl_GetItemRect(tab_, 0, &label));
    for (int i = 0; i < 5; ++i) {
        RECT page;
        ::GetWindowRect(PageWindow(i), &page);
        ::MapWindowPoints(nullptr, tab_, reinterpret_cast<POINT*>(&page), 2);
        // Shown with any failure in this round of the loop, so the numbers are at hand without a
        // debugger.
        SCOPED_TRACE("page " + std::to_string(i) + " at " + std::to_string(page.left) + "," +
                     std::to_string(page.top) + "-" + std::to_string(page.right) + "," + std::to_string(page.bottom) +
                     "; page area " + std::to_string(area.left) + "," + std::to_string(area.top) + "-" +
                     std::to_string(area.right) + "," + std::to_string(area.bottom) + "; labels end at " +
                     std::to_string(label.bottom));
        // With labels ending at 21, for example, a page starting at 19 passes and one starting at
        // 18 fails.
        EXPECT_GE(page.top, label.bottom - kLabelEdge);
        // The page may be larger than the area but must not leave a strip of it uncovered on any
        // side.
        EXPECT_TRUE(page.left <= area.left && page.top <= area.top && page.right >= area.right &&
                    page.bottom >= area.bottom);
        // The top is left out here, since the check against the labels already limits it.
        EXPECT_TRUE(page.left >= client.left && page.right <= client.right && page.bottom <= client.bottom);
    }

    // A user's click on a tab arrives as TCN_SELCHANGE; the owner then shows the selected page.
    TabCtrl_SetCurSel(tab_, 3);
    // Called by hand because TabCtrl_SetCurSel changes the selection without sending
    // TCN_SELCHANGE.
    pages_.ShowSelected();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(::IsWindowVisible(PageWindow(i)) != 0, i == 3) << i;
}

// Index 2 and a filled buffer both differ from the state after a reset, so a reset that did
// nothing would fail.
TEST_F(PropertyPagesTest, ResetAfterCloseRestoresLevelAndEmptiesBufferWithoutCalls) {
    platform::ui::SetComboSelection(PageWindow(kHealthPage), IDC_HEALTH_LEVEL, 2);
    platform::ui::SetItemText(PageWindow(kStatisticsPage), IDC_STATISTICS_BUFFER, L"GoodScanCount");
    pages_.ResetAfterClose();
    EXPECT_EQ(platform::ui::ComboSelection(PageWindow(kHealthPage), IDC_HEALTH_LEVEL), 0);
    EXPECT_EQ(platform::ui::ItemText(PageWindow(kStatisticsPage), IDC_STATISTICS_BUFFER), L"");
    // The reset concerns the dialogs alone: it must neither ask the control anything nor write to
    // the report.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Report(), L"");
}

// A COM-level failure ends the one handler with a message box; nothing reaches the report, and
// the next click works.
TEST_F(PropertyPagesTest, ComFailureEndsTheHandlerWithAMessageBoxNextClickWorks) {
    // Declared before the hook, whose lambda refers to it, and so destroyed after it.
    std::vector<std::wstring> shown;
    // Answers IDOK at once. A real message box would wait for a person inside the handler, and
    // Click would not return.
    platform::ui::ScopedMessageBoxHook hook([&](HWND, const std::wstring& text, const std::wstring&, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    s_.fake->Fail(kRetrieveStatistics, E_ACCESSDENIED, L"statistics are locked");
    Click(kStatisticsPage, IDC_RETRIEVE_STATISTICS);
    ASSERT_EQ(shown.size(), 1u);
    // Searches for the control's own description, leaving the words around it open.
    EXPECT_NE(shown[0].find(L"statistics are locked"), std::wstring::npos) << shown[0];
    EXPECT_EQ(Report(), L"");
    ASSERT_EQ(Calls().size(), 1u);  // ResultCode was not read: the rest of the handler was skipped

    // From here the same button is used again, to show that the failure left neither the page nor
    // the scanner unusable.
    s_.fake->ClearFailure(kRetrieveStatistics);
    s_.fake->SetLong(kRetrieveStatistics, 106);
    s_.fake->SetLong(kResultCode, 106);
    Click(kStatisticsPage, IDC_RETRIEVE_STATISTICS);
    // Still the one box from the first click: an error that the method returns is reported as an
    // entry, not as a message box.
    EXPECT_EQ(shown.size(), 1u);
    // The report holds the second click's entry and nothing before it.
    EXPECT_EQ(Report(), L"[14:03:27] Scanner: Retrieve Statistics : Error , Result Code : OPOS_E_ILLEGAL\r\n\r\n");
}

}  // namespace
