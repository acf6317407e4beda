/*
 * Pins down the exact text of a log line and the reading of the level setting. FormatLine gets
 * hand-made stamps, so the expected lines do not depend on the clock or the running thread.
 * ParseLevel and LevelFromNumber answer nullopt for what is no level, which leaves the choice of a
 * fallback to their caller.
 */
#include "platform/diag/LevelSetting.h"
#include "platform/diag/LogLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::diag {
namespace {

TEST(LogLineTest, CarriesTimeWithMillisecondsThreadLevelAndSubsystem) {
    Stamp stamp;
    // One-digit values show the zero padding: month 3 becomes 03 and millisecond 7 becomes 007.
    stamp.year = 2026, stamp.month = 3, stamp.day = 7;
    stamp.hour = 9, stamp.minute = 5, stamp.second = 4, stamp.millisecond = 7;
    stamp.thread = 4242;
    // INFO is padded to the five characters of ERROR and TRACE, so the subsystems line up.
    EXPECT_EQ(FormatLine(stamp, Level::Info, "claim", "claimed"),
              "2026-03-07 09:05:04.007 [4242] INFO  claim: claimed\r\n");
    EXPECT_EQ(FormatLine(stamp, Level::Error, "monitor", ""), "2026-03-07 09:05:04.007 [4242] ERROR monitor: \r\n");
}

TEST(LogLineTest, ControlCharactersCannotForgeALine) {
    const std::string line = FormatLine(Stamp{}, Level::Trace, "reader", "a\r\n2026-01-01 fake\x01\tb");
    // Each control character becomes one question mark, so CR LF gives two; the tab is kept.
    EXPECT_EQ(line.substr(line.find("reader: ")), "reader: a??2026-01-01 fake?\tb\r\n");
}

TEST(LogLineTest, OverlongTextIsCutAndMarked) {
    const std::string line = FormatLine(Stamp{}, Level::Trace, "reader", std::string(kMaxText + 100, 'x'));
    // The colons inside the time are followed by digits, so the first colon with a space ends the
    // subsystem.
    const std::string text = line.substr(line.find(": ") + 2);
    // The mark comes on top of kMaxText, so a cut text is six characters longer than the limit.
    EXPECT_EQ(text, std::string(kMaxText, 'x') + " [cut]\r\n");
}

struct LevelCase {
    const char* text;
    std::optional<Level> level;
};

class ParseLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ParseLevelTest, OneDigitUpToThree) { EXPECT_EQ(ParseLevel(GetParam().text), GetParam().level) << GetParam().text; }

// Spaces around the digit are accepted, but 03 is refused although its value would be in range.
INSTANTIATE_TEST_SUITE_P(Texts, ParseLevelTest,
                         ::testing::Values(LevelCase{"0", Level::Off}, LevelCase{"1", Level::Error},
                                           LevelCase{" 2 ", Level::Info}, LevelCase{"3", Level::Trace},
                                           LevelCase{"4", std::nullopt}, LevelCase{"", std::nullopt},
                                           LevelCase{"03", std::nullopt}, LevelCase{"-1", std::nullopt},
                                           LevelCase{"trace", std::nullopt}));

TEST(LevelFromNumberTest, NumbersPastTraceAreNoLevel) {
    EXPECT_EQ(LevelFromNumber(3), Level::Trace);
    EXPECT_EQ(LevelFromNumber(4), std::nullopt);
    // A large number must not wrap into a valid level when it is narrowed.
    EXPECT_EQ(LevelFromNumber(0xFFFFFFFFul), std::nullopt);
}

}  // namespace
}  // namespace platform::diag
