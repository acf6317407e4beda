// The UnifiedPOS statistics document (UPOSStat) that RetrieveStatistics returns, byte for byte:
// "\r\n" line ends, no line end after the last line. Portable, stateless.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class StatisticsDevice;

namespace StatisticsDocument {

// The equipment names in document order.
inline constexpr std::array<std::string_view, 10> kEquipmentNames = {
    "UnifiedPOSVersion", "DeviceCategory", "ManufacturerName", "ModelName", "SerialNumber",
    "ManufactureDate", "MechanicalRevision", "FirmwareRevision", "Interface", "InstallationDate"};

// Exact, case-sensitive comparison with the equipment names.
bool IsEquipmentName(std::string_view name);

// Appends one parameter block of the event section.
void AppendParameter(std::string& eventText, std::string_view name, int32_t value);

// The whole document around eventText (parameter blocks, possibly none). With a device the
// equipment section carries its texts, escaped for XML; without one, the empty form.
std::string Build(std::string_view version, std::string_view eventText, const StatisticsDevice* device);

}  // namespace StatisticsDocument
