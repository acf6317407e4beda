// The whole run against the scripted scanner: a conforming one passes every check; one fault at a
// time fails the checks of its rule and no other suite; a call that never returns ends the run;
// missing sources skip; a run that cannot start says why. The JUnit file is read back with the
// platform's XML parser.
#include "platform/com/ComApartment.h"
#include "platform/text/TextConversion.h"
#include "tool/check/JUnitXml.h"
#include "tool/check/Runner.h"
#include "tool/check/XmlDom.h"
#include "tool/check/tests/ScriptedScanner.h"
#include "opos_client/testing/FakeScannerControl.h"

#include <gtest/gtest.h>

#include <set>

namespace tool::check {
namespace {

using tests::Fault;
using tests::ScriptedScanner;

constexpr const wchar_t* kLabel = L"4006381146221";

class TestSources final : public InputSources {
public:
    TestSources(ScriptedScanner& scanner, bool scan, bool plug) : scanner_(scanner), scan_(scan), plug_(plug) {}
    bool CanScan() const override { return scan_; }
    bool CanPlug() const override { return plug_; }
    SourceOutcome Scan() override { return Outcome(scanner_.Scan(kLabel), kLabel); }
    SourceOutcome Unplug() override { return Outcome(scanner_.Unplug(), L""); }
    SourceOutcome Plug() override { return Outcome(scanner_.Plug(), L""); }

private:
    static SourceOutcome Outcome(bool ok, const std::wstring& label) {
        return {ok, label, ok ? L"" : L"scanning is off"};
    }
    ScriptedScanner& scanner_;
    const bool scan_, plug_;
};

CheckOptions Options(unsigned timeoutSeconds) {
    CheckOptions options;
    options.deviceName = tests::kFakeDeviceName;
    options.timeoutSeconds = timeoutSeconds;
    return options;
}

std::set<std::wstring> FailedSuites(const RunReport& report) {
    std::set<std::wstring> suites;
    for (const CheckResult& result : report.results) {
        if (result.verdict == Verdict::Fail) suites.insert(result.suite);
    }
    return suites;
}

std::wstring Lines(const RunReport& report) {
    std::wstring lines;
    for (const CheckResult& result : report.results) {
        lines += result.suite + L": " + result.name + L" " + std::to_wstring(static_cast<int>(result.verdict)) + L" " +
                 result.message + L"\n";
    }
    return lines;
}

// The JUnit document read back: one entry per testcase, "suite/name/verdict", in document order;
// checks that its counts and properties agree with the report.
std::vector<std::wstring> ReadBack(const RunReport& report) {
    const XmlParse parse = ParseXml(platform::text::WideFromUtf8(JUnitXml(report)));
    EXPECT_TRUE(parse.root) << parse.error;
    if (!parse.root) return {};
    EXPECT_EQ(parse.root->Name(), L"testsuites");
    EXPECT_EQ(parse.root->Attribute(L"tests"), std::to_wstring(report.results.size()));
    EXPECT_EQ(parse.root->Attribute(L"failures"), std::to_wstring(report.Count(Verdict::Fail)));
    std::vector<std::wstring> cases;
    for (const XmlElement& suite : parse.root->Children(L"testsuite")) {
        const auto properties = suite.Descendants(L"property");
        EXPECT_FALSE(properties.empty());
        if (!properties.empty()) {
            EXPECT_EQ(properties[0].Attribute(L"name"), std::wstring(L"DeviceName"));
            EXPECT_EQ(properties[0].Attribute(L"value"), report.identity.deviceName);
        }
        for (const XmlElement& test : suite.Children(L"testcase")) {
            EXPECT_EQ(test.Attribute(L"classname"), L"ScanvettaCheck." + *suite.Attribute(L"name"));
            EXPECT_TRUE(test.Attribute(L"time"));
            const auto failures = test.Children(L"failure");
            const auto skips = test.Children(L"skipped");
            const wchar_t* verdict = !failures.empty() ? L"FAIL" : !skips.empty() ? L"SKIP" : L"PASS";
            if (!failures.empty()) {
                EXPECT_NE(failures[0].Attribute(L"message")->find(L"UnifiedPOS"), std::wstring::npos);
            }
            cases.push_back(*suite.Attribute(L"name") + L"/" + *test.Attribute(L"name") + L"/" + verdict);
        }
    }
    return cases;
}

std::vector<std::wstring> Expected(const RunReport& report) {
    std::vector<std::wstring> cases;
    for (const CheckResult& result : report.results) {
        const wchar_t* verdict = result.verdict == Verdict::Fail ? L"FAIL" : result.verdict == Verdict::Skip ? L"SKIP" : L"PASS";
        cases.push_back(result.suite + L"/" + result.name + L"/" + verdict);
    }
    return cases;
}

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
    EXPECT_EQ(report.Count(Verdict::Pass), AllChecks().size()) << Lines(report);
    EXPECT_TRUE(report.identity.read);
    EXPECT_EQ(report.identity.serviceObjectVersion, L"1.14.0");
    EXPECT_EQ(ReadBack(report), Expected(report));
}

struct FaultCase {
    Fault fault;
    const wchar_t* suite;  // the only suite that must fail
};

TEST_F(CheckRunTest, EachFaultFailsTheChecksOfItsRuleAndNoOtherSuite) {
    const FaultCase cases[] = {
        {Fault::WrongResultCode, L"before claim"},  {Fault::MissingDataEvent, L"data"},
        {Fault::DataEventEnabledLeftSet, L"data"}, {Fault::MalformedStatistics, L"statistics"},
        {Fault::EventAfterRelease, L"release"},
    };
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.suite);
        ScriptedScanner scanner(fault.fault);
        TestSources sources(scanner, true, false);
        RunOutcome run = RunChecks(Options(5), scanner.Factory(), sources, {});
        EXPECT_EQ(run.report.ExitCode(), 1) << Lines(run.report);
        EXPECT_EQ(FailedSuites(run.report), std::set<std::wstring>{fault.suite}) << Lines(run.report);
        EXPECT_EQ(run.report.results.size(), AllChecks().size()) << "every check ran";
        EXPECT_EQ(ReadBack(run.report), Expected(run.report));
    }
}

