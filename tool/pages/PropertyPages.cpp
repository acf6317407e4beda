/*
 * Builds the five pages, puts them under their tabs and resets the two that hold user input.
 */
#include "tool/pages/PropertyPages.h"

#include <string_view>

namespace tool {

PropertyPages::PropertyPages(opos_client::COposScanner& scanner, TestReport& report)
    : health_(scanner, report),
      state_(scanner, report),
      capabilities_(scanner, report),
      information_(scanner, report),
      statistics_(scanner, report) {}

bool PropertyPages::Create(HWND tab) {
    struct Tab {
        std::wstring_view label;
        platform::ui::Dialog& page;
    };
    // The position here is the index that Select and Page take, so callers using numbers depend on
    // this order.
    const Tab order[] = {{L"Device Health", health_},
                         {L"Device State", state_},
                         {L"Device Capabilities", capabilities_},
                         {L"Device Information", information_},
                         {L"Statistics", statistics_}};
    tabs_.Attach(tab);
    for (int index = 0; index < 5; ++index)
        if (!tabs_.InsertTab(index, order[index].label)) return false;
    // A failure returns at once and leaves the tabs inserted so far in place.
    for (const Tab& entry : order)
        if (!tabs_.AddPage(entry.page)) return false;

    // Inside the frame, below one row of labels (pixels, tab control coordinates).
    const RECT client = tabs_.ClientRect();
    // A client area of 510 by 122 at (0, 0) gives the page rectangle (1, 21, 507, 120).
    const LONG x = client.left + 1, y = client.top + 21;
    tabs_.PlacePages(RECT{x, y, x + (client.right - 4), y + (client.bottom - 23)});
    tabs_.Select(0);
    return true;
}

void PropertyPages::ResetAfterClose() {
    health_.ResetLevel();
    statistics_.ClearBuffer();
}

}  // namespace tool
