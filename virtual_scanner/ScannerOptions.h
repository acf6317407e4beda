// The virtual scanner program's command-line options. Portable: parsing only.
#pragma once

#include "virtual_scanner/ScannerModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace virtual_scanner {

struct ScannerOptions {
    uint16_t vendorId = 0;   // defaults: the IDs the service object looks for on this machine
    uint16_t productId = 0;
    std::optional<uint16_t> attributesVendorId;   // what the device reports, if not the path's
    std::optional<uint16_t> attributesProductId;
    std::string instance;    // the instance part of the interface path; empty: made up
    bool upperCasePath = false;
    uint16_t inputReportLength = 65;
    uint16_t outputReportLength = 65;
    uint8_t reportId = 2;
    DeviceInformation information;
    std::optional<std::string> send;  // --send: a command for the running scanner of `instance`
    bool help = false;
};

// Options in argument order (argv without the program name). Defaults for the IDs come in
// from the caller. The options, or why they are refused.
std::variant<ScannerOptions, std::string> ParseScannerOptions(const std::vector<std::string>& arguments,
                                                              uint16_t defaultVendorId, uint16_t defaultProductId);

// The --help text, several lines.
std::string ScannerOptionsHelp();

}  // namespace virtual_scanner
