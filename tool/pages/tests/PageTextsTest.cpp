/*
 * Pins the exact report texts for health checks and statistics calls, with no dialog or scanner
 * involved, since both functions depend on their arguments alone.
 */
#include <gtest/gtest.h>

#include "tool/pages/PageTexts.h"

namespace {

struct HealthCase {
    int index;
    const wchar_t* entry;  // null: no entry
};
class CheckHealthEntries : public ::testing::TestWithParam<HealthCase> {};
TEST_P(CheckHealthEntries, ByIndex) {
    const auto entry = tool::CheckHealthEntry(GetParam().index);
    if (GetParam().entry) {
        // This has to be the fatal form: reading an empty optional on the next line would be
        // undefined behaviour.
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, GetParam().entry);
    } else {
        EXPECT_FALSE(entry);
    }
}
// The three valid indexes are joined by the nearest invalid one on each side, -1 and 3, where no
// entry may come back.
INSTANTIATE_TEST_SUITE_P(Levels, CheckHealthEntries,
                         ::testing::Values(HealthCase{0, L"Scanner: Set Check Health : OPOS_CH_INTERNAL"},
                                           HealthCase{1, L"Scanner: Set Check Health : OPOS_CH_EXTERNAL"},
                                           HealthCase{2, L"Scanner: Set Check Health : OPOS_CH_INTERACTIVE"},
                                           HealthCase{-1, nullptr}, HealthCase{3, nullptr}));

struct StatisticsCase {
    tool::StatisticsAction action;
    long returned;
    const wchar_t* entry;
};
class StatisticsEntries : public ::testing::TestWithParam<StatisticsCase> {};
TEST_P(StatisticsEntries, DecidedByTheReturnedValue) {
    EXPECT_EQ(tool::StatisticsEntry(GetParam().action, GetParam().returned), GetParam().entry);
}
using A = tool::StatisticsAction;
// Each action appears once with 0 and once with a nonzero value. The failures include positive
// codes, 106 and 111, as well as -1, so a check for negative or for positive values alone would
// not pass.
INSTANTIATE_TEST_SUITE_P(Actions, StatisticsEntries,
                         ::testing::Values(StatisticsCase{A::kRetrieve, 0, L"Scanner: Retrieve Statistics : Success"},
                                           StatisticsCase{A::kRetrieve, 106, L"Scanner: Retrieve Statistics : Error"},
                                           StatisticsCase{A::kReset, 0, L"Scanner: Reset Statistics : Success"},
                                           StatisticsCase{A::kReset, -1, L"Scanner: Reset Statistics : Error"},
                                           StatisticsCase{A::kUpdate, 0, L"Scanner: Update Statistics : Success"},
                                           StatisticsCase{A::kUpdate, 111, L"Scanner: Update Statistics : Error"}));

}  // namespace
