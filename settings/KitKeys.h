// Where the kit keeps its settings in the registry, under HKEY_LOCAL_MACHINE: the one place
// that names these keys for every reader of them.
#pragma once

namespace settings {

// The machine's settings: the defaults of every device name, and the log's.
inline constexpr wchar_t kMachineSettingsKey[] = L"SOFTWARE\\Morvantix\\OPOS\\Scanner";

// The device names of scanners: one subkey each, its default value the service object's ProgID,
// beside it that scanner's own settings.
inline constexpr wchar_t kScannerDevicesKey[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner";

}  // namespace settings
