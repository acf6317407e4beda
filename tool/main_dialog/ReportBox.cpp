/*
 * Puts text at the start of an edit control by collapsing the selection to position 0 and
 * replacing that empty selection, so the older text moves down.
 */
#include "tool/main_dialog/ReportBox.h"

#include <string>

namespace tool {

void ReportBox::Attach(HWND edit) {
    edit_ = edit;
    ::SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
}

void ReportBox::InsertAtTop(std::wstring_view text) {
    if (!edit_) return;
    const std::wstring terminated(text);  // EM_REPLACESEL takes a zero-terminated string
    ::SendMessageW(edit_, EM_SETSEL, 0, 0);
    ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(terminated.c_str()));
}

}  // namespace tool
