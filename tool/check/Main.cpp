// ScanvettaCheck.exe: an unattended conformance run of whatever scanner service object stands
// behind OPOS.Scanner for DEVICENAME (CheckOptions.h has the command line, README.md the rest).
#include "platform/com/ComApartment.h"
#include "platform/text/TextConversion.h"
#include "tool/check/JUnitXml.h"
#include "tool/check/OutputFile.h"
#include "tool/check/ReportText.h"
#include "tool/check/Runner.h"

#include <windows.h>

#include <cstdio>

namespace {

using namespace tool::check;

void Print(FILE* stream, const std::wstring& line) {
    const std::string text = platform::text::Utf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);  // a CI log or a script shows each check as it ends
}

int Finish(int exitCode, const RunOutcome& outcome) {
    if (outcome.thread && outcome.thread->GivenUp()) {
        // The control thread is stuck inside the service object: end without waiting for it.
        // Not ExitProcess: the DLL detach code it runs may wait for what the stuck thread holds.
        std::fflush(stdout);
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
    }
    return exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    auto parsed = ParseCheckOptions(arguments);
    if (auto* why = std::get_if<std::wstring>(&parsed)) {
        Print(stderr, L"ScanvettaCheck: " + *why);
        return 2;
    }
    const CheckOptions& options = std::get<CheckOptions>(parsed);
    if (options.help) {
        std::fputs(platform::text::Utf8(CheckUsage()).c_str(), stdout);
        return 0;
    }

    // The main thread parses statistics documents (MSXML) and waits; the control has a thread of its own.
    platform::com::ComApartment apartment(COINIT_MULTITHREADED);
    if (FAILED(apartment.Result())) {
        Print(stderr, L"ScanvettaCheck: COM cannot be initialised");
        return 2;
    }
    std::wstring why;
    auto sources = SourcesFromOptions(options, &why);
    if (!sources) {
        Print(stderr, L"ScanvettaCheck: " + why);
        return 2;
    }
    RunObserver observer;
    observer.identified = [](const RunIdentity& identity) {
        for (const std::wstring& line : IdentityLines(identity)) Print(stdout, line);
    };
    observer.checked = [](const CheckResult& result) { Print(stdout, ResultLine(result)); };
    RunOutcome outcome = RunChecks(options, opos_client::SystemControlFactory(), *sources, observer);
    const RunReport& report = outcome.report;
    if (!report.cannotRun.empty()) {
        Print(stderr, L"ScanvettaCheck: " + report.cannotRun);
        return Finish(2, outcome);
    }
    Print(stdout, SummaryLine(report));

    int exitCode = report.ExitCode();
    const std::pair<const std::wstring*, std::string> outputs[] = {{&options.junitFile, JUnitXml(report)},
                                                                   {&options.reportFile, ReportText(report)}};
    for (const auto& [file, text] : outputs) {
        if (file->empty()) continue;
        if (!WriteOutputFile(*file, text, &why)) {
            Print(stderr, L"ScanvettaCheck: " + why);
            exitCode = 2;
        }
    }
    return Finish(exitCode, outcome);
}
