// The whole run against the scripted scanner: a conforming one passes every check; each fault,
// one at a time, fails exactly the check of its rule and every other check passes; a call that
// never returns ends the run; missing sources skip; a run that cannot start says why. The JUnit
// file is read back with the platform's XML parser, its every count compared with the report.
#include "platform/com/ComApartment.h"
#include "platform/text/TextConversion.h"
#include "tool/check/JUnitXml.h"
#include "tool/check/Runner.h"
#include "tool/check/XmlDom.h"
#include "tool/check/tests/ScriptedScanner.h"
#include "opos_client/testing/FakeScannerControl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>

namespace tool::check {
namespace {

using tests::Fault;
using tests::ScriptedScanner;

// The label that Scan sends and also reports back. The scripted scanner puts 104 in front of it
// for ScanData, so the checks meet 1044006381146221 there and these 13 digits in ScanDataLabel.
constexpr const wchar_t* kLabel = L"4006381146221";

// Stands in for a helper command or a person: each request goes straight to the scripted scanner.
// The two flags only tell the run which sources exist; Scan, Unplug and Plug don't look at them.
// It keeps a reference, so the scanner has to be declared before it and outlive it.
class TestSources final : public InputSources {
public:
    TestSources(ScriptedScanner& scanner, bool scan, bool plug) : scanner_(scanner), scan_(scan), plug_(plug) {}
    bool CanScan() const override { return scan_; }
    bool CanPlug() const override { return plug_; }
    // The scanner refuses a scan unless a claimed and enabled control is there and the device is
    // plugged in; that false becomes the reason "scanning is off".
    SourceOutcome Scan() override { return Outcome(scanner_.Scan(kLabel), kLabel); }
    SourceOutcome Unplug() override { return Outcome(scanner_.Unplug(), L""); }
    SourceOutcome Plug() override { return Outcome(scanner_.Plug(), L""); }

private:
    // Fills the outcome in its field order: success, label, reason. The label is passed on for a
    // refused scan too, so success has to be read from the first field.
    static SourceOutcome Outcome(bool ok, const std::wstring& label) {
        return {ok, label, ok ? L"" : L"scanning is off"};
    }
    ScriptedScanner& scanner_;
    const bool scan_, plug_;
};

// Sets the device name the scripted scanner accepts in Open and the timeout; the other options
// keep their defaults.
CheckOptions Options(unsigned timeoutSeconds) {
    CheckOptions options;
    options.deviceName = tests::kFakeDeviceName;
    options.timeoutSeconds = timeoutSeconds;
    return options;
}

// The suites with at least one failed check, each once however many of its checks failed.
std::set<std::wstring> FailedSuites(const RunReport& report) {
    std::set<std::wstring> suites;
    for (const CheckResult& result : report.results) {
        if (result.verdict == Verdict::Fail) suites.insert(result.suite);
    }
    return suites;
}

// One line per result for the assertion messages, so that a failing run shows which check went
// wrong. The verdict appears as its enum number.
std::wstring Lines(const RunReport& report) {
    std::wstring lines;
    for (const CheckResult& result : report.results) {
        lines += result.suite + L": " + result.name + L" " + std::to_wstring(static_cast<int>(result.verdict)) + L" " +
                 result.message + L"\n";
    }
    return lines;
}

// Gives the count as text because it is compared with an XML attribute. An empty suite name counts
// over the whole report.
std::wstring Count(const RunReport& report, Verdict verdict, const std::wstring& suite = L"") {
    size_t count = 0;
    for (const CheckResult& result : report.results) {
        if (result.verdict == verdict && (suite.empty() || result.suite == suite)) ++count;
    }
    return std::to_wstring(count);
}

// The counts of a testsuites or testsuite element against the report's (suite: one suite's).
void ExpectCounts(const XmlElement& element, const RunReport& report, const std::wstring& suite = L"") {
    size_t tests = 0;
    // The conditional binds more loosely than the ||, so a result adds 1 when no suite is asked
    // for or when its suite is the one asked for.
    for (const CheckResult& result : report.results) tests += suite.empty() || result.suite == suite ? 1 : 0;
    const std::wstring where = suite.empty() ? std::wstring(L"testsuites") : L"testsuite " + suite;
    // A missing attribute turns into "none", which equals no number: the comparison fails with a
    // readable message and no empty optional is dereferenced.
    EXPECT_EQ(element.Attribute(L"tests").value_or(L"none"), std::to_wstring(tests)) << platform::text::Utf8(where);
    EXPECT_EQ(element.Attribute(L"failures").value_or(L"none"), Count(report, Verdict::Fail, suite))
        << platform::text::Utf8(where);
    EXPECT_EQ(element.Attribute(L"skipped").value_or(L"none"), Count(report, Verdict::Skip, suite))
        << platform::text::Utf8(where);
    // Errors have to be 0 in every run read back here, the one with the hung call included: that
    // one is reported as a failure, not as an error.
    EXPECT_EQ(element.Attribute(L"errors").value_or(L"none"), L"0") << platform::text::Utf8(where);
}

// The JUnit document read back: one entry per testcase, "suite/name/verdict", in document order;
// checks that every count of the document and of each suite, and the properties, agree with the
// report.
std::vector<std::wstring> ReadBack(const RunReport& report) {
    const XmlParse parse = ParseXml(platform::text::WideFromUtf8(JUnitXml(report)));
    EXPECT_TRUE(parse.root) << parse.error;
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // vector. The empty list handed back also differs from Expected, so the caller's comparison
    // fails as well.
    if (!parse.root) return {};
    EXPECT_EQ(parse.root->Name(), L"testsuites");
    ExpectCounts(*parse.root, report);
    std::vector<std::wstring> cases;
    for (const XmlElement& suite : parse.root->Children(L"testsuite")) {
        ExpectCounts(suite, report, suite.Attribute(L"name").value_or(L""));
        // Descendants finds the property elements at whatever depth they are nested in the suite,
        // while suites and testcases are looked for as direct children.
        const auto properties = suite.Descendants(L"property");
        EXPECT_FALSE(properties.empty());
        if (!properties.empty()) {
            // DeviceName has to be the first property of each suite. An absent attribute is an
            // empty optional, which never equals the text.
            EXPECT_EQ(properties[0].Attribute(L"name"), std::wstring(L"DeviceName"));
            EXPECT_EQ(properties[0].Attribute(L"value"), report.identity.deviceName);
        }
        for (const XmlElement& test : suite.Children(L"testcase")) {
            EXPECT_EQ(test.Attribute(L"classname"), L"ScanvettaCheck." + *suite.Attribute(L"name"));
            EXPECT_TRUE(test.Attribute(L"time"));
            const auto failures = test.Children(L"failure");
            const auto skips = test.Children(L"skipped");
            // A failure element outranks a skipped one, and a testcase with neither counts as
            // passed.
            const wchar_t* verdict = !failures.empty() ? L"FAIL" : !skips.empty() ? L"SKIP" : L"PASS";
            if (!failures.empty()) {
                // The message of each failure has to mention UnifiedPOS.
                EXPECT_NE(failures[0].Attribute(L"message")->find(L"UnifiedPOS"), std::wstring::npos);
            }
            // Same shape as the entries of Expected, for example "open/Open and OpenResult/PASS",
            // so that the two lists can be compared whole.
            cases.push_back(*suite.Attribute(L"name") + L"/" + *test.Attribute(L"name") + L"/" + verdict);
        }
    }
    return cases;
}

// The list ReadBack should give, made from the report alone. Comparing the vectors catches a
// testcase that is missing, doubled, renamed or out of order. A verdict that is neither Fail nor
// Skip is written as PASS.
std::vector<std::wstring> Expected(const RunReport& report) {
    std::vector<std::wstring> cases;
    for (const CheckResult& result : report.results) {
        const wchar_t* verdict = result.verdict == Verdict::Fail ? L"FAIL" : result.verdict == Verdict::Skip ? L"SKIP" : L"PASS";
        cases.push_back(result.suite + L"/" + result.name + L"/" + verdict);
    }
    return cases;
}

// As a member of the fixture the apartment exists before a test's body starts and until after it
// ends, which covers the XML parsing in ReadBack.
class CheckRunTest : public ::testing::Test {
protected:
    platform::com::ComApartment apartment{COINIT_MULTITHREADED};  // the parser's, on this thread
};

TEST_F(CheckRunTest, AConformingScannerPassesEveryCheckAndTheJUnitFileHoldsEachOnce) {
    ScriptedScanner scanner;
    TestSources sources(scanner, true, true);
    RunOutcome run = RunChecks(Options(10), scanner.Factory(), sources, {});
    const RunReport& report = run.report;
    EXPECT_EQ(report.ExitCode(), 0) << Lines(report);
    EXPECT_EQ(report.results.size(), AllChecks().size());
    // Exit code 0 alone would not do, since a run with skipped checks ends with 0 too. As many
    // passes as there are checks rules skips out.
    EXPECT_EQ(report.Count(Verdict::Pass), AllChecks().size()) << Lines(report);
    EXPECT_TRUE(report.identity.read);
    // The scripted scanner answers the number 1014000: major 1, minor 014, build 000, shown as
    // 1.14.0.
    EXPECT_EQ(report.identity.serviceObjectVersion, L"1.14.0");
    EXPECT_EQ(ReadBack(report), Expected(report));
}

// One scripted fault per check that a fault can fail: with both sources, that check fails and
// every other one passes.
struct FaultCase {
    Fault fault;
    const wchar_t* check;  // "suite/name": the only check that must fail
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter; without it
// a failing case would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << platform::text::Utf8(c.check); }

// Joins the fixture, for its apartment, with the parameter interface that supplies one row of the
// table to each test.
class EachFault : public CheckRunTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EachFault, FailsItsCheckAndNoOther) {
    ScriptedScanner scanner(GetParam().fault);
    TestSources sources(scanner, true, true);
    RunOutcome run = RunChecks(Options(5), scanner.Factory(), sources, {});
    const RunReport& report = run.report;
    EXPECT_EQ(report.ExitCode(), 1) << Lines(report);
    std::vector<std::wstring> expected;
    // Builds the expected verdicts from the full list of checks, in run order, with FAIL for the
    // one named in the table. A name that matches no check would leave only passes in the list,
    // and the comparison below would fail instead of the case going unnoticed.
    for (const Check& check : AllChecks()) {
        const std::wstring name = std::wstring(check.suite) + L"/" + check.name;
        expected.push_back(name + (name == GetParam().check ? L"/FAIL" : L"/PASS"));
    }
    // Expected(report) is what the run really gave, and the local list is what the fault should
    // cause.
    EXPECT_EQ(Expected(report), expected) << Lines(report);
    EXPECT_EQ(ReadBack(report), Expected(report));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, EachFault,
    ::testing::Values(
        FaultCase{Fault::OpenResultLeftSet, L"open/Open and OpenResult"},
        FaultCase{Fault::PowerNotifyOnAfterOpen, L"open/properties Open initialises"},
        FaultCase{Fault::ServiceObjectVersion2, L"open/descriptions and versions"},
        FaultCase{Fault::EnableBeforeClaim, L"before claim/DeviceEnabled refused"},
        FaultCase{Fault::WrongResultCode, L"before claim/ClearInput and CheckHealth refused"},
        FaultCase{Fault::StatisticsBeforeClaim, L"before claim/statistics refused"},
        FaultCase{Fault::StateBusyWhileClaimed, L"claim/ClaimDevice"},
        FaultCase{Fault::SecondClaimSucceeds, L"claim/a second control is refused while the first holds the claim"},
        FaultCase{Fault::ClaimKeptAfterRelease, L"claim/a second control claims after the release"},
        FaultCase{Fault::DisableNotReadBack, L"enable/DeviceEnabled"},
        FaultCase{Fault::PowerStateStuck, L"enable/power reporting"},
        FaultCase{Fault::DataEventEnabledLeftSet, L"data/DataEventEnabled gates the DataEvent and is cleared by it"},
        FaultCase{Fault::NoLabel, L"data/DecodeData gives a label and a known ScanDataType"},
        FaultCase{Fault::AlwaysDecoded, L"data/without DecodeData no label and no type"},
        FaultCase{Fault::AutoDisableIgnored, L"data/AutoDisable"},
        FaultCase{Fault::ThawDeliversNothing, L"data/FreezeEvents holds events until thawed"},
        FaultCase{Fault::ClearKeepsInput, L"data/ClearInput drops what is held"},
        FaultCase{Fault::NoHealthText, L"health/CheckHealth internal and CheckHealthText"},
        FaultCase{Fault::HealthWhileDisabled, L"health/CheckHealth needs an enabled device"},
        FaultCase{Fault::WrongDeviceCategory, L"statistics/RetrieveStatistics document"},
        FaultCase{Fault::MalformedStatistics, L"statistics/a statistic retrieved by name"},
        FaultCase{Fault::UpdateStatisticsRefused, L"statistics/ResetStatistics and UpdateStatistics"},
        // (Without the offline update the check ends before its plug, and the scanner stays
        // unplugged for the checks after it: the fault is made after the plug instead.)
        FaultCase{Fault::NoOnlineUpdate, L"hot plug/offline and online status updates in order, labels after replug"},
        FaultCase{Fault::ClaimedAfterRelease, L"release/ReleaseDevice"},
        FaultCase{Fault::EventAfterRelease, L"release/nothing delivered after ReleaseDevice returns"},
        FaultCase{Fault::StateOpenAfterClose, L"release/Close"},
        FaultCase{Fault::EnableRefusedAfterReopen, L"release/open and claim again"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores: "open/Open and OpenResult"
        // becomes "open_Open_and_OpenResult". The cast is needed because isalnum is undefined for
        // negative char values.
        for (char c : platform::text::Utf8(info.param.check)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The hang is in CheckHealth on an enabled control. The run has to give that call up after its 5
// s, record one failure and start no further check.
TEST_F(CheckRunTest, ACallThatNeverReturnsFailsItsCheckAndEndsTheRun) {
    ScriptedScanner scanner(Fault::HangingCall);
    TestSources sources(scanner, false, false);
    // A short list of its own, the open checks and then the health checks, puts the hung check
    // right behind the open ones. The expected number of results is therefore the open checks plus
    // one.
    std::vector<Check> checks = OpenChecks();
    for (const Check& check : HealthChecks()) checks.push_back(check);
    RunOutcome run = RunChecks(Options(5), scanner.Factory(), sources, {}, checks);
    const RunReport& report = run.report;
    EXPECT_EQ(report.ExitCode(), 1);
    ASSERT_EQ(report.results.size(), OpenChecks().size() + 1) << "the run ends with the hung check" << Lines(report);
    const CheckResult& hung = report.results.back();
    EXPECT_EQ(hung.suite, L"health");
    EXPECT_EQ(hung.verdict, Verdict::Fail);
    EXPECT_NE(hung.message.find(L"CheckHealth did not return within 5 s"), std::wstring::npos) << hung.message;
    // The open checks finished before the hang, so their suite must not appear here.
    EXPECT_EQ(FailedSuites(report), std::set<std::wstring>{L"health"});
    EXPECT_EQ(ReadBack(report), Expected(report));
    // The control thread is still inside the call at this point: the run has returned without it
    // and handed the thread over in its outcome.
    ASSERT_TRUE(run.thread && run.thread->GivenUp());
    // Let the call return before waiting for the thread. The held call would end by itself after
    // 120 s, so an end within the 60 s waited for below comes from this release. The thread runs
    // the scanner's code, so it should be gone before the scanner is destroyed.
    scanner.ReleaseHang();
    EXPECT_TRUE(run.thread->WaitForEnd(60000)) << "the control thread ends once its call returns";
}

TEST_F(CheckRunTest, WithoutSourcesTheChecksThatNeedThemAreSkippedNeverPassed) {
    ScriptedScanner scanner;
    TestSources sources(scanner, false, false);
    RunOutcome run = RunChecks(Options(10), scanner.Factory(), sources, {});
    const RunReport& report = run.report;
    // Skipped checks alone do not make a run fail.
    EXPECT_EQ(report.ExitCode(), 0) << Lines(report);
    std::set<std::wstring> skipped;
    for (const CheckResult& result : report.results) {
        if (result.suite == L"data" || result.suite == L"hot plug") {
            EXPECT_EQ(result.verdict, Verdict::Skip) << result.name;
        }
        if (result.verdict == Verdict::Skip) skipped.insert(result.name);
    }
    // Every data check and every hot plug check is skipped, plus exactly one more, the release
    // check named in the next line. The set holds names, so checks are counted by distinct name.
    EXPECT_EQ(skipped.size(), DataChecks().size() + HotPlugChecks().size() + 1) << Lines(report);
    EXPECT_TRUE(skipped.count(L"nothing delivered after ReleaseDevice returns"));
    EXPECT_EQ(ReadBack(report), Expected(report));
}

// Exit code 2 sets a run that could not start apart from one with failed checks, which gives 1. In
// both cases the results stay empty and cannotRun holds the reason.
TEST_F(CheckRunTest, WhatStopsARunBeforeAnyCheckIsExitCode2WithAReason) {
    ScriptedScanner scanner;
    TestSources sources(scanner, false, false);
    // The factory itself fails here as COM does for an unregistered class, so no control ever
    // exists.
    RunOutcome noControl = RunChecks(Options(5), opos_client::testing::FakeScannerControl::FailingFactory(REGDB_E_CLASSNOTREG),
                                     sources, {});
    EXPECT_EQ(noControl.report.ExitCode(), 2);
    EXPECT_EQ(noControl.report.cannotRun, L"no OPOS Scanner control object (OPOS.Scanner) is registered on this machine");
    EXPECT_TRUE(noControl.report.results.empty());

    CheckOptions unknown = Options(5);
    // The control is created this time, but its Open answers OPOS_E_NOEXIST for a name other than
    // the fake device's.
    unknown.deviceName = L"NoSuchScanner";
    RunOutcome unknownName = RunChecks(unknown, scanner.Factory(), sources, {});
    EXPECT_EQ(unknownName.report.ExitCode(), 2);
    EXPECT_NE(unknownName.report.cannotRun.find(L"\"NoSuchScanner\" is unknown to the OPOS.Scanner control"),
              std::wstring::npos)
        << unknownName.report.cannotRun;
    EXPECT_TRUE(unknownName.report.results.empty());
}

}  // namespace
}  // namespace tool::check
