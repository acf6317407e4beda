// The program from start to end: common controls, the check that an OPOS Scanner control object
// is installed, then the main dialog, modal, until it closes.
#pragma once

#include "tool/chooser/ServiceObjectNames.h"
#include "tool/main_dialog/ScanvettaDlg.h"

namespace tool {

struct StartUpSettings {
    // The key whose presence says a control object is installed (HKEY_CLASSES_ROOT\OPOS.Scanner).
    RegistryKeyPath controlKey;
    MainDialogSettings dialog;
};

enum class StartUpOutcome {
    kControlNotInstalled,  // the warning was shown; no window opened
    kDialogFailed,         // the main dialog could not run (its own message said why, if it could)
    kDialogClosed,
};

// Call on a thread that is a single-threaded COM apartment.
StartUpOutcome RunScanvetta(const StartUpSettings& settings);

// HKEY_CLASSES_ROOT\OPOS.Scanner
RegistryKeyPath InstalledControlKey();

}  // namespace tool
