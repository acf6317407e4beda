/*
 * Checks the conversion of label bytes to UTF-16 text in the three modes, through the public
 * Convert only. One table-driven suite compares short inputs with literal results, and a second
 * compares long inputs with an independent model cut at the buffer's limit. The remaining tests
 * cover small, null, unterminated and already filled buffers, and unknown modes. Buffers are
 * prefilled with a sentinel where a stray write or a lost terminator has to show.
 */
#include "scan_data/InputDataConverter.h"

#include "opos/OposConstants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPropertySize = 8192;
constexpr char16_t kSentinel = 0xBEEF;

std::u16string Converted(uint32_t mode, const std::string& bytes, std::size_t size = kPropertySize) {
    std::vector<char16_t> buffer(size, kSentinel);
    // The formatted modes append to existing text, so the buffer must start as an empty string;
    // this needs a size of at least 1. The sentinels behind it would appear in the result if the
    // terminator were missing.
    buffer[0] = u'\0';
    InputDataConverter(mode).Convert(bytes, buffer.data(), buffer.size());
    return std::u16string(buffer.data());
}

struct ConversionCase {
    const char* name;
    uint32_t mode;
    std::string bytes;
    std::u16string expected;
};

class InputDataConverterCaseTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(InputDataConverterCaseTest, ConvertsBytesToExpectedCharacters) {
    EXPECT_EQ(Converted(GetParam().mode, GetParam().bytes), GetParam().expected);
}

// A zero byte inside a literal would end the std::string built from it, so zero bytes are joined
// in as a string of length one.
const std::string kZero(1, '\0');

