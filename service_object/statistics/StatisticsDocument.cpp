/*
 * Builds the statistics XML as text, line by line, with fixed indentation and CR LF line ends.
 * Statistics classes first collect their entries with AppendParameter; Build then places that text
 * in the event section and adds the equipment section. The equipment lines come from the device,
 * or are written as empty elements when there is none. Nothing is kept between calls.
 */
#include "service_object/statistics/StatisticsDocument.h"

#include "service_object/statistics/StatisticsDevice.h"
#include "service_object/statistics/StatisticsText.h"

#include <algorithm>

namespace StatisticsDocument {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMaker = "Morvantix";
constexpr std::string_view kNamespaceAttributes =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\""
    " xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\"";

// These values index kEquipmentNames, so both must stay in the same order. AppendNoDeviceLines
// also relies on the run from kModelName to kInstallationDate having no gaps.
enum Equipment : std::size_t {
    kUnifiedPOSVersion, kDeviceCategory, kManufacturerName, kModelName, kSerialNumber,
    kManufactureDate, kMechanicalRevision, kFirmwareRevision, kInterface, kInstallationDate
};

void AppendLine(std::string& out, std::string_view text) {
    out += text;
    out += kLineEnd;
}

// value is written as given: callers escape what came from the device.
void AppendElement(std::string& out, std::size_t index, std::string_view value) {
    const std::string_view name = kEquipmentNames[index];
    out += "     <";
    out += name;
    out += '>';
    out += value;
    out += "</";
    out += name;
    out += '>';
    out += kLineEnd;
}

// The category is carried in the UPOS attribute of an element without content, so AppendElement
// cannot write it.
void AppendCategory(std::string& out, std::string_view category) {
    out += "     <";
    out += kEquipmentNames[kDeviceCategory];
    out += " UPOS=\"";
    out += category;
    out += "\" />";
    out += kLineEnd;
}

void AppendDeviceLines(std::string& out, const StatisticsDevice& device) {
    using StatisticsText::EscapeXml;
    AppendCategory(out, EscapeXml(device.GetDeviceCategory()));
    AppendElement(out, kManufacturerName, kMaker);
    AppendElement(out, kModelName, EscapeXml(device.GetModelName()));
    // The table order is the output order. All six values are fetched before the first of them is
    // written.
    const std::pair<std::size_t, std::string> optional[] = {
        {kSerialNumber, device.GetSerialNumber()},
        {kManufactureDate, device.GetManufactureDate()},
        {kMechanicalRevision, device.GetMechanicalRevision()},
        {kFirmwareRevision, device.GetFirmwareRevision()},
        {kInterface, device.GetInterface()},
        {kInstallationDate, device.GetInstallationDate()},
    };
    for (const auto& [index, value] : optional) {
        // With a device present, an empty value drops its element altogether, unlike the case
        // without a device, where the element stays and is empty.
        if (!value.empty()) AppendElement(out, index, EscapeXml(value));
    }
}

void AppendNoDeviceLines(std::string& out) {
    AppendCategory(out, "");
    AppendElement(out, kManufacturerName, kMaker);
    for (std::size_t index = kModelName; index <= kInstallationDate; ++index) AppendElement(out, index, "");
}

}  // namespace

bool IsEquipmentName(std::string_view name) {
    // The whole name has to match, including upper and lower case.
    return std::find(kEquipmentNames.begin(), kEquipmentNames.end(), name) != kEquipmentNames.end();
}

// Appends one complete block, so calls can follow each other on the same text. The name goes in
// unescaped and must already be valid XML text.
void AppendParameter(std::string& eventText, std::string_view name, int32_t value) {
    AppendLine(eventText, "    <Parameter>");
    eventText += "      <Name>";
    eventText += name;
    AppendLine(eventText, "</Name>");
    eventText += "      <Value>";
    eventText += std::to_string(value);
    AppendLine(eventText, "</Value>");
    AppendLine(eventText, "    </Parameter>");
}

std::string Build(std::string_view version, std::string_view eventText, const StatisticsDevice* device) {
    std::string out;
    AppendLine(out, "<?xml version='1.0' ?>");
    out += "<UPOSStat version=\"";
    out += version;
    out += "\" ";
    out += kNamespaceAttributes;
    AppendLine(out, ">");
    AppendLine(out, "  <Event>");
    // Inserted verbatim, so it must consist of whole, finished lines; an empty text leaves the
    // event section without entries.
    out += eventText;
    AppendLine(out, "  </Event>");
    AppendLine(out, "  <Equipment>");
    AppendElement(out, kUnifiedPOSVersion, version);
    if (device) {
        AppendDeviceLines(out, *device);
    } else {
        AppendNoDeviceLines(out);
    }
    AppendLine(out, "  </Equipment>");
    // The closing tag gets no line end, so the document stops right after it.
    out += "</UPOSStat>";
    return out;
}

}  // namespace StatisticsDocument
