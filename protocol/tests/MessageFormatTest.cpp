/*
 * Pins down the text format of MXMessage and its base OPOSMessage in both directions: which part
 * of a text Parse uses up and which fields it then holds, and which bytes the Add methods lead to.
 * Parse returns the characters used, counted from the start of the text, or 0 when it could take
 * nothing, so a caller can cut off that many and parse the rest. Most parsing rules are rows of
 * one table; the single tests cover repeated calls, number reading and encoding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/MXMessage.h"

using Communication::OPOS::MXMessage;
using Communication::OPOS::OPOSMessage;

namespace {

struct ParseCase {
    const char* name;
    std::string text;
    size_t consumed;
    std::vector<std::pair<std::string, std::string>> fields;  // expected values after Parse
};

// GoogleTest finds this overload through the type's namespace and prints the case name on failure.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }

class MXParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MXParse, ConsumesAndReadsFields) {
    const ParseCase& c = GetParam();
    MXMessage m;
    EXPECT_EQ(m.Parse(c.text), c.consumed);
    // Only the listed fields are checked, so a case with an empty list tests the returned count
    // alone.
    for (const auto& [key, value] : c.fields) {
        EXPECT_TRUE(m.HasField(key)) << key;
        EXPECT_EQ(m.GetField(key), value) << key;
    }
}

// 57 characters: 4 for the opening envelope tag, 16 for MType, 14 for DLen, 18 for DMain and 5 for
// the closing tag.
const std::string kData = "<MX><MType>2</MType><DLen>3</DLen><DMain>abc</DMain></MX>";

// An envelope of n elements <E1>1</E1> ... <En>n</En>.
std::string ManyElements(size_t n) {
    // For n = 2 the result is <MX><E1>1</E1><E2>2</E2></MX>; the keys differ so that the duplicate
    // rule doesn't end the scan early.
    std::string inner;
    for (size_t i = 1; i <= n; ++i) {
        const std::string key = "E" + std::to_string(i);
        inner += "<" + key + ">" + std::to_string(i) + "</" + key + ">";
    }
    return "<MX>" + inner + "</MX>";
}

// A repeated key ends the scan of the elements, yet the whole envelope, 25 characters, counts as
// used and the first value stays. A value is looked up from the first matching open tag, even
// inside another element, so DLen reads 9 and not 5. The NUL case passes its length, 26, because a
// string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, MXParse,
    ::testing::Values(
        ParseCase{"data_message", kData, 57, {{"MType", "2"}, {"DLen", "3"}, {"DMain", "abc"}}},
        ParseCase{"junk_in_front_is_counted", "xyz<MX><MType>0</MType></MX>", 28, {{"MType", "0"}}},
        ParseCase{"first_of_two_envelopes", kData + "<MX><MType>0</MType></MX>", 57, {{"DMain", "abc"}}},
        ParseCase{"no_envelope_end_yet", "<MX><MType>2</MType>", 0, {}},
        ParseCase{"element_cut_short", "<MX><MType>2</MTy", 0, {}},
        ParseCase{"empty_envelope", "<MX></MX>", 0, {}},
        ParseCase{"no_element_at_all", "hello", 0, {}},
        ParseCase{"empty_text", "", 0, {}},
        ParseCase{"duplicate_key_stops_inner_scan", "<MX><A>1</A><A>2</A></MX>", 25, {{"A", "1"}}},
        ParseCase{"value_keeps_angle_brackets", "<MX><DMain>a<b>c</DMain></MX>", 29, {{"DMain", "a<b>c"}}},
        ParseCase{"value_from_first_open_tag", "<MX><DMain><DLen>9</DLen></DMain><DLen>5</DLen></MX>", 52,
                  {{"DLen", "9"}}},
        ParseCase{"unclosed_bracket_in_front_blocks", "<a<MX><MType>0</MType></MX>", 0, {}},
        ParseCase{"text_ends_at_nul", std::string("<MX><MType>0</MType>\0</MX>", 26), 0, {}},
        ParseCase{"inner_junk_only", "<MX>junk</MX>", 0, {}},
        ParseCase{"most_elements_allowed", ManyElements(OPOSMessage::kMaxElements),
                  ManyElements(OPOSMessage::kMaxElements).size(), {{"E32", "32"}}},
        ParseCase{"one_element_too_many_is_malformed", ManyElements(OPOSMessage::kMaxElements + 1), 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MXMessageParse, SecondEnvelopeIsLeftForTheNextCall) {
    const std::string two = kData + "<MX><MType>0</MType><MVer>1.0</MVer></MX>";
    MXMessage first;
    const size_t used = first.Parse(two);
    ASSERT_EQ(used, 57u);
    // A fresh object is needed: first already holds MType, and a key that is present stops the
    // scan, as KeyAlreadyPresentStopsAtThatKey shows.
    MXMessage second;
    EXPECT_EQ(second.Parse(two.substr(used)), two.size() - used);
    EXPECT_EQ(second.GetField("MVer"), "1.0");
}

TEST(MXMessageParse, ParseKeysRecordsKeysWithEmptyValues) {
    MXMessage m;
    EXPECT_EQ(m.ParseKeys(kData), 57u);
    EXPECT_TRUE(m.HasField("DMain"));
    EXPECT_EQ(m.GetField("DMain"), "");
    // An empty value reads as -1, the same as a missing key, although HasField is true for it.
    EXPECT_EQ(m.GetIntField("DLen"), -1);
}

TEST(MXMessageParse, KeyAlreadyPresentStopsAtThatKey) {
    MXMessage m;
    ASSERT_GT(m.Parse("<MX><MType>0</MType></MX>"), 0u);
    // Nothing could be added before the clash, so the result is 0, unlike a duplicate that follows
    // an accepted element.
    EXPECT_EQ(m.Parse("<MX><MType>2</MType></MX>"), 0u);
    EXPECT_EQ(m.GetIntField("MType"), 0);
}

TEST(OPOSMessageFields, IntegerReadingFollowsAtoiAndAbsentIsMinusOne) {
    MXMessage m;
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42x" gives 42, while abc gives 0 and not -1. D is larger than 2147483647, the top of the
    // range.
    ASSERT_GT(m.Parse("<MX><Err></Err><A> 42x</A><B>-7</B><C>abc</C><D>99999999999</D></MX>"), 0u);
    EXPECT_TRUE(m.HasField("Err"));
    EXPECT_EQ(m.GetField("Err"), "");
    EXPECT_EQ(m.GetIntField("Err"), -1);
    EXPECT_EQ(m.GetIntField("A"), 42);
    EXPECT_EQ(m.GetIntField("B"), -7);
    EXPECT_EQ(m.GetIntField("C"), 0);
    EXPECT_EQ(m.GetIntField("D"), INT32_MAX);  // saturates instead of wrapping
    EXPECT_EQ(m.GetIntField("Missing"), -1);
    EXPECT_FALSE(m.HasField("Missing"));
    EXPECT_EQ(m.GetField("Missing"), "");
}

TEST(OPOSMessageFields, AddRefusesADuplicateKeyAndKeepsOrder) {
    MXMessage m;
    EXPECT_TRUE(m.AddIntField("MType", 6));
    EXPECT_TRUE(m.AddIntField("Exec", 0));
    // The first value wins: the text below still has MType 6, and still in first place.
    EXPECT_FALSE(m.AddField("MType", "9"));
    EXPECT_TRUE(m.AddField("Param1", "1"));
    EXPECT_EQ(m.ToString(), "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>");
}

TEST(OPOSMessageEncoding, VersionRequestIsByteExactWithTerminator) {
    MXMessage m;
    m.AddIntField("MType", 0);
    const auto text = m.ToCString();
    // 4 + 16 + 5 characters; strlen gives this only if a terminator follows the last tag.
    EXPECT_EQ(std::strlen(text.get()), 25u);
    EXPECT_STREQ(text.get(), "<MX><MType>0</MType></MX>");
}

TEST(OPOSMessageEncoding, PlainMessageHasNoEnvelopeAndRoundTrips) {
    OPOSMessage plain;
    // Values are written as they are, without escaping, so angle brackets inside them appear
    // unchanged in the text.
    plain.AddField("DMain", "a<b>c");
    plain.AddIntField("DLen", -1);
    EXPECT_EQ(plain.ToString(), "<DMain>a<b>c</DMain><DLen>-1</DLen>");
    EXPECT_EQ(OPOSMessage::OpenTag("MX"), "<MX>");
    EXPECT_EQ(OPOSMessage::CloseTag("MX"), "</MX>");

    MXMessage out;
    out.AddIntField("MType", 2);
    out.AddField("DMain", std::string(1000, 'x'));
    MXMessage in;
    // The long value makes a text of 1040 characters: 40 for tags and MType's value, 1000 for the
    // x's.
    EXPECT_EQ(in.Parse(out.ToString()), out.ToString().size());
    EXPECT_EQ(in.GetField("DMain"), std::string(1000, 'x'));
}

}  // namespace