// The nibble cases show that the halves are not hexadecimal digits: 0xA0 gives 0x30 + 10, which is
// ':', and then '0'. So 12 A0 00 0B becomes "12", ":0", "00" and "0;".
INSTANTIATE_TEST_SUITE_P(
    ByteValues, InputDataConverterCaseTest,
    testing::Values(
        ConversionCase{"NoneKeepsDigits", OPOS_BC_NONE, "4006381333931", u"4006381333931"},
        ConversionCase{"NoneWidensHighBytesWithoutCodePage", OPOS_BC_NONE, "\x80\xA9\xFF",
                       u"\u0080\u00A9\u00FF"},
        ConversionCase{"NoneStopsAtZeroByte", OPOS_BC_NONE, "AB" + kZero + "CD", u"AB"},
        ConversionCase{"NoneLeadingZeroByteGivesEmpty", OPOS_BC_NONE, kZero + "AB", u""},
        ConversionCase{"NoneEmpty", OPOS_BC_NONE, "", u""},
        ConversionCase{"Nibble3F", OPOS_BC_NIBBLE, "\x3F", u"\x33\x3F"},
        ConversionCase{"NibbleFF", OPOS_BC_NIBBLE, "\xFF", u"\x3F\x3F"},
        ConversionCase{"NibbleZeroByteIsConverted", OPOS_BC_NIBBLE, kZero, u"00"},
        ConversionCase{"NibbleHighHalfFirst", OPOS_BC_NIBBLE, "\x12\xA0" + kZero + "\x0B",
                       u"12:000\x30\x3B"},
        ConversionCase{"NibbleEmpty", OPOS_BC_NIBBLE, "", u""},
        ConversionCase{"Decimal3F", OPOS_BC_DECIMAL, "\x3F", u"063"},
        ConversionCase{"DecimalFF", OPOS_BC_DECIMAL, "\xFF", u"255"},
        ConversionCase{"Decimal80IsUnsigned", OPOS_BC_DECIMAL, "\x80", u"128"},
        ConversionCase{"DecimalZeroByteIsConverted", OPOS_BC_DECIMAL, kZero, u"000"},
        ConversionCase{"DecimalSeveralBytes", OPOS_BC_DECIMAL, "A\x09" + kZero + "d",
                       u"065009000100"},
        ConversionCase{"DecimalEmpty", OPOS_BC_DECIMAL, "", u""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// A straightforward model of the formatted modes, to check long conversions against.
std::u16string Formatted(uint32_t mode, const std::string& bytes) {
    std::u16string text;
    for (const char byte : bytes) {
        // Goes through unsigned char because char may be signed: 0xFF would otherwise widen to
        // 4294967295 instead of 255.
        const unsigned value = static_cast<unsigned char>(byte);
        char unit[8];
        if (mode == OPOS_BC_NIBBLE) {
            std::snprintf(unit, sizeof unit, "%c%c", 0x30 + (value >> 4), 0x30 + (value & 15));
        } else {
            std::snprintf(unit, sizeof unit, "%03u", value);
        }
        // Stopping at the zero is right for a zero byte too, since its unit holds '0' characters,
        // not zeros.
        for (const char* c = unit; *c != '\0'; ++c) {
            text.push_back(static_cast<unsigned char>(*c));
        }
    }
    return text;
}

std::string VariedBytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        // 37 is odd, so 256 consecutive indexes give 256 different values, starting 11, 48, 85.
        // The cut-off cases use far more bytes than that.
        bytes[i] = static_cast<char>((i * 37 + 11) % 256);  // every value, zero included
    }
    return bytes;
}

// expectedLength counts characters without the terminator.
struct CutOffCase {
    const char* name;
    uint32_t mode;
    std::size_t byteCount;
    std::size_t expectedLength;
};

class InputDataConverterCutOffTest : public testing::TestWithParam<CutOffCase> {};

// The property buffer holds 8191 characters: the text is the whole conversion cut there.
TEST_P(InputDataConverterCutOffTest, CutsAtBufferSizeLessOne) {
    const auto& param = GetParam();
    // OPOS_BC_NONE stops at the first zero byte, which VariedBytes contains, so that mode gets a
    // repeated nonzero byte to reach the buffer's limit.
    const std::string bytes = param.mode == OPOS_BC_NONE ? std::string(param.byteCount, '\xA5')
                                                         : VariedBytes(param.byteCount);
    const std::u16string text = Converted(param.mode, bytes);
    // Stops here on a wrong length, before the long texts are compared.
    ASSERT_EQ(text.size(), param.expectedLength);
    if (param.mode == OPOS_BC_NONE) {
        EXPECT_EQ(text, std::u16string(param.expectedLength, u'\u00A5'));
    } else {
        EXPECT_EQ(text, Formatted(param.mode, bytes).substr(0, param.expectedLength));
    }
}

// The limits fall inside a unit. 4095 nibble pairs fill 8190 of the 8191 characters, so byte 4096
// adds only its high half; 2730 decimal triples also fill 8190, so byte 2731 adds only its first
// digit.
INSTANTIATE_TEST_SUITE_P(
    PropertyBuffer, InputDataConverterCutOffTest,
    testing::Values(CutOffCase{"NoneJustFits", OPOS_BC_NONE, 8191, 8191},
                    CutOffCase{"NoneOneOver", OPOS_BC_NONE, 8192, 8191},
                    CutOffCase{"NoneFarOver", OPOS_BC_NONE, 20000, 8191},
                    CutOffCase{"NibbleWholeBytesFit", OPOS_BC_NIBBLE, 4095, 8190},
                    CutOffCase{"NibbleHighHalfOfNextByte", OPOS_BC_NIBBLE, 4096, 8191},
                    CutOffCase{"Nibble5000Bytes", OPOS_BC_NIBBLE, 5000, 8191},
                    CutOffCase{"DecimalWholeBytesFit", OPOS_BC_DECIMAL, 2730, 8190},
                    CutOffCase{"DecimalFirstDigitOfNextByte", OPOS_BC_DECIMAL, 2731, 8191},
                    CutOffCase{"DecimalFarOver", OPOS_BC_DECIMAL, 5000, 8191}),
    [](const testing::TestParamInfo<CutOffCase>& info) { return info.param.name; });

class InputDataConverterModeTest : public testing::TestWithParam<uint32_t> {};

// Small buffers: the text is cut, terminated, and nothing past destinationSize is touched.
TEST_P(InputDataConverterModeTest, NeverWritesPastDestinationSize) {
    const std::string bytes = "\x7F\x01\xFE\x80zz";
    const std::u16string full = Converted(GetParam(), bytes);
    // The six bytes give 6, 12 or 18 characters by mode. Size 1 leaves room for the terminator
    // alone; from size 7 the unformatted text fits whole, while the formatted ones are still cut
    // at size 9.
    for (std::size_t size = 1; size <= 9; ++size) {
        // The four extra cells belong to the buffer but not to the size passed, so an overrun
        // lands on a sentinel.
        std::vector<char16_t> buffer(size + 4, kSentinel);
        buffer[0] = u'\0';
        InputDataConverter(GetParam()).Convert(bytes, buffer.data(), size);
        EXPECT_EQ(std::u16string(buffer.data()), full.substr(0, size - 1)) << size;
        for (std::size_t i = size; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], kSentinel) << "size " << size << " index " << i;
        }
    }
}

