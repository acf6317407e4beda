// ScanvettaCheck.exe as its own process against our control object, MorvantixOposSO.dll and the
// virtual scanner program, which is also its scan and plug source (--send to the scanner's
// instance): every check passes, and the JUnit file, read back with the platform's XML parser,
// holds exactly the checks that ran. What stops a run gives exit code 2 with a reason.
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include "platform/com/testing/ComTestSupport.h"
#include "platform/text/TextConversion.h"
#include "platform/win/CommandLine.h"
#include "tool/check/Checks.h"
#include "tool/check/ExternalCommand.h"
#include "tool/check/XmlDom.h"

#include <fstream>
#include <sstream>

namespace end_to_end {
namespace {

using platform::com::testing::WinePath;
using namespace tool::check;

constexpr DWORD kRunTimeoutMs = 300000;  // a whole run; each of its waits is bounded by --timeout

class CheckEndToEnd : public EndToEndTest {
protected:
    std::vector<std::wstring> ExtraScannerOptions() const override { return {L"--instance", L"check-e2e"}; }

    // Builds the whole helper command as one string, because each of the --scan-with,
    // --unplug-with and --plug-with options takes program and arguments in a single value. The
    // instance name must match the one in ExtraScannerOptions, or the command would not reach this
    // fixture's scanner.
    static std::wstring Send(const std::wstring& command) {
        return platform::win::JoinArguments(
            {WinePath(VIRTUAL_SCANNER_EXE), L"--instance", L"check-e2e", L"--send", command});
    }
    static CommandOutcome RunProgram(std::vector<std::wstring> arguments) {
        arguments.insert(arguments.begin(), WinePath(SCANVETTA_CHECK_EXE));
        return RunCommand(arguments, kRunTimeoutMs, true);
    }
    // Splits output into lines without their line ends: "a\r\nb\r\n" gives "a" and "b", with no
    // empty line at the end, so back() is the last line printed.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // Binary mode keeps "\r\n" as it is in the file, which the report comparison depends on. A
    // file that cannot be opened reads as an empty string.
    static std::string File(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

TEST_F(CheckEndToEnd, EveryCheckPassesAgainstOurServiceObjectAndTheJUnitFileHoldsThem) {
    const std::string junit = std::string(CHECK_OUTPUT_DIR) + "/check-e2e.xml";
    const std::string report = std::string(CHECK_OUTPUT_DIR) + "/check-e2e.txt";
    // A JUnit file left by an earlier run must not be mistaken for this run's.
    std::remove(junit.c_str());
    const CommandOutcome run = RunProgram({L"MorvantixScanner", L"--scan-with", Send(L"scan 1044006381146221"),
                                      L"--unplug-with", Send(L"unplug"), L"--plug-with", Send(L"plug"), L"--junit",
                                      WinePath(junit), L"--report", WinePath(report), L"--timeout", L"20"});
    // The exit code and output say something about the checks only if the program ended by itself
    // within kRunTimeoutMs.
    ASSERT_TRUE(run.ended) << platform::text::Utf8(run.why) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_FALSE(lines.empty());
    // The count comes from AllChecks, so a new check needs no change here, but it must pass with
    // these sources: one skip already alters the line.
    EXPECT_EQ(lines.back(), std::to_string(AllChecks().size()) + " passed, 0 failed, 0 skipped") << run.output;
    // Lines dropped the line ends, so the expected text is put together again with "\r\n" after
    // each line, the last one included.
    EXPECT_EQ(File(report), [&] {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }()) << "the report holds what the console showed";

    // Compared as a whole at the end, so a missing, extra, reordered or unsuccessful case makes
    // the test fail. Each entry reads suite/name/PASS.
    std::vector<std::wstring> expected;
    for (const Check& check : AllChecks()) expected.push_back(std::wstring(check.suite) + L"/" + check.name + L"/PASS");
    const XmlParse parse = ParseXml(platform::text::WideFromUtf8(File(junit)));
    ASSERT_TRUE(parse.root) << platform::text::Utf8(parse.error);
    std::vector<std::wstring> cases;
    for (const XmlElement& suite : parse.root->Children(L"testsuite")) {
        for (const XmlElement& test : suite.Children(L"testcase")) {
            // A testcase counts as passed when it has neither a failure nor a skipped child;
            // otherwise it ends in /NOT, which matches no expected entry.
            const bool passed = test.Children(L"failure").empty() && test.Children(L"skipped").empty();
            cases.push_back(*suite.Attribute(L"name") + L"/" + *test.Attribute(L"name") + (passed ? L"/PASS" : L"/NOT"));
        }
        const auto properties = suite.Descendants(L"property");
        // An assertion, not an expectation, because the next line reads index 1. Changing the
        // number or order of the properties written means changing both lines.
        ASSERT_EQ(properties.size(), 5u);
        EXPECT_EQ(properties[1].Attribute(L"value"), std::wstring(L"Morvantix OPOS Scanner (Barcode) Service Object"));
    }
    EXPECT_EQ(cases, expected);
}

// Skipped checks do not make the run fail: the exit code is still 0.
TEST_F(CheckEndToEnd, WithoutASourceTheChecksThatNeedOneAreSkipped) {
    const CommandOutcome run = RunProgram({L"MorvantixScanner", L"--timeout", L"20"});
    ASSERT_TRUE(run.ended) << platform::text::Utf8(run.why);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    size_t skipped = 0;
    for (const std::string& line : Lines(run.output)) {
        // rfind with position 0 tests only the start of the line, so this says that no line begins
        // with "PASS  data:".
        EXPECT_NE(line.rfind("PASS  data:", 0), 0u) << line;
        skipped += line.rfind("SKIP  ", 0) == 0 ? 1 : 0;
    }
    // One check outside the data and hot plug groups is skipped as well. Giving another check
    // elsewhere a need for a source means raising this number.
    EXPECT_EQ(skipped, DataChecks().size() + HotPlugChecks().size() + 1) << run.output;
}

TEST_F(CheckEndToEnd, AnUnknownDeviceNameOrABadArgumentIsExitCode2WithAReason) {
    // Helpers in the current directory, which ScanvettaCheck (started here) must not run.
    wchar_t here[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring batch = std::wstring(here) + L"\\check-e2e-helper.cmd";
    // The temporary stream is closed at the end of this statement, so the batch file is complete
    // before any program starts.
    std::ofstream(platform::text::Utf8(batch)) << "@echo 110A\r\n";
    // The copy is a real program, so its refusal is due to where it lies and not to a missing
    // file.
    ASSERT_TRUE(::CopyFileW(WinePath(VIRTUAL_SCANNER_EXE).c_str(), L"check-e2e-only-here.exe", FALSE));
    // Each case has one thing wrong. In the last, --unplug-with is valid and is looked up before
    // --plug-with, so the message has to name the latter; the batch file is given by its full
    // path, so its type is the reason, not the search.
    const struct {
        std::vector<std::wstring> arguments;
        std::string message;
    } cases[] = {
        {{L"NoSuchScanner"},
         "ScanvettaCheck: the device name \"NoSuchScanner\" is unknown to the OPOS.Scanner control"},
        {{L"MorvantixScanner", L"--timeout", L"0"}, "ScanvettaCheck: --timeout needs whole seconds from 1 to 3600"},
        {{L"MorvantixScanner", L"--scan-with", L"check-e2e-only-here --instance check-e2e --send \"scan 110A\""},
         "ScanvettaCheck: --scan-with: the program check-e2e-only-here is only in the current directory, which is "
         "not searched"},
        {{L"MorvantixScanner", L"--unplug-with", Send(L"unplug"), L"--plug-with", L"\"" + batch + L"\" plug"},
         "ScanvettaCheck: --plug-with: " + platform::text::Utf8(batch) + " is a batch file, which only cmd.exe runs"},
    };
    for (const auto& c : cases) {
        const CommandOutcome run = RunProgram(c.arguments);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 2u) << run.output;
        // The message must open the output, with nothing printed before it; more text may follow.
        EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
    }
}

}  // namespace
}  // namespace end_to_end
