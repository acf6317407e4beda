// Pages in a tab control: modeless child dialogs of the tab control, one per tab, one shown at a
// time. The pages' windows belong to the tab control; TabPages keeps the order and the showing.
//
// Selecting a tab by program (TCM_SETCURSEL) sends no TCN_SELCHANGE, so Select() shows the page
// itself; for the user's clicks the owning dialog registers OnNotify(tabId, TCN_SELCHANGE) and
// calls ShowSelected().
#pragma once

#include "platform/ui/Dialog.h"

#include <string_view>
#include <vector>

namespace platform::ui {

class TabPages {
public:
    void Attach(HWND tab) noexcept { tab_ = tab; }
    HWND Tab() const noexcept { return tab_; }

    // Inserts a tab label at index (labels only; pages are added with AddPage).
    bool InsertTab(int index, std::wstring_view label);
    // Creates page as a hidden child of the tab control and appends it: the n-th page added belongs
    // to tab n. False when the page could not be created.
    bool AddPage(Dialog& page);

    // The tab control's client rectangle (its own coordinates).
    RECT ClientRect() const;
    // Moves every page to area (tab control coordinates).
    void PlacePages(const RECT& area);

    // Hides every page, then shows page index (SW_SHOWNORMAL); an index without a page shows none.
    void ShowPage(int index);
    // Shows the page of the tab control's current selection.
    void ShowSelected() { ShowPage(Selected()); }
    // TCM_SETCURSEL, then shows that page.
    void Select(int index);
    int Selected() const;

    size_t PageCount() const noexcept { return pages_.size(); }
    Dialog& Page(size_t index) const { return *pages_.at(index); }

private:
    HWND tab_ = nullptr;
    std::vector<Dialog*> pages_;  // not owned: the owning dialog keeps the page objects
};

}  // namespace platform::ui
