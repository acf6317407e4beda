/*
 * Checks the pane texts against literal strings, with a table of cases for the state pane and
 * direct calls for the other two.
 */
#include <gtest/gtest.h>

#include "tool/report/PaneTexts.h"

namespace tool {
namespace {

// One call's three arguments and the whole text it must return.
struct StateCase {
    long state;
    bool claimed;
    bool enabled;
    const wchar_t* text;
};

class StatePane : public ::testing::TestWithParam<StateCase> {};
TEST_P(StatePane, Text) {
    EXPECT_EQ(StatePaneText(GetParam().state, GetParam().claimed, GetParam().enabled), GetParam().text);
}
// States 1 to 4 cover each name; 0 and 5 sit just outside the range and -1 is negative, and for
// these the text must begin with the comma.
INSTANTIATE_TEST_SUITE_P(States, StatePane,
                         ::testing::Values(StateCase{1, false, false, L"Closed, Unclaimed, Disabled"},
                                           StateCase{2, true, true, L"Idle, Claimed, Enabled"},
                                           StateCase{3, true, false, L"Busy, Claimed, Disabled"},
                                           StateCase{4, false, true, L"Error, Unclaimed, Enabled"},
                                           StateCase{0, false, false, L", Unclaimed, Disabled"},
                                           StateCase{5, true, false, L", Claimed, Disabled"},
                                           StateCase{-1, false, true, L", Unclaimed, Enabled"}));

// The negative count shows that the number is printed as given, not clamped to zero.
TEST(OtherPanes, Texts) {
    EXPECT_EQ(DataEventPaneText(true), L"Data Event Enabled : True");
    EXPECT_EQ(DataEventPaneText(false), L"Data Event Enabled : False");
    EXPECT_EQ(DataCountPaneText(0), L"Data Count: 0");
    EXPECT_EQ(DataCountPaneText(-7), L"Data Count: -7");
}

}  // namespace
}  // namespace tool
