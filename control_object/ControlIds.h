// Resource numbers and the fixed texts of MorvantixScannerControl.dll.
#pragma once

#define IDS_CONTROL_PROJNAME 100
#define IDR_OPOSSCANNER 102

#ifdef __cplusplus
#include "MorvantixVersion.h"

#include <string_view>

namespace control_texts {

constexpr std::wstring_view kDescription = L"Morvantix OPOS Scanner Control Object";
// The control's version (the top CMakeLists.txt) in the OPOS form. A service object whose
// major version differs is refused.
constexpr long kVersion = MORVANTIX_CONTROL_VERSION_OPOS;
constexpr long kMajorVersionUnit = 1000000;
// The device class handed to OpenService.
constexpr std::wstring_view kDeviceClass = L"Scanner";
// Where the device names of scanner service objects are installed, under HKEY_LOCAL_MACHINE.
constexpr std::wstring_view kScannerDevicesKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner";

}  // namespace control_texts
#endif
