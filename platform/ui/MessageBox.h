// The message box every part of a program shows through, replaceable for a scope so that tests
// see what would have been shown (and answer it) instead of a person.
//
// Owned by the user-interface thread: install hooks and show boxes on that thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace platform::ui {

// What MessageBoxW takes and returns (IDOK, IDCANCEL, ...).
using MessageBoxFunction =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

// Shows a box through the current hook, or MessageBoxW when none is installed.
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

// Replaces the message box while it lives; hooks nest (the previous one comes back).
class ScopedMessageBoxHook {
public:
    explicit ScopedMessageBoxHook(MessageBoxFunction hook);
    ~ScopedMessageBoxHook();
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

private:
    MessageBoxFunction previous_;
};

}  // namespace platform::ui
