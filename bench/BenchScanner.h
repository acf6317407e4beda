// The device stack benchmarks' scanner: a virtual scanner in this process with the program's
// own IDs; nullptr, said on standard error, when it cannot be published.
#pragma once

#include "virtual_scanner/VirtualScanner.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace bench {

inline std::unique_ptr<virtual_scanner::VirtualScanner> StartBenchScanner(uint16_t vendorId, uint16_t productId) {
    virtual_scanner::VirtualScannerSetup setup;
    setup.device.vendorId = vendorId;
    setup.device.productId = productId;
    std::string why;
    auto scanner = virtual_scanner::VirtualScanner::Start(setup, &why);
    if (!scanner) std::fprintf(stderr, "cannot start the virtual scanner: %s\n", why.c_str());
    return scanner;
}

}  // namespace bench
