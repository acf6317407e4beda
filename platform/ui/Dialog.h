// Dialog: a dialog window made from a dialog template resource, modal (DoModal) or modeless
// (Create, for pages inside another dialog), whose messages are dispatched through tables:
//
//   OnCommand(id, code, handler)   WM_COMMAND from item id with notification code (BN_CLICKED...)
//   OnNotify(id, code, handler)    WM_NOTIFY from item id with code (TCN_SELCHANGE...); the
//                                  handler's LRESULT becomes the message result
//   OnMessage(message, handler)    any other message; several handlers of one message run in the
//                                  order they were added; a handler returning a value marks the
//                                  message handled with that result (the last value wins),
//                                  nullopt leaves it to the default dialog handling
//
// Handlers are registered by a derived class (its constructor, or OnInitDialog) and may be
// added at any time. OnInitDialog runs for WM_INITDIALOG; its result is WM_INITDIALOG's (TRUE:
// let the system set the focus). IDOK and IDCANCEL without a handler of their own end a modal
// dialog with that result and do nothing in a modeless one.
//
// The failure rule: every handler (and OnInitDialog) runs under RunGuarded. A COM-level failure
// (platform::com::ComError) or any other std::exception escaping a handler is shown in a message
// box (ShowMessageBox, caption FailureCaption(), owner this dialog) and the rest of that handler
// is skipped; the dialog goes on and the next message is handled normally.
//
// Threads: a dialog belongs to the thread that created its window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// Runs body; a platform::com::ComError or std::exception thrown by it is shown in a message box
// owned by owner (text: the error's description, or what()), and nothing else of body runs. Use it
// for code that runs outside the dialog's tables, such as the control's event handlers. Returns
// true when body ran to its end.
bool RunGuarded(HWND owner, const std::wstring& caption, const std::function<void()>& body);

class Dialog {
public:
    using CommandHandler = std::function<void()>;
    using NotifyHandler = std::function<LRESULT(NMHDR& header)>;
    using MessageHandler = std::function<std::optional<LRESULT>(WPARAM wParam, LPARAM lParam)>;

    // module holds the template (GetModuleHandleW(nullptr) for the program's own resources).
    Dialog(HINSTANCE module, UINT templateId) noexcept : module_(module), templateId_(templateId) {}
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog modally; EndDialog's result, or -1 when the window could not be created.
    INT_PTR DoModal(HWND owner);
    // Creates the dialog modeless as a child (or owned window) of parent; false when it could not.
    bool Create(HWND parent);
    // Ends a modal dialog with result.
    void EndDialog(INT_PTR result);

    HWND Handle() const noexcept { return window_; }
    HWND Item(int id) const noexcept { return ::GetDlgItem(window_, id); }
    UINT TemplateId() const noexcept { return templateId_; }

    void OnCommand(int id, WORD code, CommandHandler handler);
    void OnNotify(int id, UINT code, NotifyHandler handler);
    void OnMessage(UINT message, MessageHandler handler);

    // The caption of failure message boxes; "Error" unless set.
    void SetFailureCaption(std::wstring caption) { failureCaption_ = std::move(caption); }
    const std::wstring& FailureCaption() const noexcept { return failureCaption_; }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Route(UINT message, WPARAM wParam, LPARAM lParam);
    bool DispatchCommand(WPARAM wParam);
    bool DispatchNotify(NMHDR& header, LRESULT& result);
    bool DispatchOther(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    struct CommandEntry {
        int id;
        WORD code;
        CommandHandler handler;
    };
    struct NotifyEntry {
        int id;
        UINT code;
        NotifyHandler handler;
    };
    struct MessageEntry {
        UINT message;
        MessageHandler handler;
    };

    HINSTANCE module_;
    UINT templateId_;
    bool initialised_ = false;  // the window got WM_INITDIALOG (the dialog's thread only)
    HWND window_ = nullptr;  // not owned: the dialog manager destroys it (EndDialog, parent)
    bool modal_ = false;
    std::wstring failureCaption_ = L"Error";
    std::vector<CommandEntry> commands_;
    std::vector<NotifyEntry> notifications_;
    std::vector<MessageEntry> messages_;
};

}  // namespace platform::ui
