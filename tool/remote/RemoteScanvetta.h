// Scanvetta.exe as its own process, driven from another one by window messages as a person's
// clicks would drive it: buttons by BM_CLICK, the chooser's and the save dialog's name fields by
// WM_SETTEXT, texts read back by WM_GETTEXT. Used by the end-to-end tests and the demo's
// walk-through.
//
// Waiting: a window of another process gives no event to wait on, so the waits below look again
// every 20 ms, each look also noticing the program's end, up to a caller's bound (seconds).
//
// Threads: one, the caller's.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/win/UniqueHandle.h"

namespace tool::remote {

class RemoteScanvetta {
public:
    // Starts program and waits for its main dialog; nullptr and *why when it does not come.
    static std::unique_ptr<RemoteScanvetta> Start(const std::wstring& program, std::string* why,
                                                  DWORD timeoutMs = 30000);
    // Closes the dialog (as Escape would) and waits for the program; ends it by force if it hangs.
    ~RemoteScanvetta();
    RemoteScanvetta(const RemoteScanvetta&) = delete;
    RemoteScanvetta& operator=(const RemoteScanvetta&) = delete;

    HWND Dialog() const noexcept { return dialog_; }
    DWORD ProcessId() const noexcept { return processId_; }

    // BM_CLICK on a main dialog item; returns once its handler has run. False when the program
    // did not answer within timeoutMs.
    bool Click(int id, DWORD timeoutMs = 30000);
    // The same for the button with this text anywhere below the main dialog (the pages' buttons,
    // of which several pages share IDs): its BN_CLICKED to its own dialog.
    bool ClickButton(const std::wstring& text, DWORD timeoutMs = 30000);
    std::wstring Text(int id) const;
    std::wstring Report() const;
    bool Checked(int id) const;

    // Waits until the report holds fragment.
    bool WaitForReport(const std::wstring& fragment, DWORD timeoutMs);
    // "Open": the chooser opens, the name goes into its field, OK; true once the Open line is in
    // the report.
    bool Open(const std::wstring& deviceName, DWORD timeoutMs = 30000);
    // "Save to File": the save dialog opens, path goes into its name field, OK; true once the
    // dialog has gone, the main dialog answers again and the file is there.
    bool SaveReport(const std::wstring& path, DWORD timeoutMs = 30000);

    // Closes the dialog and returns the program's exit code once it has ended.
    std::optional<DWORD> Close(DWORD timeoutMs = 30000);

private:
    RemoteScanvetta() = default;
    // A top-level window of the program, enabled or not, with this caption (any caption when
    // empty) other than except; null while there is none.
    HWND FindTopLevel(const std::wstring& caption, HWND except = nullptr) const;
    HWND WaitForTopLevel(const std::wstring& caption, DWORD timeoutMs, HWND except = nullptr);
    // Waits 20 ms or until the program ends; false when it has ended.
    bool Pause() const;

    platform::win::UniqueKernelHandle process_;
    DWORD processId_ = 0;
    HWND dialog_ = nullptr;  // the program's window: not ours to destroy
};

// The main dialog's caption, by which it is found.
inline constexpr const wchar_t* kMainDialogCaption = L"Scanvetta - v1.0.0.0";

}  // namespace tool::remote
