/*
 * Pins down the text helpers one by one with literal inputs, without a device or a queue. The
 * cases concentrate on the edges: empty text, a missing or repeated separator, the limits of the
 * 32-bit range and bytes that XML cannot hold.
 */
#include "service_object/statistics/StatisticsText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using StatisticsText::EscapeXml;
using StatisticsText::NameOf;
using StatisticsText::Split;
using StatisticsText::ToCount;
using StatisticsText::ValueOf;

// Copies the views into strings so that whole lists can be compared and printed on failure.
std::vector<std::string> SplitToStrings(std::string_view text) {
    std::vector<std::string> parts;
    for (auto part : Split(text)) parts.emplace_back(part);
    return parts;
}

TEST(StatisticsTextTest, SplitKeepsEmptyAndUntrimmedParts) {
    EXPECT_EQ(SplitToStrings(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitToStrings("a"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitToStrings("a,"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitToStrings(",a, b"), (std::vector<std::string>{"", "a", " b"}));
}

TEST(StatisticsTextTest, NameAndValueSplitAtTheFirstEquals) {
    // Later equals signs belong to the value, so nothing after the first one is lost.
    EXPECT_EQ(NameOf("GoodScanCount=3=4"), "GoodScanCount");
    EXPECT_EQ(ValueOf("GoodScanCount=3=4"), "3=4");
    EXPECT_EQ(NameOf("GoodScanCount"), "GoodScanCount");
    EXPECT_EQ(ValueOf("GoodScanCount"), "");
    EXPECT_EQ(ValueOf("GoodScanCount="), "");
}

struct CountCase {
    const char* text;
    int32_t expected;
};

class ToCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(ToCountTest, FollowsTheAtoiRule) {
    EXPECT_EQ(ToCount(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// Digits stop at the first other character, so "5,GoodScanCount=9" is 5. The minimum is written as
// -2147483647 - 1 because the literal 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Texts, ToCountTest,
                         testing::Values(CountCase{"12", 12}, CountCase{"  \t+7", 7}, CountCase{"-3", -3},
                                         CountCase{"", 0}, CountCase{"abc", 0}, CountCase{"-", 0},
                                         CountCase{"5,GoodScanCount=9", 5}, CountCase{"0009x", 9},
                                         CountCase{"2147483647", 2147483647},
                                         CountCase{"2147483648", 2147483647},
                                         CountCase{"99999999999999999999999", 2147483647},
                                         CountCase{"-2147483648", -2147483647 - 1},
                                         CountCase{"-99999999999", -2147483647 - 1}));

TEST(StatisticsTextTest, EscapeXmlReplacesTheFiveSpecialCharactersAndControlCharacters) {
    // The last two bytes are a UTF-8 letter; both lie above 0x7F and must pass unchanged even
    // where char is signed.
    EXPECT_EQ(EscapeXml("MX-200 v1.0 \xC3\xA9"), "MX-200 v1.0 \xC3\xA9");
    EXPECT_EQ(EscapeXml(std::string("S\0N\x01\t\r\n\x1F\x7F-1", 11)), "S?N??????" "-1");
    EXPECT_EQ(EscapeXml("A&B <x> \"q\" 'a'"), "A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos;");
    // Escaping is not idempotent: text that is already escaped gets its ampersand escaped again.
    EXPECT_EQ(EscapeXml("&amp;"), "&amp;amp;");
    EXPECT_EQ(EscapeXml(""), "");
}

}  // namespace
