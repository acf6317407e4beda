// The command line: what is refused, with its reason; helper commands split as the system splits
// them and quoted back unchanged.
#include "platform/win/CommandLine.h"
#include "tool/check/CheckOptions.h"
#include "tool/check/CommandLine.h"

#include <gtest/gtest.h>

namespace tool::check {
namespace {

// Each row breaks one rule, and the whole message is compared, so a change of wording in the
// parser has to be made here as well. The reason comes back as the string alternative of the
// variant.
TEST(CheckOptionsTest, BadArgumentsAreRefusedWithTheirReason) {
    const struct {
        std::vector<std::wstring> arguments;
        const wchar_t* why;
    } cases[] = {
        {{}, L"DEVICENAME is missing (--help shows the usage)"},
        {{L"A", L"B"}, L"only one DEVICENAME may be given (\"B\" is a second)"},
        {{L"A", L"--junit"}, L"--junit needs a value"},
        {{L"A", L"--timeout", L"0"}, L"--timeout needs whole seconds from 1 to 3600"},
        {{L"A", L"--timeout", L"ten"}, L"--timeout needs whole seconds from 1 to 3600"},
        {{L"A", L"--unplug-with", L"x"}, L"--unplug-with and --plug-with go together"},
        {{L"A", L"--interactive", L"--scan-with", L"x"},
         L"--interactive asks a person for scans and plugging; it does not go with --scan-with, --unplug-with or "
         L"--plug-with"},
        {{L"A", L"--verbose"}, L"unknown option --verbose (--help shows the usage)"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseCheckOptions(c.arguments);
        ASSERT_TRUE(std::holds_alternative<std::wstring>(parsed)) << c.why;
        EXPECT_EQ(std::get<std::wstring>(parsed), c.why);
    }
    // One valid line with several options at once. The helper command stays a single string with
    // its quotes, as it is split later, and 3 seconds come out as 3000 ms.
    auto parsed = ParseCheckOptions({L"Lane 1", L"--timeout", L"3", L"--scan-with", L"x --send \"scan 1\"", L"--junit", L"j.xml"});
    ASSERT_TRUE(std::holds_alternative<CheckOptions>(parsed));
    const CheckOptions& options = std::get<CheckOptions>(parsed);
    EXPECT_EQ(options.deviceName, L"Lane 1");
    EXPECT_EQ(options.TimeoutMs(), 3000u);
    EXPECT_EQ(options.scanWith, L"x --send \"scan 1\"");
    EXPECT_EQ(options.junitFile, L"j.xml");
}

// Joining and then splitting has to give back the same words. The awkward cases are quotes inside
// a word, a backslash at the end, which must not escape a closing quote, and an empty argument,
// which survives only if it is quoted.
TEST(CommandLineTest, ArgumentsSurviveQuotingAndSplitting) {
    const std::vector<std::wstring> vectors[] = {
        {L"C:\\Program Files\\kit\\scanner.exe", L"--send", L"scan 1044006381146221"},
        {L"tool.exe", L"a \"quoted\" word", L"trailing\\", L"two\\\\", L""},
        {L"tool.exe", L"x|y&z>w", L"%PATH%"},
    };
    for (const auto& arguments : vectors) {
        EXPECT_EQ(SplitCommand(platform::win::JoinArguments(arguments)), arguments);
    }
    // Quotes keep "scan 110A B" together, so the line gives five words.
    EXPECT_EQ(SplitCommand(L"scanner.exe --instance lane1 --send \"scan 110A B\""),
              (std::vector<std::wstring>{L"scanner.exe", L"--instance", L"lane1", L"--send", L"scan 110A B"}));
    // A blank command has no words at all, not one empty word.
    EXPECT_TRUE(SplitCommand(L"  ").empty());
}

}  // namespace
}  // namespace tool::check
