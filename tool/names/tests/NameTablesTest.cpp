/*
 * Checks the two lookup functions from both sides: picked values with their exact text, and a
 * sweep over the service object's symbology table. The parameterized cases pin known names and the
 * differing fallbacks for unknown values. The sweep ties the name table to the types that can
 * really be reported, so the two cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include "opos/OposConstants.h"
#include "scan_data/SymbologyCodeTable.h"
#include "tool/names/NameTables.h"

namespace {

struct Case {
    long value;
    const wchar_t* text;
};

class ResultCodeNames : public ::testing::TestWithParam<Case> {};
TEST_P(ResultCodeNames, NamesOrNumber) { EXPECT_EQ(ResultCodeToText(GetParam().value), GetParam().text); }
// 116 and 2005 are the interesting misses: the first falls in a gap between rows, the second lies
// beyond the last row. -5 shows that the sign is kept.
INSTANTIATE_TEST_SUITE_P(Table, ResultCodeNames,
                         ::testing::Values(Case{0, L"OPOS_SUCCESS"}, Case{2, L"OPOS_S_IDLE"},
                                           Case{115, L"OPOS_E_DEPRECATED"}, Case{116, L"116"},
                                           Case{281, L"OPOS_EFIRMWARE_BAD_FILE"}, Case{307, L"OPOS_OR_BADVERSION"},
                                           Case{450, L"OPOS_ORS_SPECIFIC"}, Case{2004, L"OPOS_PS_OFF_OFFLINE"},
                                           Case{2005, L"2005"}, Case{-5, L"-5"}));

class ScanDataTypeNames : public ::testing::TestWithParam<Case> {};
TEST_P(ScanDataTypeNames, NamesOrUnknown) { EXPECT_EQ(ScanDataTypeToText(GetParam().value), GetParam().text); }
// 123 falls in the gap between 122 and 131, while 0 and -1 lie below the first row.
INSTANTIATE_TEST_SUITE_P(Table, ScanDataTypeNames,
                         ::testing::Values(Case{103, L"SCAN_SDT_EAN8 & SCAN_SDT_JAN8"}, Case{107, L"SCAN_SDT_Codabar"},
                                           Case{134, L"SCAN_SDT_GS1DATABAR_TYPE2"}, Case{211, L"SCAN_SDT_Code16k"},
                                           Case{312, L"SCAN_SDT_PostNet"}, Case{501, L"SCAN_SDT_OTHER"},
                                           Case{123, L"SCAN_SDT_UNKNOWN"}, Case{0, L"SCAN_SDT_UNKNOWN"},
                                           Case{-1, L"SCAN_SDT_UNKNOWN"}));

// Every symbology the service object can report has a name, except "000" (unknown): the types
// come from the service object's own code table, so a type added there without a name fails.
TEST(ScanDataTypeNames, EveryReportableTypeIsNamed) {
    const SymbologyCodeTable::Map& codes = SymbologyCodeTable::Instance().Entries();
    // With an empty table the loop would pass without checking anything, and a single entry could
    // be the unknown one that is skipped.
    ASSERT_GT(codes.size(), 1u);
    for (const auto& [code, type] : codes) {
        if (type == SCAN_SDT_UNKNOWN) continue;
        EXPECT_NE(ScanDataTypeToText(type), L"SCAN_SDT_UNKNOWN") << "code " << code << ", type " << type;
    }
}

}  // namespace
