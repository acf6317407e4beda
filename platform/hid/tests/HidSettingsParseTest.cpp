/*
 * Checks how setting text becomes a 16-bit ID or a backend, with std::nullopt as the answer for
 * text that can't be used. The hex cases come from one table that feeds a parameterized test, so a
 * new case is one more row, while the backend cases are written out one by one.
 */
#include "platform/hid/HidSettings.h"

#include <gtest/gtest.h>

namespace platform::hid {
namespace {

struct HexIdCase {
    const char* text;
    // "0" expects an engaged optional holding 0x0000, which is a different answer from the
    // std::nullopt expected for "".
    std::optional<uint16_t> expected;
};

class ParseHexIdTest : public ::testing::TestWithParam<HexIdCase> {};

TEST_P(ParseHexIdTest, ReadsSixteenBitHexOrRefuses) {
    // The text is streamed because gtest has no printer for HexIdCase and would show a failing
    // case as raw bytes.
    EXPECT_EQ(ParseHexId(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHexIdTest,
    ::testing::Values(HexIdCase{"1A2B", 0x1A2B}, HexIdCase{"1a2b", 0x1A2B}, HexIdCase{"0x1a2b", 0x1A2B},
                      HexIdCase{"0X00ff", 0x00FF}, HexIdCase{" 1 ", 0x0001}, HexIdCase{"ffff", 0xFFFF},
                      HexIdCase{"0", 0x0000},
                      // refused: empty, too long, not hex, prefix only, sign, inner blank
                      HexIdCase{"", std::nullopt}, HexIdCase{"10000", std::nullopt},
                      HexIdCase{"12g4", std::nullopt}, HexIdCase{"0x", std::nullopt},
                      HexIdCase{"-1", std::nullopt}, HexIdCase{"1 2", std::nullopt},
                      HexIdCase{"0x0x12", std::nullopt}));

TEST(ParseBackendTest, NamesInAnyCaseAndNothingElse) {
    EXPECT_EQ(ParseBackend("system"), HidBackend::System);
    EXPECT_EQ(ParseBackend(" Virtual\t"), HidBackend::Virtual);
    EXPECT_EQ(ParseBackend("VIRTUAL"), HidBackend::Virtual);
    EXPECT_EQ(ParseBackend(""), std::nullopt);
    EXPECT_EQ(ParseBackend("virt"), std::nullopt);
    // A known name with a character after it is refused, so matching only the beginning would not
    // pass.
    EXPECT_EQ(ParseBackend("virtual1"), std::nullopt);
    EXPECT_STREQ(BackendName(HidBackend::Virtual), "virtual");
    EXPECT_STREQ(BackendName(HidBackend::System), "system");
}

// A default with a hexadecimal letter keeps every path comparison honest about letter case.
TEST(HidSettingsTest, DefaultIdsCarryAHexLetter) {
    EXPECT_EQ(kDefaultVendorId, 0x1A2B);
    EXPECT_EQ(kDefaultProductId, 0x0001);
}

}  // namespace
}  // namespace platform::hid
