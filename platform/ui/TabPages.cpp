/*
 * Fills a tab control with labels and child dialogs and shows one page at a time. The control
 * keeps the labels and pages_ the dialogs, matched by index alone, so both are added in the same
 * order, after Attach has set tab_.
 */
#include "platform/ui/TabPages.h"

#include <string>

namespace platform::ui {

bool TabPages::InsertTab(int index, std::wstring_view label) {
    // TCITEMW wants a writable, null-terminated buffer, which a string_view does not promise.
    std::wstring text(label);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    return ::SendMessageW(tab_, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) >= 0;
}

bool TabPages::AddPage(Dialog& page) {
    if (!tab_ || !page.Create(tab_)) return false;
    ::ShowWindow(page.Handle(), SW_HIDE);
    pages_.push_back(&page);
    return true;
}

RECT TabPages::ClientRect() const {
    RECT area{};
    ::GetClientRect(tab_, &area);
    return area;
}

void TabPages::PlacePages(const RECT& area) {
    for (Dialog* page : pages_) {
        ::MoveWindow(page->Handle(), area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    }
}

void TabPages::ShowPage(int index) {
    for (Dialog* page : pages_) ::ShowWindow(page->Handle(), SW_HIDE);
    if (index >= 0 && static_cast<size_t>(index) < pages_.size()) ::ShowWindow(pages_[index]->Handle(), SW_SHOWNORMAL);
}

void TabPages::Select(int index) {
    ::SendMessageW(tab_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The page follows the selection the control reports, not the index asked for.
    ShowPage(Selected());
}

int TabPages::Selected() const { return static_cast<int>(::SendMessageW(tab_, TCM_GETCURSEL, 0, 0)); }

}  // namespace platform::ui
