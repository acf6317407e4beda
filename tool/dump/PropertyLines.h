// The property lines of the test report: "Scanner: <label> : <value>". The property pages and
// the property dump print the same property the same way, so both build their lines here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tool {

std::wstring PropertyLine(std::wstring_view label, std::wstring_view value);
// "True" / "False".
std::wstring TrueFalseLine(std::wstring_view label, bool value);
// The plain signed decimal number (versions are not split into major, minor and build).
std::wstring NumberLine(std::wstring_view label, long value);
// The value named by the shared result-code table (states, power states, open results too).
std::wstring ResultCodeLine(std::wstring_view label, long value);

// Properties whose values form a short list of constants, each named by its value.
enum class ValueList { kBinaryConversion, kCapPowerReporting, kPowerNotify };
// No line for a value outside the list: the caller decides what an unnamed value leaves behind.
std::optional<std::wstring> ListedLine(std::wstring_view label, ValueList list, long value);

// Labels that differ between the pages and the dump, or that several places print.
namespace labels {
inline constexpr std::wstring_view kBinaryConversion = L"Binary Conversion";
inline constexpr std::wstring_view kCapPowerReporting = L"Capability Power Reporting";
inline constexpr std::wstring_view kCapStatisticsReporting = L"Capability Statistics Reporting";
inline constexpr std::wstring_view kCapUpdateStatistics = L"Capability Update Statistics";
inline constexpr std::wstring_view kCapCompareFirmwareVersion = L"Capability Compare Firmware Version";
// The page's button and the dump spell this one differently; both texts belong to the report.
inline constexpr std::wstring_view kCapUpdateFirmwarePage = L"Capability Update Firmware";
inline constexpr std::wstring_view kCapUpdateFirmwareDump = L"Capability UpdateFirmware";
inline constexpr std::wstring_view kCheckHealthText = L"Check Health Text";
inline constexpr std::wstring_view kPowerState = L"Power State";
inline constexpr std::wstring_view kResultCode = L"Result Code";
inline constexpr std::wstring_view kResultCodeExtended = L"Result Code Extended";
inline constexpr std::wstring_view kState = L"State";
inline constexpr std::wstring_view kOpenResult = L"Open Result";
inline constexpr std::wstring_view kControlObjectDescription = L"Control Object Description";
inline constexpr std::wstring_view kControlObjectVersion = L"Control Object Version";
inline constexpr std::wstring_view kServiceObjectDescription = L"Service Object Description";
inline constexpr std::wstring_view kServiceObjectVersion = L"Service Object Version";
inline constexpr std::wstring_view kDeviceDescription = L"Device Description";
inline constexpr std::wstring_view kDeviceName = L"Device Name";
}  // namespace labels

}  // namespace tool
