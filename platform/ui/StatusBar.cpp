/*
 * Puts a status bar at the bottom of a dialog and keeps its panes equally wide. Create hooks into
 * the owner's WM_SIZE, so each size change leads to Layout, which lets the bar place itself before
 * dividing its new width. Pane texts and edges are read back from the control.
 */
#include "platform/ui/StatusBar.h"

#include <commctrl.h>

namespace platform::ui {

bool StatusBar::Create(Dialog& owner, int id, int paneCount) {
    HWND parent = owner.Handle();
    bar_ = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!bar_) return false;
    // At least one pane, because Layout divides by this count and writes to the last edge.
    paneCount_ = paneCount < 1 ? 1 : paneCount;
    // The handler keeps this pointer in the owner's table, so the object must stay in place while
    // the owner can still get WM_SIZE.
    owner.OnMessage(WM_SIZE, [this](WPARAM, LPARAM) -> std::optional<LRESULT> {
        Layout();
        return std::nullopt;  // the dialog's own handling goes on
    });
    Layout();
    return true;
}

void StatusBar::Layout() {
    if (!bar_) return;
    // The bar places itself at the bottom of its parent when told of a size change.
    ::SendMessageW(bar_, WM_SIZE, 0, 0);
    RECT area{};
    ::GetClientRect(bar_, &area);
    const int width = area.right - area.left;
    std::vector<int> edges(static_cast<size_t>(paneCount_));
    // With a width of 100 and three panes the edges are 33, 66 and 100; the last then becomes -1,
    // which means up to the bar's right end.
    for (int i = 0; i < paneCount_; ++i) edges[i] = width * (i + 1) / paneCount_;
    edges.back() = -1;
    ::SendMessageW(bar_, SB_SETPARTS, static_cast<WPARAM>(paneCount_), reinterpret_cast<LPARAM>(edges.data()));
}

void StatusBar::SetText(int pane, std::wstring_view text) {
    const std::wstring copy(text);
    ::SendMessageW(bar_, SB_SETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(copy.c_str()));
    ::InvalidateRect(bar_, nullptr, TRUE);
}

std::wstring StatusBar::Text(int pane) const {
    // The low word is the text's length, the high word its drawing style.
    const LRESULT info = ::SendMessageW(bar_, SB_GETTEXTLENGTHW, static_cast<WPARAM>(pane), 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(LOWORD(info)) + 1, L'\0');
    ::SendMessageW(bar_, SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(buffer.data()));
    return std::wstring(buffer.data());
}

std::vector<int> StatusBar::PaneRightEdges() const {
    // With a count of 0 the control only reports how many panes it has.
    const int count = static_cast<int>(::SendMessageW(bar_, SB_GETPARTS, 0, 0));
    std::vector<int> edges(static_cast<size_t>(count > 0 ? count : 0));
    if (!edges.empty()) {
        ::SendMessageW(bar_, SB_GETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges.data()));
    }
    return edges;
}

}  // namespace platform::ui
