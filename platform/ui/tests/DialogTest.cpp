// Dialogs from templates with their dispatch tables, and the failure rule: a COM-level failure in
// a handler shows the control's description in a message box, skips the rest of that handler,
// and the next click works.
#include "opos_client/COposScanner.h"
#include "opos_client/ControlDispids.h"
#include "opos_client/testing/FakeScannerControl.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComError.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogItems.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/tests/TestDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// The main test template with a replaceable initialisation: a test sets init before Create or
// DoModal, because the function runs while the dialog opens.
class TestDialog final : public Dialog {
public:
    TestDialog() : Dialog(::GetModuleHandleW(nullptr), IDD_TEST_MAIN) {}
    std::function<BOOL()> init;

protected:
    // Calling an empty std::function would throw std::bad_function_call, so a test that sets no
    // init gets TRUE.
    BOOL OnInitDialog() override { return init ? init() : TRUE; }
};

// The arguments of one message box, kept so that a test can check them after the handler has
// returned.
struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};

class DialogTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test goes on without COM.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(apartment_.Result())); }
    // BM_CLICK is sent, not posted: the button's BN_CLICKED has been handled when Click returns,
    // and a test can check the outcome on its next line.
    void Click(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

    platform::com::ComApartment apartment_;
    std::vector<ShownBox> boxes_;
    // Records the box and answers IDOK at once, so no test waits for a person. The hook is
    // declared after boxes_ and therefore destroyed before it, which keeps the lambda from
    // outliving the vector it writes to.
    ScopedMessageBoxHook hook_{[this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
        boxes_.push_back({owner, text, caption, type});
        return IDOK;
    }};
};

