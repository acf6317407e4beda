/*
 * Sends message boxes through one replaceable function, kept in a function-local static that is
 * empty until a ScopedMessageBoxHook fills it.
 */
#include "platform/ui/MessageBox.h"

#include <utility>

namespace platform::ui {

namespace {

// The user-interface thread's hook (see the header): no lock.
MessageBoxFunction& CurrentHook() {
    static MessageBoxFunction hook;
    return hook;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    const MessageBoxFunction& hook = CurrentHook();
    if (hook) return hook(owner, text, caption, type);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

// Puts the new hook in and keeps the old one, so nested scopes must end in reverse order.
ScopedMessageBoxHook::ScopedMessageBoxHook(MessageBoxFunction hook)
    : previous_(std::exchange(CurrentHook(), std::move(hook))) {}

ScopedMessageBoxHook::~ScopedMessageBoxHook() { CurrentHook() = std::move(previous_); }

}  // namespace platform::ui