TEST_P(InputDataConverterModeTest, NullOrZeroSizedDestinationIsLeftAlone) {
    char16_t buffer[2] = {u'Q', kSentinel};
    InputDataConverter(GetParam()).Convert("abc", buffer, 0);
    // With size 0 there is no room even for a terminator, so the first cell must keep its
    // character.
    EXPECT_EQ(buffer[0], u'Q');
    // Has no result to compare; the test passes this step by returning without touching the null
    // pointer.
    InputDataConverter(GetParam()).Convert("abc", nullptr, kPropertySize);
}

INSTANTIATE_TEST_SUITE_P(AllModes, InputDataConverterModeTest,
                         testing::Values(uint32_t{OPOS_BC_NONE}, uint32_t{OPOS_BC_NIBBLE},
                                         uint32_t{OPOS_BC_DECIMAL}));

TEST(InputDataConverterTest, FormattedModesAppendWhileNoneOverwrites) {
    char16_t buffer[16] = u"AB";
    // Byte 0x01 appends its halves '0' and '1' after "AB"; the decimal call then adds "002" after
    // those, and the last call starts again from the first cell.
    InputDataConverter(OPOS_BC_NIBBLE).Convert("\x01", buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"AB01");
    InputDataConverter(OPOS_BC_DECIMAL).Convert("\x02", buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"AB01002");
    InputDataConverter(OPOS_BC_NONE).Convert("xy", buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"xy");
}

// A destination that is not terminated counts as full: it is terminated in its last cell and
// nothing is read or written past it.
TEST(InputDataConverterTest, UnterminatedDestinationIsCutNotOverrun) {
    char16_t buffer[6] = {u'X', u'X', u'X', u'X', kSentinel, kSentinel};
    // Size 4 leaves three characters of text. None of those three cells is zero, so the text
    // counts as three long, the byte adds nothing and the fourth cell becomes the terminator.
    InputDataConverter(OPOS_BC_DECIMAL).Convert("\x01", buffer, 4);
    EXPECT_EQ(std::u16string(buffer), u"XXX");
    EXPECT_EQ(buffer[4], kSentinel);
}

TEST(InputDataConverterTest, UnknownModeWritesNothing) {
    // The last value is what a binaryConversion of -1 becomes when it is cast to uint32_t.
    for (const uint32_t mode : {3u, 4u, 0xFFFFFFFFu}) {
        char16_t buffer[8] = u"keep";
        InputDataConverter(mode).Convert("\x01\x02", buffer, 8);
        EXPECT_EQ(std::u16string(buffer), u"keep") << mode;
    }
}

}  // namespace
