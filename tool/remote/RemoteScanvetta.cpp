/*
 * Starts the program, finds its main dialog and works its controls by messages sent across the
 * process boundary. Start fills the process handle, process ID and dialog handle that the other
 * methods use, so an object exists for callers only once the dialog was found. Buttons whose
 * handler returns promptly are sent their click; those that open a modal dialog are posted it, and
 * the new window is then looked for among the process's top-level windows. Close comes last: it
 * gives up the process handle after reading the exit code, and the destructor falls back on ending
 * the process.
 */
#include "tool/remote/RemoteScanvetta.h"

#include <vector>

#include "platform/win/StartProgram.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/resources/PageResources.h"

namespace tool::remote {

namespace {

// Asks for the length, then the text, each with a time limit. An empty result can mean an empty
// text or a window that did not answer.
std::wstring WindowText(HWND window, DWORD timeoutMs = 10000) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &length)) return {};
    // One more than the length, as WM_GETTEXT counts and writes the closing null. For "abc" the
    // buffer has 4 characters and copied is 3.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, timeoutMs, &copied))
        return {};
    // Cuts off the null, and also the rest if the text became shorter between the two messages.
    text.resize(copied);
    return text;
}

struct Search {
    DWORD processId;
    const std::wstring* caption;
    HWND except;
    HWND found;
};

// Returning TRUE goes on to the next window, FALSE ends the enumeration. Without a match found
// keeps the null it started with.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // Tested first, so that text is requested from no other process's windows.
    if (owner != search.processId || window == search.except || !::IsWindowVisible(window)) return TRUE;
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    // #32770 is the window class of Windows dialogs.
    if (std::wstring(className) != L"#32770") return TRUE;
    if (!search.caption->empty() && WindowText(window) != *search.caption) return TRUE;
    search.found = window;
    return FALSE;
}

struct ButtonSearch {
    const std::wstring* text;
    HWND found;
};

// EnumChildWindows descends into children of children, so buttons on the pages are reached too.
// The first match ends the search.
BOOL CALLBACK MatchButton(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<ButtonSearch*>(context);
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    if (std::wstring(className) == L"Button" && WindowText(window) == *search.text) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::unique_ptr<RemoteScanvetta> RemoteScanvetta::Start(const std::wstring& program, std::string* why,
                                                        DWORD timeoutMs) {
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<RemoteScanvetta> remote(new RemoteScanvetta);
    // The quotes keep a path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!platform::win::StartProgram(program.c_str(), commandLine, false, startup, info)) {
        if (why) *why = "cannot start Scanvetta.exe, error " + std::to_string(::GetLastError());
        return nullptr;
    }
    platform::win::UniqueKernelHandle thread(info.hThread);
    // Must be set before the wait below, because Pause watches this handle to notice the program's
    // end.
    remote->process_.reset(info.hProcess);
    remote->processId_ = info.dwProcessId;
    remote->dialog_ = remote->WaitForTopLevel(kMainDialogCaption, timeoutMs);
    // Returning here destroys remote, and its destructor takes care of the process already
    // started.
    if (!remote->dialog_) {
        if (why) *why = "Scanvetta's main dialog did not appear";
        return nullptr;
    }
    return remote;
}

RemoteScanvetta::~RemoteScanvetta() {
    // Empty when the program did not start or Close has already seen it end.
    if (!process_) return;
    if (!Close(10000)) ::TerminateProcess(process_.get(), 1);
}

// A timeout means the process is still running; any other answer of the wait counts as ended.
bool RemoteScanvetta::Pause() const { return ::WaitForSingleObject(process_.get(), 20) == WAIT_TIMEOUT; }

HWND RemoteScanvetta::FindTopLevel(const std::wstring& caption, HWND except) const {
    Search search{processId_, &caption, except, nullptr};
    ::EnumWindows(&MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND RemoteScanvetta::WaitForTopLevel(const std::wstring& caption, DWORD timeoutMs, HWND except) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // Looks before checking the time, so a timeout of 0 still gives one look.
        if (HWND window = FindTopLevel(caption, except)) return window;
        if (::GetTickCount64() >= deadline || !Pause()) return nullptr;
    }
}