TEST_F(CheckRunTest, ACallThatNeverReturnsFailsItsCheckAndEndsTheRun) {
    ScriptedScanner scanner(Fault::HangingCall);
    TestSources sources(scanner, false, false);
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
    EXPECT_EQ(FailedSuites(report), std::set<std::wstring>{L"health"});
    EXPECT_EQ(ReadBack(report), Expected(report));
    ASSERT_TRUE(run.thread && run.thread->GivenUp());
    scanner.ReleaseHang();
    EXPECT_TRUE(run.thread->WaitForEnd(60000)) << "the control thread ends once its call returns";
}

TEST_F(CheckRunTest, WithoutSourcesTheChecksThatNeedThemAreSkippedNeverPassed) {
    ScriptedScanner scanner;
    TestSources sources(scanner, false, false);
    RunOutcome run = RunChecks(Options(10), scanner.Factory(), sources, {});
    const RunReport& report = run.report;
    EXPECT_EQ(report.ExitCode(), 0) << Lines(report);
    std::set<std::wstring> skipped;
    for (const CheckResult& result : report.results) {
        if (result.suite == L"data" || result.suite == L"hot plug") {
            EXPECT_EQ(result.verdict, Verdict::Skip) << result.name;
        }
        if (result.verdict == Verdict::Skip) skipped.insert(result.name);
    }
    EXPECT_EQ(skipped.size(), DataChecks().size() + HotPlugChecks().size() + 1) << Lines(report);
    EXPECT_TRUE(skipped.count(L"nothing delivered after ReleaseDevice returns"));
}

TEST_F(CheckRunTest, WhatStopsARunBeforeAnyCheckIsExitCode2WithAReason) {
    ScriptedScanner scanner;
    TestSources sources(scanner, false, false);
    RunOutcome noControl = RunChecks(Options(5), opos_client::testing::FakeScannerControl::FailingFactory(REGDB_E_CLASSNOTREG),
                                     sources, {});
    EXPECT_EQ(noControl.report.ExitCode(), 2);
    EXPECT_EQ(noControl.report.cannotRun, L"no OPOS Scanner control object (OPOS.Scanner) is registered on this machine");
    EXPECT_TRUE(noControl.report.results.empty());

    CheckOptions unknown = Options(5);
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
