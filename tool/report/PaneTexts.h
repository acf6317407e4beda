// The texts of the main dialog's three status panes, from values just read from the control.
#pragma once

#include <string>

namespace tool {

// "Idle, Claimed, Enabled"; a State outside 1 to 4 leaves only ", Unclaimed, Disabled" and the like.
std::wstring StatePaneText(long state, bool claimed, bool enabled);
// "Data Event Enabled : True" / "... : False"
std::wstring DataEventPaneText(bool enabled);
// "Data Count: 3"
std::wstring DataCountPaneText(long count);

}  // namespace tool