TEST_F(DialogTest, CommandsAndNotificationsReachOnlyTheHandlersOfTheirIdAndCode) {
    TestDialog dialog;
    std::vector<std::string> ran;
    dialog.OnCommand(IDC_STEP, BN_CLICKED, [&] { ran.push_back("step"); });
    dialog.OnCommand(IDC_STEP, BN_CLICKED, [&] { ran.push_back("step again"); });
    // Same control, other code: "focus" is missing from the expected list, so a click that ran
    // this handler would fail the test.
    dialog.OnCommand(IDC_STEP, BN_SETFOCUS, [&] { ran.push_back("focus"); });
    dialog.OnCommand(IDC_BOX, BN_CLICKED, [&] { ran.push_back(IsChecked(dialog.Handle(), IDC_BOX) ? "box on" : "box off"); });
    dialog.OnNotify(IDC_TAB, TCN_SELCHANGE, [&](NMHDR& header) -> LRESULT {
        ran.push_back("tab " + std::to_string(header.idFrom));
        return 0;
    });
    ASSERT_TRUE(dialog.Create(nullptr));

    Click(dialog.Handle(), IDC_STEP);
    Click(dialog.Handle(), IDC_OTHER);  // no handler: nothing runs
    Click(dialog.Handle(), IDC_BOX);    // an auto check box shows its new state when its handler runs
    Click(dialog.Handle(), IDC_BOX);
    // The notification is built by hand and sent straight to the dialog; idFrom is what the
    // handler turns into "tab 1005".
    NMHDR header{dialog.Item(IDC_TAB), IDC_TAB, static_cast<UINT>(TCN_SELCHANGE)};
    ::SendMessageW(dialog.Handle(), WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&header));
    // The same control with a code that has no handler: a second "tab 1005" would show that the
    // code was ignored in the lookup.
    header.code = TCN_SELCHANGING;
    ::SendMessageW(dialog.Handle(), WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&header));

    // One click on IDC_STEP gives two entries, since handlers of the same id and code add up and
    // run in the order they were registered.
    EXPECT_EQ(ran, (std::vector<std::string>{"step", "step again", "box on", "box off", "tab 1005"}));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DialogTest, AComFailureShowsTheControlsDescriptionSkipsTheRestAndTheNextClickWorks) {
    auto fake = opos_client::testing::FakeScannerControl::Create();
    opos_client::COposScanner scanner{com::ComPtr<IDispatch>(static_cast<IDispatch*>(fake.Get()))};
    // Sets up the refusal before the click; ClaimDevice then throws inside the handler, between
    // the two push_back calls.
    fake->Fail(opos_client::kClaimDevice, E_ACCESSDENIED, L"Claim refused by the control");

    TestDialog dialog;
    dialog.SetFailureCaption(L"Scanvetta");
    std::vector<std::string> steps;
    dialog.OnCommand(IDC_STEP, BN_CLICKED, [&] {
        steps.push_back("before");
        scanner.ClaimDevice(6000);
        steps.push_back("after");
    });
    ASSERT_TRUE(dialog.Create(nullptr));

    Click(dialog.Handle(), IDC_STEP);
    EXPECT_EQ(steps, std::vector<std::string>{"before"});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].owner, dialog.Handle());
    EXPECT_NE(boxes_[0].text.find(L"Claim refused by the control"), std::wstring::npos) << boxes_[0].text;
    // E_ACCESSDENIED is 0x80070005: the box has to carry the code as well as the control's own
    // words.
    EXPECT_NE(boxes_[0].text.find(L"0x80070005"), std::wstring::npos) << boxes_[0].text;
    EXPECT_EQ(boxes_[0].caption, L"Scanvetta");
    // type also holds the bits for the buttons, so the mask leaves just the icon to compare.
    EXPECT_EQ(boxes_[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));

    fake->ClearFailure(opos_client::kClaimDevice);
    Click(dialog.Handle(), IDC_STEP);
    // The failed click left one "before", the second click added "before" and "after". The box
    // count staying at 1 shows that the retry reported nothing.
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "before", "after"}));
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(DialogTest, AFailureWithoutADescriptionShowsTheSystemsTextAndOtherExceptionsTheirOwn) {
    TestDialog dialog;
    dialog.OnCommand(IDC_STEP, BN_CLICKED, [] { throw com::ComError(E_OUTOFMEMORY, L""); });
    dialog.OnCommand(IDC_OTHER, BN_CLICKED, [] { throw std::runtime_error("report text too long"); });
    ASSERT_TRUE(dialog.Create(nullptr));
    Click(dialog.Handle(), IDC_STEP);
    Click(dialog.Handle(), IDC_OTHER);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].text.find(com::ComError::SystemText(E_OUTOFMEMORY)), std::wstring::npos) << boxes_[0].text;
    EXPECT_NE(boxes_[0].text.find(L"0x8007000E"), std::wstring::npos);
    // Compared as a whole, unlike the COM failure above: an ordinary exception shows its what()
    // text with nothing added.
    EXPECT_EQ(boxes_[1].text, L"report text too long");
}

TEST_F(DialogTest, AModalDialogKeepsRunningAfterAFailureAndEndsWithItsResult) {
    TestDialog dialog;
    int clicks = 0;
    // DoModal does not return until the dialog ends, so the clicks have to be queued from inside
    // it. They are posted, not sent, because a sent one would run its handler during
    // initialisation, ahead of the loop under test.
    dialog.init = [&] {
        // Queued clicks, handled by the modal loop once it runs.
        ::PostMessageW(dialog.Handle(), WM_COMMAND, MAKEWPARAM(IDC_STEP, BN_CLICKED), 0);
        ::PostMessageW(dialog.Handle(), WM_COMMAND, MAKEWPARAM(IDC_OTHER, BN_CLICKED), 0);
        return TRUE;
    };
    dialog.OnCommand(IDC_STEP, BN_CLICKED, [&] {
        ++clicks;
        throw com::ComError(DISP_E_EXCEPTION, L"first click fails");
    });
    dialog.OnCommand(IDC_OTHER, BN_CLICKED, [&] {
        ++clicks;
        dialog.EndDialog(42);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 42);
    // The count reaches 2 only if the loop outlives the exception of the first handler, and the
    // result 42 can come only from the second.
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].text.find(L"first click fails"), std::wstring::npos);
    EXPECT_EQ(dialog.Handle(), nullptr);  // the window has gone with the modal loop
}

