/*
 * Installs the stack first and starts the scanner process only if that worked; a failure at either
 * step leaves scanner_ null, which is what Ready() reports as false.
 */
#include "bench/BenchStack.h"

#include <cstdio>
#include <string>

namespace bench {

BenchStack::BenchStack(const wchar_t* vendorId, const wchar_t* productId) : installation_(vendorId, productId) {
    if (!installation_.Installed()) {
        std::fprintf(stderr, "cannot install the stack: %s\n", installation_.Why().c_str());
        return;
    }
    std::string why;
    scanner_ = virtual_scanner::VirtualScannerProcess::Start(
        {L"--vid", vendorId, L"--pid", productId, L"--model", L"MX-BENCH"}, &why);
    if (!scanner_) std::fprintf(stderr, "cannot start the virtual scanner: %s\n", why.c_str());
}

}  // namespace bench
