/*
 * Connects a window made from a dialog template to a C++ object and turns its messages into calls
 * of registered handlers. Procedure finds the object through the window's DWLP_USER slot, which
 * WM_INITDIALOG fills, and passes the message to Route, which picks the table to search. The
 * Dispatch methods copy the matching handlers first and then run each under RunGuarded, so that a
 * std::exception or ComError ends one handler and not the message loop. The slot and window_ are
 * valid from WM_INITDIALOG until WM_NCDESTROY.
 */
#include "platform/ui/Dialog.h"

#include "platform/com/ComError.h"
#include "platform/diag/Log.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/MessageBox.h"

#include <exception>

namespace platform::ui {

namespace {

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
        case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
        case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON: case WM_INITDIALOG:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The ComError clause stands first so that such a failure is shown with its own Text(). The box is
// modal and runs its own message loop, so other handlers of the dialog may run before this returns
// false.
bool RunGuarded(HWND owner, const std::wstring& caption, const std::function<void()>& body) {
    std::wstring text;
    try {
        body();
        return true;
    } catch (const platform::com::ComError& failure) {
        text = failure.Text();
    } catch (const std::exception& failure) {
        text = platform::text::WidenLatin1(failure.what());
    }
    platform::diag::Error("ui", "a handler ended early: %s", platform::diag::Utf8(text).c_str());
    ShowMessageBox(owner, text, caption, MB_OK | MB_ICONERROR);
    return false;
}

// The handler tables are still alive in this body, so the messages that DestroyWindow sends while
// it runs can still be routed.
Dialog::~Dialog() {
    // A modeless dialog still open goes with its object; a modal one has ended before DoModal
    // returned, and a page's window has gone with its parent.
    if (window_ && !modal_) ::DestroyWindow(window_);
}

INT_PTR Dialog::DoModal(HWND owner) {
    modal_ = true;
    // Cleared for each run, so that an object shown a second time does not keep the mark of its
    // first window.
    initialised_ = false;
    const INT_PTR result = ::DialogBoxParamW(module_, MAKEINTRESOURCEW(templateId_), owner, &Dialog::Procedure,
                                             reinterpret_cast<LPARAM>(this));
    // -1 is also what a dialog that ended itself may return; a dialog that never came up has a
    // reason, which the caller's -1 does not carry.
    if (result == -1 && !initialised_)
        platform::diag::Error("ui", "dialog %u could not be made (error %lu)", templateId_, ::GetLastError());
    return result;
}

// The mode is set before the window is made, because WM_INITDIALOG and its handlers run inside the
// creating call and Route reads modal_.
bool Dialog::Create(HWND parent) {
    modal_ = false;
    if (::CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId_), parent, &Dialog::Procedure,
                             reinterpret_cast<LPARAM>(this)) != nullptr)
        return true;
    platform::diag::Error("ui", "dialog %u could not be made (error %lu)", templateId_, ::GetLastError());
    return false;
}

// The system only marks the dialog as ended here; the window goes once control is back in the
// modal loop. The rest of the calling handler, and further handlers of the same message, therefore
// still run with a valid window_.
void Dialog::EndDialog(INT_PTR result) {
    if (window_) ::EndDialog(window_, result);
}

// Adds to the table and replaces nothing: two entries with the same id and code both run, in the
// order they were added.
void Dialog::OnCommand(int id, WORD code, CommandHandler handler) {
    commands_.push_back(CommandEntry{id, code, std::move(handler)});
}

void Dialog::OnNotify(int id, UINT code, NotifyHandler handler) {
    notifications_.push_back(NotifyEntry{id, code, std::move(handler)});
}

void Dialog::OnMessage(UINT message, MessageHandler handler) {
    messages_.push_back(MessageEntry{message, std::move(handler)});
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<Dialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Set before routing, so that OnInitDialog can already use Handle() and Item().
        dialog->window_ = window;
        dialog->initialised_ = true;
    } else {
        dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!dialog) return FALSE;  // messages before WM_INITDIALOG (WM_SETFONT...)
    const INT_PTR result = dialog->Route(message, wParam, lParam);
    // The last message a window gets. The link is cut only after routing, so handlers of this
    // message still see the window, and the destructor then finds nothing left to destroy.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->window_ = nullptr;
    }
    return result;
}

INT_PTR Dialog::Route(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        BOOL focus = TRUE;
        // If OnInitDialog throws, focus stays TRUE and the dialog still comes up. Handlers that it
        // registers for WM_INITDIALOG run just below, but their results are dropped.
        RunGuarded(window_, failureCaption_, [&] { focus = OnInitDialog(); });
        LRESULT ignored = 0;
        DispatchOther(message, wParam, lParam, ignored);
        return focus;
    }
    if (message == WM_COMMAND) {
        if (DispatchCommand(wParam)) return TRUE;
        const int id = LOWORD(wParam);
        // Enter and Escape arrive here too: the dialog manager sends them as IDOK and IDCANCEL
        // with a high word of 0, which equals BN_CLICKED.
        if (HIWORD(wParam) == BN_CLICKED && (id == IDOK || id == IDCANCEL)) {
            if (modal_) EndDialog(id);
            return TRUE;
        }
    }
    // A notification without a matching entry falls through to the OnMessage handlers, as an
    // unmatched command does.
    if (message == WM_NOTIFY && lParam) {
        LRESULT result = 0;
        if (DispatchNotify(*reinterpret_cast<NMHDR*>(lParam), result)) {
            ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
    LRESULT result = 0;
    if (!DispatchOther(message, wParam, lParam, result)) return FALSE;
    // For other messages the return value only says whether the message was handled, and the real
    // result travels through DWLP_MSGRESULT.
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
    return TRUE;
}

bool Dialog::DispatchCommand(WPARAM wParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // Copies: a handler may add entries (or end the dialog) while it runs.
    std::vector<CommandHandler> matching;
    for (const CommandEntry& entry : commands_) {
        if (entry.id == id && entry.code == code) matching.push_back(entry.handler);
    }
    for (const CommandHandler& handler : matching) RunGuarded(window_, failureCaption_, handler);
    // A handler that failed still counts as a match, so an OK handler that throws keeps a modal
    // dialog open instead of letting Route end it.
    return !matching.empty();
}

bool Dialog::DispatchNotify(NMHDR& header, LRESULT& result) {
    std::vector<NotifyHandler> matching;
    for (const NotifyEntry& entry : notifications_) {
        if (entry.id == static_cast<int>(header.idFrom) && entry.code == header.code) matching.push_back(entry.handler);
    }
    for (const NotifyHandler& handler : matching) {
        // A handler that throws leaves result as it was: 0, or the value of the handler before it.
        RunGuarded(window_, failureCaption_, [&] { result = handler(header); });
    }
    return !matching.empty();
}

bool Dialog::DispatchOther(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    std::vector<MessageHandler> matching;
    for (const MessageEntry& entry : messages_) {
        if (entry.message == message) matching.push_back(entry.handler);
    }
    bool handled = false;
    for (const MessageHandler& handler : matching) {
        RunGuarded(window_, failureCaption_, [&] {
            // Only a returned value marks the message handled. After nullopt or an exception, an
            // earlier handler's result stands.
            if (std::optional<LRESULT> value = handler(wParam, lParam)) {
                result = *value;
                handled = true;
            }
        });
    }
    return handled;
}

}  // namespace platform::ui
