// The real main dialog (dialog 102, created modeless so the test keeps its thread) over the
// scripted fake control, with a clock that stands at 10:00:00, a save dialog that answers by
// itself and a message box that records instead of showing. Items are driven as a user would:
// BM_CLICK on buttons and check boxes, WM_COMMAND where a message stands for a user's act.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "opos_client/ControlDispids.h"
#include "opos_client/testing/FakeScannerControl.h"
#include "platform/com/ComApartment.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SaveFileDialog.h"
#include "tool/main_dialog/ScanvettaDlg.h"
#include "tool/report/ReportClock.h"

namespace tool::testing {

using opos_client::testing::FakeControlPtr;
using opos_client::testing::FakeScannerControl;
using opos_client::testing::RecordedCall;

struct ShownBox {
    std::wstring text;
    std::wstring caption;
    UINT type;
};

// Records every message box shown while it lives, and answers IDOK.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    std::vector<ShownBox> boxes;

private:
    platform::ui::ScopedMessageBoxHook hook_;
};

class ScriptedSaveDialog final : public platform::ui::SaveFileDialog {
public:
    std::optional<std::wstring> AskSavePath(HWND, const platform::ui::SaveFileRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::wstring> answer;
    std::vector<platform::ui::SaveFileRequest> requests;
};

// A registry key of device names of the test's own (under HKEY_CURRENT_USER), removed again.
class DeviceNamesKey {
public:
    explicit DeviceNamesKey(const std::vector<std::wstring>& names);
    ~DeviceNamesKey();
    RegistryKeyPath Path() const { return {HKEY_CURRENT_USER, path_}; }

private:
    std::wstring path_;
};

// Runs action once, on this thread, as soon as the next dialog with this caption has been
// initialised (the action may set its items and post it a command).
class OnDialogOpen {
public:
    OnDialogOpen(std::wstring caption, std::function<void(HWND)> action);
    ~OnDialogOpen();
    bool Ran() const noexcept { return ran_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_ = nullptr;
    std::wstring caption_;
    std::function<void(HWND)> action_;
    bool ran_ = false;
};

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings a dialog is made with (tests of start-up make their own dialog from them).
    MainDialogSettings Settings();

    HWND Dialog() const { return dialog->Handle(); }
    HWND Item(int id) const { return ::GetDlgItem(Dialog(), id); }
    void Click(int id) { ::SendMessageW(Item(id), BM_CLICK, 0, 0); }
    void Click(HWND page, int id) { ::SendMessageW(::GetDlgItem(page, id), BM_CLICK, 0, 0); }
    bool Checked(int id) const { return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != FALSE; }
    std::wstring Text(int id) const;
    std::wstring Report() const { return Text(1004); }
    std::wstring Pane(int index) const;
    void Tick() { ::SendMessageW(Dialog(), WM_TIMER, 0, 0); }

    // The calls the dialog made since the last ClearCalls, and those of one member.
    const std::vector<RecordedCall>& Calls() const { return control->Calls(); }
    std::vector<RecordedCall> CallsOf(DISPID id) const;
    std::vector<RecordedCall> CallsOf(DISPID id, WORD kind) const;
    // ResultCode answers code, and so do the methods.
    void Answer(long code);

    platform::com::ComApartment apartment;
    FakeControlPtr control = FakeScannerControl::Create();
    ManualClock clock{10, 0, 0};
    ScriptedSaveDialog saveDialog;
    MessageBoxRecorder messageBoxes;
    std::unique_ptr<DeviceNamesKey> deviceNames;
    std::unique_ptr<CScanvettaDlg> dialog;
};

}  // namespace tool::testing
