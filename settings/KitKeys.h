// Where the kit keeps its settings in the registry, under HKEY_LOCAL_MACHINE: the one place
// that names these keys for every reader of them.
#pragma once

#include <windows.h>

namespace settings {

// The registry view of the kit's settings. A 32-bit process is redirected to WOW6432Node under
// HKLM\SOFTWARE; both bitnesses read the 64-bit view instead, so that one value serves the
// applications of both (on 32-bit Windows the flag is ignored). The device names themselves are
// registered in both views, since a control object looks its device name up in its own.
inline constexpr REGSAM kSettingsView = KEY_WOW64_64KEY;

// The machine's settings: the defaults of every device name, and the log's.
inline constexpr wchar_t kMachineSettingsKey[] = L"SOFTWARE\\Morvantix\\OPOS\\Scanner";

// The device names of scanners: one subkey each, its default value the service object's ProgID,
// beside it that scanner's own settings.
inline constexpr wchar_t kScannerDevicesKey[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner";

}  // namespace settings
