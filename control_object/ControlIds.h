// Resource numbers and the fixed texts of MorvantixScannerControl.dll.
#pragma once

#define IDS_CONTROL_PROJNAME 100
#define IDR_OPOSSCANNER 102

#ifdef __cplusplus
#include <string_view>

namespace control_texts {

constexpr std::wstring_view kDescription = L"Morvantix OPOS Scanner Control Object";
// Version 1.14.0 in the OPOS form (major * 1000000 + minor * 1000 + build). A service object
// whose major version differs is refused.
constexpr long kVersion = 1014000;
constexpr long kMajorVersionUnit = 1000000;
// The device class handed to OpenService.
constexpr std::wstring_view kDeviceClass = L"Scanner";
// Where the device names of scanner service objects are installed, under HKEY_LOCAL_MACHINE.
constexpr std::wstring_view kScannerDevicesKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner";

}  // namespace control_texts
#endif