bool RemoteScanvetta::Click(int id, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    // Waits for the handler, so a button that opens a modal dialog would hold this call until the
    // timeout.
    return ::SendMessageTimeoutW(::GetDlgItem(dialog_, id), BM_CLICK, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

bool RemoteScanvetta::ClickButton(const std::wstring& text, DWORD timeoutMs) {
    ButtonSearch search{&text, nullptr};
    ::EnumChildWindows(dialog_, &MatchButton, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    // The pages are hidden but one; BN_CLICKED is what a click on any of them sends.
    DWORD_PTR result = 0;
    const int id = ::GetDlgCtrlID(search.found);
    // Goes to the button's parent, the page, which tells its buttons apart by the ID in the low
    // word.
    return ::SendMessageTimeoutW(::GetParent(search.found), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(search.found), SMTO_NORMAL, timeoutMs, &result) != 0;
}

std::wstring RemoteScanvetta::Text(int id) const { return WindowText(::GetDlgItem(dialog_, id)); }

std::wstring RemoteScanvetta::Report() const { return Text(IDC_REPORT); }

bool RemoteScanvetta::Checked(int id) const {
    // Stays 0, which is BST_UNCHECKED, if the program does not answer.
    DWORD_PTR state = 0;
    ::SendMessageTimeoutW(::GetDlgItem(dialog_, id), BM_GETCHECK, 0, 0, SMTO_NORMAL, 10000, &state);
    return state == BST_CHECKED;
}

bool RemoteScanvetta::WaitForReport(const std::wstring& fragment, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // Searches the whole report, so a fragment that is already there is found at once.
        if (Report().find(fragment) != std::wstring::npos) return true;
        if (::GetTickCount64() >= deadline || !Pause()) return false;
    }
}

bool RemoteScanvetta::Open(const std::wstring& deviceName, DWORD timeoutMs) {
    // Posted: the chooser's modal loop runs inside the click's handler.
    ::PostMessageW(::GetDlgItem(dialog_, IDC_OPEN), BM_CLICK, 0, 0);
    HWND chooser = WaitForTopLevel(L"Open Service Object", timeoutMs);
    if (!chooser) return false;
    // Receives the field's own answer to WM_SETTEXT, separate from whether the message got
    // through.
    DWORD_PTR typed = FALSE;
    const bool sent = ::SendMessageTimeoutW(::GetDlgItem(chooser, IDC_SO_NAME), WM_SETTEXT, 0,
                                            reinterpret_cast<LPARAM>(deviceName.c_str()), SMTO_NORMAL, timeoutMs,
                                            &typed) != 0;
    // Not typed: the chooser is left to the tester instead of opening another name.
    if (!sent || typed != TRUE) return false;
    ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The fragment stops before the code's name, so a failed open counts as an answer as well.
    return WaitForReport(L"Scanner: Open , Result Code : ", timeoutMs);
}

bool RemoteScanvetta::SaveReport(const std::wstring& path, DWORD timeoutMs) {
    ::PostMessageW(::GetDlgItem(dialog_, IDC_SAVE_TO_FILE), BM_CLICK, 0, 0);
    // Found by being a dialog other than the main one, as the common dialog's caption is not
    // relied on.
    HWND save = WaitForTopLevel(L"", timeoutMs, dialog_);
    if (!save) return false;
    // The file name field of the common save dialog (its combo box, or the edit of older ones).
    constexpr int kFileNameCombo = 0x47c, kFileNameEdit = 0x480;
    HWND name = ::GetDlgItem(save, kFileNameCombo);
    if (!name) name = ::GetDlgItem(save, kFileNameEdit);
    if (!name) return false;
    DWORD_PTR typed = FALSE;
    if (!::SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, timeoutMs,
                               &typed) ||
        typed != TRUE)
        return false;
    ::PostMessageW(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // A new time limit: finding the dialog and waiting for it to go each get the full timeoutMs.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (::IsWindow(save)) {
        if (::GetTickCount64() >= deadline || !Pause()) return false;
    }
    // Answered once the save handler has returned; it either wrote the file or shows why not.
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result)) return false;
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<DWORD> RemoteScanvetta::Close(DWORD timeoutMs) {
    if (!process_) return std::nullopt;
    ::PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // On a timeout process_ is kept, so the destructor can still end the program.
    if (::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    // Comes after the exit code, which needs the handle. A second Close then returns nullopt at
    // once.
    process_.reset();
    return code;
}

}  // namespace tool::remote
