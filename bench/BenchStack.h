// What a benchmark of the whole stack sets up first, the same way for each: the stack installed in
// the build tree's Wine prefix with the benchmark's own vendor and product ID, and a virtual
// scanner of those IDs running. The scanner stops before the installation is undone.
#pragma once

#include <memory>

#include "service_object/com/tests/end_to_end/StackInstallation.h"
#include "virtual_scanner/VirtualScannerProcess.h"

namespace bench {

class BenchStack {
public:
    // IDs as the virtual scanner's options take them ("C6EB"). Check Ready(); what failed is on
    // standard error.
    BenchStack(const wchar_t* vendorId, const wchar_t* productId);

    bool Ready() const { return scanner_ != nullptr; }
    virtual_scanner::VirtualScannerProcess& Scanner() { return *scanner_; }

private:
    end_to_end::StackInstallation installation_;  // declared first: undone last
    std::unique_ptr<virtual_scanner::VirtualScannerProcess> scanner_;
};

}  // namespace bench
