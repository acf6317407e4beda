// Whether and where the diagnostics log is written.
//
// Read from the kit's settings key (HKEY_LOCAL_MACHINE\SOFTWARE\Morvantix\OPOS\Scanner):
//   LogLevel  REG_DWORD  0 off, 1 errors, 2 information, 3 trace   default 0
//   LogFile   REG_SZ     the file (its folders are made)           default DefaultLogFile()
//   LogWire   REG_DWORD  0 off, 1 HID reports with labels masked, 2 unmasked   default 0
// Each is overridden for one process by an environment variable:
//   MORVANTIX_LOG_LEVEL   one digit 0-3
//   MORVANTIX_LOG_FILE    a path; only where AllowTestOverrides (REG_DWORD, same key) is 1
//   MORVANTIX_LOG_WIRE    one digit 0-2; 2 (labels in clear) only where the key sets 2 already
//                         or AllowTestOverrides is 1
// Any process can set its environment, so outside a test machine the environment may turn the
// log down or on, never show labels the administrator keeps masked or move the file.
// As with the HID settings, a value that is missing, of the wrong type or out of range is
// ignored and the next source down decides.
#pragma once

#include "platform/diag/Logger.h"

#include <windows.h>

#include <memory>
#include <string>

namespace platform::diag {

struct LogSettings {
    Level level = Level::Off;
    std::wstring file;  // empty only while the level is Off
    WireMode wire = WireMode::Off;  // recorded only at level Info or above
    bool testOverridesAllowed = false;  // AllowTestOverrides is 1 in the key
    std::string refusedOverrides;       // the environment variables ignored, each after a blank
};

// Reads the key (the kit's settings key, settings/KitKeys.h; tests use a scratch key of their
// own) and the environment now; view is the registry view the key is read in (0: the process's own).
LogSettings ReadLogSettingsFrom(HKEY root, const wchar_t* subKey, REGSAM view = 0);

// <common application data>\Morvantix\OPOS\Scanner.log (C:\ProgramData\... on current Windows).
std::wstring DefaultLogFile();

// The log these settings ask for; nullptr when they switch it off (then no file is made). about
// goes into its first line (Logger.h).
std::unique_ptr<Logger> MakeLogger(const LogSettings& settings, LoggerLimits limits = {}, std::string_view about = {});

}  // namespace platform::diag
