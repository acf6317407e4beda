/*
 * Checks the symbology code table against an independent list of number ranges, in both
 * directions: its entries must lie inside the ranges, and of all numbers from 0 to 999 just those
 * inside them may be found. Further tests tie some codes to their named constants and try keys
 * that are nearly codes. The tests share the one table instance, so a lookup that changed it could
 * disturb the others.
 */
#include "scan_data/SymbologyCodeTable.h"

#include "opos/OposConstants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The code ranges the scanner reports, each code standing for the number it spells.
struct CodeRange {
    int first;
    int last;
};
// Both ends are included, so the ranges hold 1 + 22 + 15 + 4 + 15 + 12 + 1 = 70 codes, the size
// expected below.
constexpr CodeRange kKnownRanges[] = {{0, 0},     {101, 122}, {131, 145}, {151, 154},
                                      {201, 215}, {301, 312}, {501, 501}};

bool InKnownRange(int number) {
    for (const auto& range : kKnownRanges) {
        if (number >= range.first && number <= range.last) {
            return true;
        }
    }
    return false;
}

// Zero padding matters for the low numbers: 0 becomes 000, which is a known code, while a bare 0
// is not.
std::string ThreeDigits(int number) {
    char code[8];
    std::snprintf(code, sizeof code, "%03d", number);
    return code;
}

TEST(SymbologyCodeTableTest, HoldsExactlySeventyCodesEachMappingToItsOwnNumber) {
    const auto& table = SymbologyCodeTable::Instance();
    EXPECT_EQ(table.Size(), 70u);
    for (const auto& [code, type] : table.Entries()) {
        EXPECT_EQ(code, ThreeDigits(type));
        EXPECT_TRUE(InKnownRange(type)) << code;
    }
}

// Every three-digit code, gaps included: present exactly when inside a known range.
TEST(SymbologyCodeTableTest, EveryThreeDigitCodeIsFoundOnlyInsideTheKnownRanges) {
    const auto& table = SymbologyCodeTable::Instance();
    for (int number = 0; number <= 999; ++number) {
        const auto found = table.Find(ThreeDigits(number));
        if (InKnownRange(number)) {
            ASSERT_TRUE(found.has_value()) << number;
            EXPECT_EQ(*found, number);
        } else {
            EXPECT_FALSE(found.has_value()) << number;
        }
    }
}

TEST(SymbologyCodeTableTest, NamedTypesHaveTheirPublishedCodes) {
    const auto& table = SymbologyCodeTable::Instance();
    EXPECT_EQ(table.Find("134"), SCAN_SDT_GS1DATABAR_TYPE2);
    EXPECT_EQ(table.Find("215"), SCAN_SDT_HANXIN);
    EXPECT_EQ(table.Find("312"), SCAN_SDT_PostNet);
    EXPECT_EQ(table.Find("501"), SCAN_SDT_OTHER);
    EXPECT_EQ(table.Find("000"), SCAN_SDT_UNKNOWN);
    EXPECT_EQ(table.Find("103"), SCAN_SDT_EAN8);
}

class SymbologyCodeTableMissTest : public testing::TestWithParam<std::string> {};

TEST_P(SymbologyCodeTableMissTest, IsReportedAndNotInserted) {
    const auto& table = SymbologyCodeTable::Instance();
    EXPECT_FALSE(table.Find(GetParam()).has_value());
    // A lookup that inserts missing keys, as operator[] of std::map does, would raise the size
    // here.
    EXPECT_EQ(table.Size(), 70u);
}

// Whole keys only, byte for byte: no prefix, padding, sign or embedded-zero matches.
INSTANTIATE_TEST_SUITE_P(NotWholeCodes, SymbologyCodeTableMissTest,
                         testing::Values(std::string(), "1", "10", "1010", " 101", "101 ", "+01",
                                         "-01", "1O1", "00", "0", std::string("10\0", 3),
                                         std::string("\0" "00", 3), "\xff\xff\xff"));

}  // namespace
