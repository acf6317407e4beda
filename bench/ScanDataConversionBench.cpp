// Cost of turning a 4096-byte label into ScanData in each BinaryConversion mode: the event
// thread does this (twice with DecodeData) for every delivered label.
#include <benchmark/benchmark.h>

#include "opos/OposConstants.h"
#include "scan_data/InputDataConverter.h"
#include "scan_data/ScanProperties.h"

#include <string>
#include <vector>

namespace {

std::string Label(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(0x20 + i % 0x5F);  // printable, no zero byte
    }
    return bytes;
}

void Convert4096(benchmark::State& state) {
    const auto mode = static_cast<uint32_t>(state.range(0));
    const std::string bytes = Label(4096);
    std::vector<char16_t> destination(kScanPropertyCapacity);
    for (auto _ : state) {
        destination[0] = u'\0';
        InputDataConverter(mode).Convert(bytes, destination.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Convert4096)
    ->ArgName("mode")
    ->Arg(OPOS_BC_NONE)
    ->Arg(OPOS_BC_NIBBLE)
    ->Arg(OPOS_BC_DECIMAL);

}  // namespace

BENCHMARK_MAIN();
