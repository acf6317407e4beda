// Scanvetta.exe: a dialog program on one thread, a single-threaded COM apartment whose message
// loop (the main dialog's) also carries the hosted control's events.
#include <windows.h>

#include "platform/com/ComApartment.h"
#include "platform/com/ComError.h"
#include "platform/diag/ProcessLog.h"
#include "platform/diag/win/LogSettings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SaveFileDialog.h"
#include "settings/KitKeys.h"
#include "tool/app/StartUp.h"
#include "tool/report/ReportClock.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The diagnostics log, as the machine's settings ask (off unless LogLevel says otherwise).
    const auto log = platform::diag::AcquireProcessLog(
        [] { return platform::diag::MakeLogger(platform::diag::ReadLogSettingsFrom(HKEY_LOCAL_MACHINE, settings::kMachineSettingsKey, settings::kSettingsView)); });
    platform::com::ComApartment apartment;
    if (FAILED(apartment.Result())) {
        platform::ui::ShowMessageBox(nullptr, platform::com::ComError(apartment.Result(), L"").Text(), L"Scanvetta",
                                     MB_OK | MB_ICONERROR);
        return 1;
    }
    tool::LocalClock clock;
    platform::ui::SystemSaveFileDialog saveFileDialog;
    const tool::StartUpSettings settings{
        tool::InstalledControlKey(),
        {opos_client::SystemControlFactory(), &clock, &saveFileDialog, tool::ScannerServiceObjectsKey()}};
    switch (tool::RunScanvetta(settings)) {
    case tool::StartUpOutcome::kDialogClosed:
        return 0;
    case tool::StartUpOutcome::kControlNotInstalled:
        return 2;
    case tool::StartUpOutcome::kDialogFailed:
        break;
    }
    return 3;
}
