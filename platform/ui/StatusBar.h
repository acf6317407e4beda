// A status bar (msctls_statusbar32) at the bottom of a dialog, with N panes that share its width
// equally and follow the dialog's size: Create registers a WM_SIZE handler on the owning Dialog
// that lays the bar out again.
//
// The bar's window is a child of the dialog and goes with it; StatusBar does not own it.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class StatusBar {
public:
    // Creates the bar (WS_CHILD | WS_VISIBLE | CCS_BOTTOM) with id and paneCount panes inside
    // owner's window, and lays it out. False when the window could not be created.
    bool Create(Dialog& owner, int id, int paneCount);

    // Moves the bar to the bottom of the parent's client area and divides it into equal panes.
    void Layout();

    void SetText(int pane, std::wstring_view text);  // and repaints
    std::wstring Text(int pane) const;
    // The right edge of every pane (SB_GETPARTS; the last is -1: to the bar's end).
    std::vector<int> PaneRightEdges() const;

    HWND Handle() const noexcept { return bar_; }
    int PaneCount() const noexcept { return paneCount_; }

private:
    HWND bar_ = nullptr;
    int paneCount_ = 0;
};

}  // namespace platform::ui
