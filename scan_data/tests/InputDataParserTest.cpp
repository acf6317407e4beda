/*
 * Runs the parser on single texts and checks the split into a three-character code, which gives
 * the type, and the remaining bytes, which become the data unchanged. A text without a known code
 * at its very start gives no record at all. A last test covers the plain base record, which
 * carries no type.
 */
#include "scan_data/InputDataParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
    const char* name;
    std::string text;
    // When false, Parse must return nullptr and the two fields below are not looked at.
    bool makesRecord;
    int32_t type;
    std::string data;
};

class InputDataParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(InputDataParserTest, SplitsCodeFromLabel) {
    const auto& param = GetParam();
    const auto record = InputDataParser(param.text).Parse();
    if (!param.makesRecord) {
        EXPECT_EQ(record, nullptr);
        return;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKind(), InputData::kBarcodeKind);
    EXPECT_EQ(record->GetData(), param.data);
    const auto* barcode = dynamic_cast<const BarcodeData*>(record.get());
    ASSERT_NE(barcode, nullptr);
    EXPECT_EQ(barcode->GetType(), param.type);
}

// Texts with zero bytes are built with an explicit length, since a plain literal would end at the
// first zero. So 312, zero, a, zero keeps a three-byte label, while a zero inside the code makes
// it unknown.
INSTANTIATE_TEST_SUITE_P(
    Texts, InputDataParserTest,
    testing::Values(
        ParseCase{"Ean13", "1014006381333931", true, 101, "4006381333931"},
        ParseCase{"UnknownCodeIsValid", "000abc", true, 0, "abc"},
        ParseCase{"CodeOnlyGivesEmptyData", "201", true, 201, ""},
        ParseCase{"OtherWithBinaryBytes", "501\x01\xFF\x80", true, 501, "\x01\xFF\x80"},
        ParseCase{"ZeroBytesInLabelAreKept", std::string("312\0a\0", 6), true, 312,
                  std::string("\0a\0", 3)},
        ParseCase{"DigitsAfterCodeAreLabel", "1011", true, 101, "1"},
        ParseCase{"GapCode", "123456", false, 0, ""},
        ParseCase{"LastGapCode", "999", false, 0, ""},
        ParseCase{"LeadingZeroCode", "0011", false, 0, ""},
        ParseCase{"TwoCharacters", "10", false, 0, ""},
        ParseCase{"Empty", "", false, 0, ""},
        ParseCase{"LeadingSpace", " 101", false, 0, ""},
        ParseCase{"ZeroInsideCode", std::string("10\0" "1", 4), false, 0, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(InputDataTest, PlainRecordHasItsOwnKindAndCopiesItsBytes) {
    std::string bytes = "abc";
    const InputData record(bytes);
    // Changing the source after construction shows that the record does not refer to the caller's
    // string.
    bytes[0] = 'X';
    EXPECT_EQ(record.GetKind(), InputData::kPlainKind);
    EXPECT_EQ(record.GetKind(), -1);
    EXPECT_EQ(record.GetData(), "abc");
    EXPECT_EQ(BarcodeData("x", 104).GetKind(), 0);
}

}  // namespace
