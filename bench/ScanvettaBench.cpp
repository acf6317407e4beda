// Scanvetta's main dialog against the real stack (our control object, MorvantixOposSO.dll, the
// virtual scanner program): the time to insert one report entry when the report already holds
// 100, 1,000 and 10,000 entries, and the time of one status timer refresh (State, Claimed,
// DeviceEnabled, DataCount read through the control from the service object). Prints figures;
// never a test.
//
//   cmake/wine-run build/win64/bench/bench_scanvetta.exe [--insertions 50] [--refreshes 200]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/com/ComApartment.h"
#include "platform/ui/SaveFileDialog.h"
#include "bench/BenchStack.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/main_dialog/ScanvettaDlg.h"
#include "tool/report/ReportClock.h"

namespace {

const wchar_t* const kVendor = L"C6F1";
const wchar_t* const kProduct = L"0E21";
// A typical entry: a scan's data line.
const wchar_t* const kLine = L"Scanner: Scan Data : 4006381146221";

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Option(int argc, wchar_t** argv, const wchar_t* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], name) == 0) return std::max(1, _wtoi(argv[i + 1]));
    return fallback;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int insertions = Option(argc, argv, L"--insertions", 50);
    const int refreshes = Option(argc, argv, L"--refreshes", 200);
    platform::com::ComApartment apartment;
    bench::BenchStack stack(kVendor, kProduct);
    if (!stack.Ready()) return 1;

    tool::LocalClock clock;
    platform::ui::SystemSaveFileDialog saveFileDialog;  // never shown here
    tool::CScanvettaDlg dialog(
        {opos_client::SystemControlFactory(), &clock, &saveFileDialog, tool::ScannerServiceObjectsKey()});
    if (!dialog.Create(nullptr)) {
        std::fprintf(stderr, "cannot create the main dialog\n");
        return 1;
    }
    HWND report = dialog.Item(IDC_REPORT);

    // One insertion at each size: the report is filled to the size in one go, then entries are
    // inserted as the dialog inserts them (time stamp, line, at the top, scrolled there). Shown,
    // every insertion repaints the box at once; hidden, it is the edit box's own work alone.
    std::printf("report entry insertion (average of %d, entry of %zu characters):\n", insertions,
                std::wcslen(kLine) + 16);
    for (const bool shown : {true, false}) {
        ::ShowWindow(dialog.Handle(), shown ? SW_SHOW : SW_HIDE);
        for (int size : {100, 1000, 10000}) {
            std::wstring filled;
            const std::wstring entry = L"[00:00:00] " + std::wstring(kLine) + L"\r\n\r\n";
            for (int i = 0; i < size; ++i) filled += entry;
            ::SetWindowTextW(report, filled.c_str());
            const auto start = Clock::now();
            for (int i = 0; i < insertions; ++i) dialog.AddReportLine(kLine);
            const double perEntry = MillisecondsSince(start) / insertions;
            std::printf("  dialog %-6s %6d entries (%7zu characters): %8.3f ms per entry\n", shown ? "shown," : "hidden,",
                        size, filled.size(), perEntry);
        }
    }
    ::SetWindowTextW(report, L"");
    ::ShowWindow(dialog.Handle(), SW_SHOW);

    opos_client::COposScanner& control = dialog.Scanner();
    if (control.Open(L"MorvantixScanner") != 0 || control.ClaimDevice(6000) != 0) {
        std::fprintf(stderr, "cannot open and claim \"MorvantixScanner\"\n");
        return 1;
    }
    control.SetDeviceEnabled(TRUE);
    const auto start = Clock::now();
    for (int i = 0; i < refreshes; ++i) ::SendMessageW(dialog.Handle(), WM_TIMER, 0, 0);
    const double perRefresh = MillisecondsSince(start) / refreshes;
    std::printf("status timer refresh (4 property reads through the control and the service object, claimed and "
                "enabled): %.3f ms (average of %d)\n",
                perRefresh, refreshes);
    std::printf("  pane 0: \"%ls\", pane 2: \"%ls\"\n", dialog.StatusBar().Text(0).c_str(),
                dialog.StatusBar().Text(2).c_str());
    control.ReleaseDevice();
    control.Close();
    ::DestroyWindow(dialog.Handle());
    return 0;
}
