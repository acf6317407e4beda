// Masking keeps everything of the stream but the label characters, whatever the cuts between
// reports, and masks every label character by its class.
#include "device/wire/LabelMasker.h"

#include "platform/diag/ProcessLog.h"
#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace device::wire {
namespace {

std::string Data(const std::string& main, int lengthError = 0) {
    return "<MX><MType>2</MType><DLen>" + std::to_string(static_cast<int>(main.size()) + lengthError) +
           "</DLen><DMain>" + main + "</DMain></MX>";
}

std::string MaskInReports(const std::string& stream, size_t reportSize) {
    LabelMasker masker;
    std::string out;
    for (size_t at = 0; at < stream.size(); at += reportSize) {
        std::string report = stream.substr(at, reportSize);
        masker.Mask(report.data(), report.size());
        out += report;
    }
    return out;
}

TEST(LabelMaskerTest, LabelsBecomeTheirClassesWhileCodesFramingAndOtherMessagesStay) {
    struct Case {
        const char* name;
        std::string stream;
        std::string expected;
        bool cutAnywhere = true;  // no prefix of a closing tag in the label, which a cut would hold back
    };
    const std::string answer = "<MX><MType>3</MType><Err>0</Err><PropSet>02SN-42</PropSet></MX>";
    const std::vector<Case> cases = {
        {"EAN-13", Data("1044006381146221"), Data("1040000000000000")},
        {"letters, blanks, punctuation and 8-bit bytes", Data("110Ab c-9\xC3\xA9"), Data("110XX*X*0**")},
        {"control bytes of GS1 data stay", Data("204(01)1\x1D" "2"), Data("204*00*0\x1D" "0")},
        {"a '<' that begins no tag is label", Data("108a<b</x</DMaix"), Data("108X*X**X**XXXXX"), false},
        {"a length that does not match is kept", Data("110ABC", 1), Data("110XXX", 1)},
        {"an answer and garbage around a scan stay", answer + "\x01<junk" + Data("110KEY") + answer,
         answer + "\x01<junk" + Data("110XXX") + answer},
        {"a message broken off ends at the next envelope", "<MX><MType>2</MType><DLen>9</DLen><DMain>101SECR" +
         Data("101OPEN"), "<MX><MType>2</MType><DLen>9</DLen><DMain>101XXXX" + Data("101XXXX")},
        {"a value shorter than its code", Data("1"), Data("1")},
        // An envelope start inside a label that opens no message is label: masked to its end.
        {"an envelope start inside a label", Data("104JOHN<MX>DOE 1970-01-01"), Data("104XXXX*XX*XXX*0000*00*00"),
         false},
        {"an envelope start and a tag inside a label", Data("104A<MX><B>C<MX><MTyp"),
         Data("104X*XX**X*X*XX**XXXX"), false},
        {"a message broken off right after a start inside it", "<MX><MType>2</MType><DMain>101AB<MX>" +
         Data("101CD"), "<MX><MType>2</MType><DMain>101XX*XX*" + Data("101XX"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskInReports(c.stream, c.stream.size()), c.expected) << c.name;
        // However the reports cut the stream, the result is the same: no label contains a prefix
        // of a closing tag at a cut, so nothing is held back at a report's end.
        for (size_t size = 1; c.cutAnywhere && size < c.stream.size(); ++size) {
            ASSERT_EQ(MaskInReports(c.stream, size), c.expected) << c.name << ", reports of " << size;
        }
    }
}

TEST(LabelMaskerTest, APossibleTagAtTheEndOfAReportIsWrittenAsItIsAndTheRestMaskedOnceKnown) {
    LabelMasker masker;
    std::string first = "<MX><MType>2</MType><DLen>9</DLen><DMain>110AB</D";
    std::string second = "XY</DMain></MX>";
    masker.Mask(first.data(), first.size());
    masker.Mask(second.data(), second.size());
    EXPECT_EQ(first, "<MX><MType>2</MType><DLen>9</DLen><DMain>110XX</D");
    EXPECT_EQ(second, "XX</DMain></MX>");
    EXPECT_EQ(MaskedLabel("Ab1-\x1D"), "XX0*\x1D");
}

TEST(LabelMaskerTest, LogLinesShowALabelMaskedWithItsCodeUnlessTheLogShowsLabelsInClear) {
    using platform::diag::WireMode;
    const std::string label = "104JOHN<MX>DOE 1970-01-01";
    EXPECT_EQ(LabelForLog(label), "104XXXX*XX*XXX*0000*00*00") << "no log";
    EXPECT_EQ(LabelForLog("99"), "99");
    struct Case {
        platform::diag::Level level;
        WireMode wire;
        std::string expected;
    };
    const Case cases[] = {
        {platform::diag::Level::Trace, WireMode::Off, "104XXXX*XX*XXX*0000*00*00"},
        {platform::diag::Level::Trace, WireMode::Masked, "104XXXX*XX*XXX*0000*00*00"},
        {platform::diag::Level::Error, WireMode::Unmasked, label},  // not recording the wire, still in clear
        {platform::diag::Level::Trace, WireMode::Unmasked, label},
    };
    for (const Case& c : cases) {
        auto files = std::make_shared<platform::diag::testing::FakeFiles>();
        auto log = platform::diag::AcquireProcessLog([&] {
            return std::make_unique<platform::diag::Logger>(
                c.level, std::make_unique<platform::diag::testing::FakeLogFile>(files), platform::diag::LoggerLimits{},
                "", c.wire);
        });
        EXPECT_EQ(LabelForLog(label), c.expected) << static_cast<int>(c.wire);
    }
}

}  // namespace
}  // namespace device::wire
