// The program's start-up: the check for an installed control object and its warning, a control
// that cannot be created, and a normal run to the dialog's end.
#include <gtest/gtest.h>

#include "platform/com/ComError.h"
#include "tool/app/StartUp.h"
#include "tool/main_dialog/tests/MainDialogFixture.h"

namespace tool::testing {
namespace {

// Counts the dialog windows this thread creates while it lives.
class DialogCounter {
public:
    DialogCounter() {
        count_ = 0;
        hook_ = ::SetWindowsHookExW(WH_CBT, &DialogCounter::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~DialogCounter() { ::UnhookWindowsHookEx(hook_); }
    int Count() const { return count_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
            if (create->lpcs->lpszClass == MAKEINTATOM(32770)) ++count_;
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline int count_ = 0;  // the test thread's own: the hook runs on it
    HHOOK hook_;
};

class StartUp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment.Result()); }
    StartUpSettings Settings(RegistryKeyPath controlKey, opos_client::ControlFactory factory) {
        return {controlKey, {std::move(factory), &clock, &saveDialog, names.Path()}};
    }

    platform::com::ComApartment apartment;
    ManualClock clock{10, 0, 0};
    ScriptedSaveDialog saveDialog;
    DeviceNamesKey names{{}};
    MessageBoxRecorder boxes;
    DialogCounter dialogs;
    FakeControlPtr control = FakeScannerControl::Create();
};

TEST_F(StartUp, WithoutAnInstalledControlObjectTheWarningComesOnceAndNoDialogOpens) {
    const auto outcome = RunScanvetta(
        Settings({HKEY_CURRENT_USER, L"Software\\Morvantix\\Tests\\NoSuchKey\\OPOS.Scanner"},
                 FakeScannerControl::Factory(control)));
    EXPECT_EQ(outcome, StartUpOutcome::kControlNotInstalled);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, L"Cannot find the OPOS Common Control Objects");
    EXPECT_EQ(boxes.boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_EQ(control->Creations(), 0);
}

TEST_F(StartUp, AControlThatCannotBeCreatedIsReportedWithItsFailureThenTheProgramEnds) {
    const auto outcome = RunScanvetta(
        Settings({HKEY_CURRENT_USER, L"Software"}, FakeScannerControl::FailingFactory(E_ACCESSDENIED)));
    EXPECT_EQ(outcome, StartUpOutcome::kDialogFailed);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::wstring& text = boxes.boxes[0].text;
    EXPECT_NE(text.find(L"0x80070005"), std::wstring::npos) << std::string(text.begin(), text.end());
    // A failure the system has a text for (Wine has none for REGDB_E_CLASSNOTREG).
    const std::wstring why = platform::com::ComError::SystemText(E_ACCESSDENIED);
    ASSERT_FALSE(why.empty()) << "the system has no text for E_ACCESSDENIED";
    EXPECT_NE(text.find(why), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(StartUp, WithAControlTheMainDialogRunsUntilItIsClosed) {
    bool opened = false;
    OnDialogOpen closer(L"Scanvetta - v1.0.0.0", [&](HWND window) {
        opened = true;
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    const auto outcome = RunScanvetta(Settings({HKEY_CURRENT_USER, L"Software"}, FakeScannerControl::Factory(control)));
    EXPECT_TRUE(opened);
    EXPECT_GE(dialogs.Count(), 1);  // the counter counts: the check that no dialog opened means something
    EXPECT_EQ(outcome, StartUpOutcome::kDialogClosed);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(control->Creations(), 1);
    EXPECT_EQ(control->SinkCount(), 0u);  // disconnected when the window went
}

}  // namespace
}  // namespace tool::testing
