#include "platform/text/TextConversion.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(TextConversionTest, Utf16BecomesUtf8AndALoneSurrogateTheReplacementCharacter) {
    EXPECT_EQ(Utf8(u"\\\\?\\hid#vid_1a2b"), "\\\\?\\hid#vid_1a2b");
    EXPECT_EQ(Utf8(u"\u00e9\u20ac\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8(std::u16string(1, char16_t{0xD800}) + u"a"), "\xEF\xBF\xBD" "a");
#ifdef _WIN32
    EXPECT_EQ(WideFromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), L"\u00e9\u20ac\U0001F600");
    EXPECT_EQ(WideFromUtf8(Utf8(L"Scanner \u00e9")), L"Scanner \u00e9");
    EXPECT_EQ(WideFromUtf8(""), L"");
#endif
}

// Bytes above 127 stay what they are (a signed char must not turn into U+FFxx), and only plain
// ASCII survives narrowing.
TEST(TextConversionTest, Latin1WidensByteByByteAndAsciiNarrowsTheRestToQuestionMarks) {
    EXPECT_EQ(WidenLatin1<char16_t>("M\xE9" "x\xFF"), u"M\u00e9x\u00ff");
    EXPECT_EQ(WidenLatin1<wchar_t>(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(NarrowAscii(std::u16string_view(u"hid#vid_1a2b\u00e9\U0001F600")), "hid#vid_1a2b???");
    EXPECT_EQ(NarrowAscii(std::wstring(L"--vid")), "--vid");
}

}  // namespace
}  // namespace platform::text
