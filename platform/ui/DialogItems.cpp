/*
 * Wraps the window messages for dialog items in typed functions that find the item anew by its ID
 * on each call. Texts are read in two steps, first the length and then the characters, into a
 * buffer with room for the terminator. Failures come back as an empty string or as the control's
 * own negative code, not as exceptions.
 */
#include "platform/ui/DialogItems.h"

#include <vector>

namespace platform::ui {

// The third state of a three-state box, BST_INDETERMINATE, reads as not checked.
bool IsChecked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void SetChecked(HWND dialog, int id, bool checked) {
    ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

std::wstring ItemText(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    if (!item) return std::wstring();
    const int length = ::GetWindowTextLengthW(item);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(item, buffer.data(), length + 1);
    // The reported length may be larger than the text, so the string is cut to the count really
    // copied.
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

void SetItemText(HWND dialog, int id, std::wstring_view text) {
    ::SetDlgItemTextW(dialog, id, std::wstring(text).c_str());
}

void EnableItem(HWND dialog, int id, bool enabled) { ::EnableWindow(::GetDlgItem(dialog, id), enabled ? TRUE : FALSE); }

// An ID that the dialog does not have reads as disabled.
bool IsItemEnabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

int AddComboItem(HWND dialog, int id, std::wstring_view text, LPARAM data) {
    const std::wstring item(text);
    const LRESULT index = ::SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // Covers CB_ERR (-1) and CB_ERRSPACE (-2) alike; the caller sees CB_ERR for both.
    if (index < 0) return CB_ERR;
    ::SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    // In a sorted box this is the place where the text landed, and a later insertion may shift it.
    // The data stays with its item.
    return static_cast<int>(index);
}

int ComboSelection(HWND dialog, int id) {
    return static_cast<int>(::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

// An index of -1 clears the selection.
void SetComboSelection(HWND dialog, int id, int index) {
    ::SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

LPARAM ComboItemData(HWND dialog, int id, int index) {
    return static_cast<LPARAM>(::SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int ComboCount(HWND dialog, int id) { return static_cast<int>(::SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0)); }

std::wstring ComboItemText(HWND dialog, int id, int index) {
    const LRESULT length = ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index outside the list, such as the -1 of an empty selection, gives CB_ERR and so an
    // empty text.
    if (length < 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                                 reinterpret_cast<LPARAM>(buffer.data()));
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

}  // namespace platform::ui
