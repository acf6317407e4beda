// The demo's walk through Scanvetta: starts a virtual scanner and Scanvetta.exe, and does what a
// tester does with them (open "MorvantixScanner", claim, enable, data events always on, three
// scans of different symbologies, the properties, the statistics, release, close, save), each
// step checked against the report. Optionally takes a picture of the main dialog on the way.
//
//   ScanvettaWalkthrough.exe REPORT-FILE [--screenshot BMP-FILE]
//
// Exit code 0 when every step reported OPOS_SUCCESS and every scan arrived.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/main_dialog/MainDialogIds.h"
#include "tool/remote/RemoteScanvetta.h"
#include "tool/remote/WindowPicture.h"
#include "virtual_scanner/VirtualScannerProcess.h"

namespace {

// Limit for each awaited report line, not for the whole walk.
constexpr DWORD kWaitMs = 30000;

// Full path of a program in this executable's own folder, whatever the current directory is: from
// C:\Demo\ScanvettaWalkthrough.exe and Scanvetta.exe it makes C:\Demo\Scanvetta.exe. The + 1 keeps
// the separator.
std::wstring ProgramNextToThis(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// Returns the exit code for failure, so that wmain can print and leave in one statement.
int Fail(const char* what) {
    std::fprintf(stderr, "walkthrough: %s\n", what);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Fail("usage: ScanvettaWalkthrough.exe REPORT-FILE [--screenshot BMP-FILE]");
    const std::wstring reportFile = argv[1];
    const std::wstring screenshot = argc >= 4 && std::wstring(argv[2]) == L"--screenshot" ? argv[3] : L"";

    std::string why;
    // Declared before tool and therefore destroyed after it, on early returns too, so the scanner
    // outlives the program that uses it.
    auto scanner = virtual_scanner::VirtualScannerProcess::Start(
        {L"--model", L"MX-200 Demo", L"--serial", L"DEMO-0002"}, &why, 20000,
        ProgramNextToThis(L"MorvantixVirtualScanner.exe"));
    if (!scanner) return Fail(why.c_str());
    auto tool = tool::remote::RemoteScanvetta::Start(ProgramNextToThis(L"Scanvetta.exe"), &why);
    if (!tool) return Fail(why.c_str());

    // The action is an argument, so it has already been carried out when step begins; step then
    // waits for its report line. A null line means that done alone decides.
    const auto step = [&](const char* name, bool done, const wchar_t* line) {
        const bool ok = done && (!line || tool->WaitForReport(line, kWaitMs));
        std::printf("walkthrough: %-40s %s\n", name, ok ? "ok" : "FAILED");
        std::fflush(stdout);
        return ok;
    };
    // From here on each step is guarded by ok: after the first failure the later ones are neither
    // carried out nor printed.
    bool ok = step("Open \"MorvantixScanner\"", tool->Open(L"MorvantixScanner"),
                   L"Scanner: Open , Result Code : OPOS_SUCCESS");
    ok = ok && step("Claim", tool->Click(IDC_CLAIM), L"Scanner: Claim , Result Code : OPOS_SUCCESS");
    ok = ok && step("Decode Data", tool->Click(IDC_DECODE_DATA),
                    L"Scanner: Set Decode Data : True , Result Code : OPOS_SUCCESS");
    ok = ok && step("Enable Device", tool->Click(IDC_ENABLE_DEVICE),
                    L"Scanner: Set Device Enabled : True , Result Code : OPOS_SUCCESS");
    ok = ok && step("Enable Data Event", tool->Click(IDC_ENABLE_DATA_EVENT),
                    L"Scanner: Set Data Event Enabled : True , Result Code : OPOS_SUCCESS");
    ok = ok && step("Always Enable Data Event", tool->Click(IDC_ALWAYS_ENABLE_DATA_EVENT), nullptr);

    // The three digits after "scan " are not part of the expected data: "scan 1044006381146221"
    // must be reported as 4006381146221.
    const struct {
        const char* scan;
        const wchar_t* typeLine;
    } scans[] = {{"scan 1044006381146221", L"Scanner: Scan Data : 4006381146221"},
                 {"scan 110MORVANTIX-128", L"Scanner: Scan Data : MORVANTIX-128"},
                 {"scan 204https://example.com/qr", L"Scanner: Scan Data : https://example.com/qr"}};
    // The next scan is sent only once the line of the one before has been found in the report.
    for (const auto& scan : scans) ok = ok && step(scan.scan, scanner->Command(scan.scan) == "ok", scan.typeLine);

    ok = ok && step("Get Properties", tool->Click(IDC_GET_PROPERTIES), L"// Properties");
    ok = ok && step("Retrieve Statistics", tool->ClickButton(L"Retrieve Statistics"),
                    L"Scanner: Retrieve Statistics : Success , Result Code : OPOS_SUCCESS");
    // Taken while the device is still open and claimed. A failed picture is printed but leaves ok
    // alone, so it does not change the exit code.
    if (ok && !screenshot.empty()) {
        const HRESULT saved = tool::remote::SaveWindowPicture(tool->Dialog(), screenshot);
        std::printf("walkthrough: %-40s %s\n", "screenshot of the main dialog", SUCCEEDED(saved) ? "ok" : "FAILED");
    }
    ok = ok && step("Release", tool->Click(IDC_RELEASE), L"Scanner: Release , Result Code : OPOS_SUCCESS");
    ok = ok && step("Close", tool->Click(IDC_CLOSE), L"Scanner: Close , Result Code : OPOS_SUCCESS");
    ::DeleteFileW(reportFile.c_str());
    // The old file is deleted even after a failed step, so that a report from an earlier run is
    // not taken for this one's.
    ok = ok && step("Save to File", tool->SaveReport(reportFile), nullptr);
    // Outside the ok chain, so Scanvetta is asked to end after a failure too. An empty result
    // counts as a failure and is tested before it is dereferenced.
    const auto exitCode = tool->Close();
    ok = ok && step("Scanvetta ends", exitCode && *exitCode == 0, nullptr);
    return ok ? 0 : 1;
}
