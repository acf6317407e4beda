/*
 * Builds each status pane's text from its arguments alone, keeping no state between calls.
 */
#include "tool/report/PaneTexts.h"

namespace tool {

std::wstring StatePaneText(long state, bool claimed, bool enabled) {
    static const wchar_t* const kStates[] = {L"Closed", L"Idle", L"Busy", L"Error"};
    // The range check guards the array index; states count from 1, so 2 reads kStates[1], "Idle".
    std::wstring text = state >= 1 && state <= 4 ? kStates[state - 1] : L"";
    text += claimed ? L", Claimed" : L", Unclaimed";
    text += enabled ? L", Enabled" : L", Disabled";
    return text;
}

std::wstring DataEventPaneText(bool enabled) {
    return enabled ? L"Data Event Enabled : True" : L"Data Event Enabled : False";
}

std::wstring DataCountPaneText(long count) { return L"Data Count: " + std::to_wstring(count); }

}  // namespace tool
