/*
 * Checks how the virtual scanner turns text into values: first the command lines it obeys while
 * running, then the arguments it is started with. Both parsers return a variant that holds either
 * the filled structure or a string with the reason for refusing. Good commands go through
 * Accepted, which unwraps the structure and reports the reason if there was one; bad ones run as
 * parameters of a suite or from a table, and there the string is what is wanted. The tests share
 * no state, so their order does not matter.
 */
#include "virtual_scanner/ScannerCommand.h"
#include "virtual_scanner/ScannerOptions.h"

#include <gtest/gtest.h>

namespace virtual_scanner {
namespace {

using Kind = ScannerCommand::Kind;

// ADD_FAILURE records the failure without leaving the function, which has to return a value. The
// caller then goes on with a default command, so its own expectations may fail too; the reason
// printed here is the one to read.
ScannerCommand Accepted(const std::string& line) {
    auto parsed = ParseScannerCommand(line);
    if (auto* why = std::get_if<std::string>(&parsed)) ADD_FAILURE() << line << ": " << *why;
    return std::holds_alternative<ScannerCommand>(parsed) ? std::get<ScannerCommand>(parsed) : ScannerCommand{};
}

TEST(ScannerCommandTest, ScanTakesEverythingAfterTheFirstBlankVerbatim) {
    ScannerCommand command = Accepted("scan 001 A  b<>&");
    EXPECT_EQ(command.kind, Kind::Scan);
    EXPECT_EQ(command.text, "001 A  b<>&");
    // Just one blank separates the command from its text, so the second of the two belongs to the
    // label.
    EXPECT_EQ(Accepted("scan  lead").text, " lead");
    EXPECT_EQ(Accepted("badlen 001x").kind, Kind::BadLength);
    EXPECT_EQ(Accepted("partial 001x").kind, Kind::Partial);
}

TEST(ScannerCommandTest, ArgumentsAreRead) {
    // The numbers land in first and second in the order they are written: 3 parts, then 20 as the
    // pause.
    ScannerCommand split = Accepted("split 3 20");
    EXPECT_EQ(split.kind, Kind::Split);
    EXPECT_EQ(split.first, 3);
    EXPECT_EQ(split.second, 20);
    // The digits are decoded in pairs: 3c is '<' and 4d is 'M'.
    EXPECT_EQ(Accepted("raw 3c4d").text, "<M");
    // The words on and off arrive as 1 and 0 in first, the field that also carries numbers.
    EXPECT_EQ(Accepted("mute on").first, 1);
    EXPECT_EQ(Accepted("mute off").first, 0);
    EXPECT_EQ(Accepted("err -3").first, -3);
    EXPECT_EQ(Accepted("delay 250").first, 250);
    // The property number stays text, as the model looks it up by its two characters.
    EXPECT_EQ(Accepted("get 81").text, "81");
    EXPECT_EQ(Accepted("count 6").first, 6);
    EXPECT_EQ(Accepted("unplug").kind, Kind::Unplug);
    EXPECT_EQ(Accepted("plug").kind, Kind::Plug);
    EXPECT_EQ(Accepted("help").kind, Kind::Help);
    EXPECT_EQ(Accepted("quit").kind, Kind::Quit);
}

// Carries no state; it exists so that each refused line runs and is reported as a test of its own.
class RefusedCommandTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedCommandTest, GivesAReason) {
    auto parsed = ParseScannerCommand(GetParam());
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << GetParam();
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
}

// Several lines sit just outside a range: split takes 1 to 1000 parts, so 0 and 1001 are refused,
// and delay ends at 60000. A label with </DMain> would close its element early in the data
// message. Commands are case-sensitive, and those without arguments refuse extra words.
INSTANTIATE_TEST_SUITE_P(Lines, RefusedCommandTest,
                         ::testing::Values("", "scan", "scan ", "scan a</DMain>b", "raw", "raw 3", "raw 3c 4d",
                                           "raw zz", "split 0 0", "split 2", "split 2 -1", "split 1001 0",
                                           "split 2 x", "mute", "mute yes", "err", "err 1x", "delay -1",
                                           "delay 60001", "get 1", "get 811", "get ab", "count", "unplug now",
                                           "quit please", "Scan 001", "fly"));

TEST(ScannerOptionsTest, ReadsEveryOptionAndKeepsDefaults) {
    // The last two arguments are the vendor and product ID used when the options name none. IDs
    // are read as hexadecimal with or without 0x, whereas the report lengths are decimal: 33 gives
    // 33.
    auto parsed = ParseScannerOptions({"--vid", "a3a1", "--pid", "0x00C1", "--model", "M 2", "--version", "V",
                                       "--input-report-length", "33", "--output-report-length", "1",
                                       "--report-id", "0", "--attributes-pid", "1", "--instance", "1&x",
                                       "--path-case", "upper", "--installation-date", "D4"},
                                      0x1A2B, 0x0001);
    ASSERT_TRUE(std::holds_alternative<ScannerOptions>(parsed)) << std::get<std::string>(parsed);
    const ScannerOptions& options = std::get<ScannerOptions>(parsed);
    EXPECT_EQ(options.vendorId, 0xA3A1);
    EXPECT_EQ(options.productId, 0x00C1);
    EXPECT_EQ(options.information.model, "M 2");
    EXPECT_EQ(options.information.version, "V");
    EXPECT_EQ(options.information.installationDate, "D4");
    EXPECT_EQ(options.inputReportLength, 33);
    EXPECT_EQ(options.outputReportLength, 1);
    EXPECT_EQ(options.reportId, 0);
    EXPECT_EQ(options.attributesProductId, 1);
    // An option not given stays empty, which keeps it distinct from an ID of 0.
    EXPECT_EQ(options.attributesVendorId, std::nullopt);
    EXPECT_EQ(options.instance, "1&x");
    EXPECT_TRUE(options.upperCasePath);

    auto defaults = ParseScannerOptions({}, 0x1A2B, 0x0001);
    EXPECT_EQ(std::get<ScannerOptions>(defaults).vendorId, 0x1A2B);
    EXPECT_EQ(std::get<ScannerOptions>(defaults).inputReportLength, 65);
    EXPECT_TRUE(std::get<ScannerOptions>(ParseScannerOptions({"--help"}, 1, 1)).help);
}

TEST(ScannerOptionsTest, RefusesWhatCannotWork) {
    // 12345 has more hexadecimal digits than a 16-bit ID holds, and 256 does not fit the one byte
    // of a report ID. The model is sent inside PropSet and the version inside MVer, so a value
    // containing that end tag would break the answer. The first entry lacks its value.
    const std::vector<std::vector<std::string>> refused = {
        {"--vid"}, {"--vid", "12345"}, {"--pid", "xyz"}, {"--input-report-length", "4097"},
        {"--report-id", "256"}, {"--path-case", "mixed"}, {"--model", "a</PropSet>"},
        {"--version", "</MVer>"}, {"--serial", std::string(201, 's')}, {"--colour", "red"}};
    for (const auto& arguments : refused) {
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseScannerOptions(arguments, 1, 1))) << arguments[0];
    }
}

}  // namespace
}  // namespace virtual_scanner
