// The life-cycle buttons: each call, its report line and the refresh of the state pane; Open
// through the real chooser; the reset after a successful Close; a COM-level failure.
#include "tool/main_dialog/tests/MainDialogFixture.h"

#include "tool/main_dialog/MainDialogIds.h"
#include "tool/pages/PropertyPages.h"
#include "tool/resources/PageResources.h"

namespace tool::testing {
namespace {

using namespace opos_client;

// One row of the button table: clicking button must make exactly one call of member with this
// kind, and checkArguments then looks at what that call carried. The entry text is the part of the
// report line between the time stamp and the Result Code tail.
struct ButtonCase {
    const char* name;
    int button;
    DISPID member;
    WORD kind;
    std::function<void(const RecordedCall&)> checkArguments;
    const wchar_t* entry;
    bool refreshesState;
};

class LifecycleButtons : public MainDialogTest, public ::testing::WithParamInterface<ButtonCase> {};

// ResultCode is not OPOS_SUCCESS, so a line that read anything but ResultCode would show.
TEST_P(LifecycleButtons, CallReportLineAndStatePane) {
    const ButtonCase& c = GetParam();
    // 106 shows in the report as OPOS_E_ILLEGAL. Answer gives it to the methods as well as to
    // ResultCode, so the Close row takes the path of a failed Close.
    Answer(106);
    // State 2 reads as Idle. SetUp built the dialog over a closed, unclaimed, disabled device, and
    // these three values change behind its back, so the pane shows them only if the click's
    // handler reads the control again.
    control->SetLong(kState, 2);
    control->SetBool(kClaimed, VARIANT_TRUE);
    control->SetBool(kDeviceEnabled, VARIANT_TRUE);
    clock.Set(14, 3, 27);

    Click(c.button);

    // The kind matters for the two enable buttons: each writes DeviceEnabled once and the pane
    // refresh then reads it once, so counting by member alone would give 2 instead of 1.
    const auto calls = CallsOf(c.member, c.kind);
    ASSERT_EQ(calls.size(), 1u);
    c.checkArguments(calls[0]);
    EXPECT_EQ(Report(), std::wstring(L"[14:03:27] ") + c.entry + L" , Result Code : OPOS_E_ILLEGAL\r\n\r\n");
    // The refresh reads State once, so the number of State reads tells whether a refresh took
    // place and that it was not done twice.
    EXPECT_EQ(CallsOf(kState).size(), c.refreshesState ? 1u : 0u);
    EXPECT_EQ(Pane(0), c.refreshesState ? L"Idle, Claimed, Enabled" : L"Closed, Unclaimed, Disabled");
    EXPECT_TRUE(messageBoxes.boxes.empty());
}

const auto kNoArguments = [](const RecordedCall& call) { EXPECT_TRUE(call.types.empty()); };
// Builds a check for one expected value. The inner lambda captures value by copy because it is
// kept in the test parameter long after this call has returned.
const auto kBoolArgument = [](VARIANT_BOOL value) {
    return [value](const RecordedCall& call) {
        // The type list is asserted first, so a call without arguments ends the check here and
        // Bool(0) is not asked for an argument that is missing.
        ASSERT_EQ(call.types, std::vector<VARTYPE>{VT_BOOL});
        EXPECT_EQ(call.Bool(0), value);
    };
};

// The name of each row becomes the end of a test name, so it must be unique and hold no blanks or
// punctuation. The Close that succeeds behaves differently and has its own test, CloseReset.
INSTANTIATE_TEST_SUITE_P(
    Buttons, LifecycleButtons,
    ::testing::Values(
        ButtonCase{"Claim", IDC_CLAIM, kClaimDevice, DISPATCH_METHOD,
                   [](const RecordedCall& call) {
                       ASSERT_EQ(call.types, std::vector<VARTYPE>{VT_I4});
                       EXPECT_EQ(call.Long(0), 6000);
                   },
                   L"Scanner: Claim", true},
        ButtonCase{"Release", IDC_RELEASE, kReleaseDevice, DISPATCH_METHOD, kNoArguments, L"Scanner: Release", true},
        ButtonCase{"EnableDevice", IDC_ENABLE_DEVICE, kDeviceEnabled, DISPATCH_PROPERTYPUT, kBoolArgument(VARIANT_TRUE),
                   L"Scanner: Set Device Enabled : True", true},
        ButtonCase{"DisableDevice", IDC_DISABLE_DEVICE, kDeviceEnabled, DISPATCH_PROPERTYPUT,
                   kBoolArgument(VARIANT_FALSE), L"Scanner: Set Device Enabled : False", true},
        ButtonCase{"FailedClose", IDC_CLOSE, kClose, DISPATCH_METHOD, kNoArguments, L"Scanner: Close", true},
        ButtonCase{"ClearInput", IDC_CLEAR_INPUT, kClearInput, DISPATCH_METHOD, kNoArguments, L"Scanner: Clear Input",
                   false},
        ButtonCase{"ClearInputProperties", IDC_CLEAR_INPUT_PROPERTIES, kClearInputProperties, DISPATCH_METHOD,
                   kNoArguments, L"Scanner: Clear Input Properties", false}),
    [](const auto& info) { return std::string(info.param.name); });

// SetUp registers Scanner2, AScanner, Scanner1 in that order, so the expected list proves sorting.
// Nothing is selected by the test before OK, so the name passed to Open is the entry the chooser
// offers by itself, the first one.
TEST_F(MainDialogTest, OpenCallsOpenWithTheChosenNameFromTheSortedList) {
    std::wstring listed;
    // The chooser must be armed before the click, since Click returns only after the chooser has
    // closed. OK is posted, not sent: the action runs while the dialog is still being initialised,
    // and the posted message waits until its message loop runs.
    OnDialogOpen chooser(L"Open Service Object", [&](HWND window) {
        for (int i = 0; i < 3; ++i) {
            wchar_t item[64] = {};
            ::SendDlgItemMessageW(window, IDC_SO_NAME, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            listed += item + std::wstring(L";");
        }
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    // Only State changes here; Claimed and DeviceEnabled stay false, so the pane must show Idle
    // next to Unclaimed and Disabled.
    control->SetLong(kState, 2);
    Click(IDC_OPEN);

    ASSERT_TRUE(chooser.Ran());
    EXPECT_EQ(listed, L"AScanner;Scanner1;Scanner2;");
    const auto opens = CallsOf(kOpen);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Text(0), L"AScanner");
    EXPECT_EQ(Report(), L"[10:00:00] Scanner: Open , Result Code : OPOS_SUCCESS\r\n\r\n");
    EXPECT_EQ(Pane(0), L"Idle, Unclaimed, Disabled");
}

// The blanks at both ends would be lost if the text were trimmed on its way to Open. The name is
// not among the registered ones either, so a typed name need not match the list.
TEST_F(MainDialogTest, OpenPassesANameTypedByHandAsTyped) {
    OnDialogOpen chooser(L"Open Service Object", [](HWND window) {
        ::SetDlgItemTextW(window, IDC_SO_NAME, L" My Scanner ");
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    Click(IDC_OPEN);
    ASSERT_EQ(CallsOf(kOpen).size(), 1u);
    EXPECT_EQ(CallsOf(kOpen)[0].Text(0), L" My Scanner ");
}

TEST_F(MainDialogTest, CancelledChooserMakesNoCallAndNoEntry) {
    OnDialogOpen chooser(L"Open Service Object", [](HWND window) { ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0); });
    Click(IDC_OPEN);
    ASSERT_TRUE(chooser.Ran());
    // Reads are recorded like method calls, so an empty list also means that the state pane was
    // not refreshed.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Report(), L"");
}

// Everything the user set, as a user sets it (the writes succeed), then Close.
class CloseReset : public MainDialogTest, public ::testing::WithParamInterface<long> {
protected:
    // The clicks run the dialog's handlers, while the combo boxes and edits are filled by messages
    // alone, without a click on the button beside them. Enable Data Event is not among the clicked
    // boxes, yet the test requires it to be checked and greyed afterwards.
    void SetEverything() {
        for (int id : {IDC_ALWAYS_ENABLE_DATA_EVENT, IDC_AUTO_DISABLE, IDC_FREEZE_EVENTS, IDC_POWER_NOTIFY,
                       IDC_DECODE_DATA})
            Click(id);
        ::SendMessageW(Item(IDC_BINARY_CONVERSION_BOX), CB_SETCURSEL, 2, 0);
        for (int id : {IDC_SCAN_DATA_BOX, IDC_SCAN_DATA_LABEL_BOX, IDC_SCAN_DATA_TYPE_BOX})
            ::SetWindowTextW(Item(id), L"x");
        ::SendDlgItemMessageW(dialog->Pages().Health().Handle(), IDC_HEALTH_LEVEL, CB_SETCURSEL, 2, 0);
        ::SetDlgItemTextW(dialog->Pages().Statistics().Handle(), IDC_STATISTICS_BUFFER, L"GoodScanCount");
    }
};

TEST_P(CloseReset, OnlyASuccessfulCloseResetsTheDialog) {
    const long closeResult = GetParam();
    SetEverything();
    // Both states must hold before Close; otherwise the matching checks after a reset would pass
    // without anything having been reset.
    ASSERT_TRUE(Checked(IDC_ENABLE_DATA_EVENT));
    ASSERT_FALSE(Enabled(IDC_ENABLE_DATA_EVENT));
    // The codes are set after SetEverything so that the writes it caused have succeeded even in
    // the run where Close fails.
    control->SetLong(kClose, closeResult);
    control->SetLong(kResultCode, closeResult);
    clock.Set(23, 59, 59);
    // Drops the calls SetEverything caused, so the list compared further down starts with Close.
    control->ClearCalls();

    Click(IDC_CLOSE);

    // With 0 the boxes end up unchecked, the selections at index 0 and the texts empty; with 101
    // they all keep what SetEverything gave them.
    const bool reset = closeResult == 0;
    for (int id : {IDC_ENABLE_DATA_EVENT, IDC_ALWAYS_ENABLE_DATA_EVENT, IDC_AUTO_DISABLE, IDC_FREEZE_EVENTS,
                   IDC_POWER_NOTIFY, IDC_DECODE_DATA})
        EXPECT_EQ(Checked(id), !reset) << id;
    EXPECT_EQ(Enabled(IDC_ENABLE_DATA_EVENT), reset);
    EXPECT_EQ(::SendMessageW(Item(IDC_BINARY_CONVERSION_BOX), CB_GETCURSEL, 0, 0), reset ? 0 : 2);
    for (int id : {IDC_SCAN_DATA_BOX, IDC_SCAN_DATA_LABEL_BOX, IDC_SCAN_DATA_TYPE_BOX})
        EXPECT_EQ(Text(id), reset ? L"" : L"x");
    EXPECT_EQ(::SendDlgItemMessageW(dialog->Pages().Health().Handle(), IDC_HEALTH_LEVEL, CB_GETCURSEL, 0, 0),
              reset ? 0 : 2);
    wchar_t buffer[64] = {};
    ::GetDlgItemTextW(dialog->Pages().Statistics().Handle(), IDC_STATISTICS_BUFFER, buffer, 64);
    EXPECT_EQ(std::wstring(buffer), reset ? L"" : L"GoodScanCount");
    // The reset writes nothing to the control: Close, the ResultCode of the line, the state pane.
    std::vector<DISPID> made;
    for (const RecordedCall& call : Calls()) made.push_back(call.id);
    // Comparing the whole list in order also catches a surplus call, and it pins ResultCode as the
    // read that directly follows Close.
    EXPECT_EQ(made, (std::vector<DISPID>{kClose, kResultCode, kState, kClaimed, kDeviceEnabled}));
    // The newest entry stands on top, so cutting at the first line break leaves the line of Close
    // and drops older entries below it.
    EXPECT_EQ(Report().substr(0, Report().find(L"\r\n")),
              reset ? L"[23:59:59] Scanner: Close , Result Code : OPOS_SUCCESS"
                    : L"[23:59:59] Scanner: Close , Result Code : OPOS_E_CLOSED");
}

INSTANTIATE_TEST_SUITE_P(Results, CloseReset, ::testing::Values(0L, 101L));

// A call that fails at the COM level ends its handler with a message box: no report line, no
// pane refresh. The dialog goes on, and the next click works.
TEST_F(MainDialogTest, ComFailureEndsOneHandlerWithAMessageBox) {
    // The failure applies to ClaimDevice alone and stays in force until ClearFailure, so the
    // second click below would fail again without that call.
    control->Fail(kClaimDevice, E_FAIL, L"The control fell over");
    Click(IDC_CLAIM);
    ASSERT_EQ(messageBoxes.boxes.size(), 1u);
    EXPECT_NE(messageBoxes.boxes[0].text.find(L"The control fell over"), std::wstring::npos);
    EXPECT_EQ(Report(), L"");
    EXPECT_TRUE(CallsOf(kResultCode).empty());
    EXPECT_TRUE(CallsOf(kState).empty());

    control->ClearFailure(kClaimDevice);
    Click(IDC_CLAIM);
    // Still one box in total, the one from the first click, so the second click showed none.
    EXPECT_EQ(messageBoxes.boxes.size(), 1u);
    EXPECT_EQ(Report(), L"[10:00:00] Scanner: Claim , Result Code : OPOS_SUCCESS\r\n\r\n");
}

}  // namespace
}  // namespace tool::testing