TEST_F(DialogTest, OkAndCancelWithoutHandlersEndAModalDialogWithTheirId) {
    for (int button : {IDOK, IDCANCEL}) {
        TestDialog dialog;
        // Capturing button by reference is fine here, as DoModal returns before the loop moves on
        // to the next value.
        dialog.init = [&] {
            ::PostMessageW(dialog.Handle(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return TRUE;
        };
        // No OnCommand was registered, so the result comes from the dialog's default handling: 1
        // for IDOK, 2 for IDCANCEL.
        EXPECT_EQ(dialog.DoModal(nullptr), button);
    }
}

TEST_F(DialogTest, AFailureDuringInitialisationIsShownAndTheDialogStillOpens) {
    TestDialog dialog;
    // The return type has to be spelled out: a lambda that only throws is deduced as void and
    // would not convert to std::function<BOOL()>.
    dialog.init = []() -> BOOL { throw com::ComError(E_FAIL, L"control not ready"); };
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_NE(dialog.Handle(), nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].text.find(L"control not ready"), std::wstring::npos);
}

TEST_F(DialogTest, ItemHelpersReadAndSetWhatTheItemsHold) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    HWND d = dialog.Handle();
    // The calls return the new item's index. The labels are not in alphabetical order, so 0, 1, 2
    // also shows that the list keeps the order of insertion; a sorted one would put "Decimal" at
    // 0.
    EXPECT_EQ(AddComboItem(d, IDC_COMBO, L"None", 0), 0);
    EXPECT_EQ(AddComboItem(d, IDC_COMBO, L"Nibble", 1), 1);
    EXPECT_EQ(AddComboItem(d, IDC_COMBO, L"Decimal", 2), 2);
    SetComboSelection(d, IDC_COMBO, 2);
    EXPECT_EQ(ComboSelection(d, IDC_COMBO), 2);
    EXPECT_EQ(ComboItemData(d, IDC_COMBO, 2), 2);
    EXPECT_EQ(ComboItemText(d, IDC_COMBO, 1), L"Nibble");
    EXPECT_EQ(ComboCount(d, IDC_COMBO), 3);
    // Nothing selected: both the index and the item data read as -1 (CB_ERR).
    SetComboSelection(d, IDC_COMBO, -1);
    EXPECT_EQ(ComboSelection(d, IDC_COMBO), -1);
    EXPECT_EQ(ComboItemData(d, IDC_COMBO, ComboSelection(d, IDC_COMBO)), -1);

    // A length squeezed into 16 bits would also show: 70000 - 65536 leaves 4464 characters.
    const std::wstring longText(70000, L'x');  // past any fixed buffer
    SetItemText(d, IDC_EDIT, longText);
    ::SendDlgItemMessageW(d, IDC_EDIT, EM_SETLIMITTEXT, 0, 0);
    SetItemText(d, IDC_EDIT, longText);
    EXPECT_EQ(ItemText(d, IDC_EDIT), longText);
    SetItemText(d, IDC_EDIT, L"");
    EXPECT_EQ(ItemText(d, IDC_EDIT), L"");

    // Each state is set both ways, so the checks do not depend on how the template starts the box.
    SetChecked(d, IDC_BOX, true);
    EXPECT_TRUE(IsChecked(d, IDC_BOX));
    SetChecked(d, IDC_BOX, false);
    EXPECT_FALSE(IsChecked(d, IDC_BOX));
    EnableItem(d, IDC_BOX, false);
    EXPECT_FALSE(IsItemEnabled(d, IDC_BOX));
    EnableItem(d, IDC_BOX, true);
    EXPECT_TRUE(IsItemEnabled(d, IDC_BOX));
}

}  // namespace
}  // namespace platform::ui
