// Parse cost of the scanner's data messages: the reader thread parses every one twice
// (recognise, then extract), so this bounds how fast labels can flow.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/MXMessage.h"

namespace {

std::string DataMessage(const std::string& text) {
    Communication::OPOS::MXMessage m;
    m.AddIntField("MType", 2);
    m.AddIntField("DLen", static_cast<int32_t>(text.size()));
    m.AddField("DMain", text);
    return m.ToString();
}

void ParseDataMessage(benchmark::State& state) {
    const std::string wire = DataMessage("1044006381146221" + std::string(state.range(0), '7'));
    for (auto _ : state) {
        Communication::OPOS::MXMessage m;
        benchmark::DoNotOptimize(m.Parse(wire));
        benchmark::DoNotOptimize(m.GetField("DMain"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
// 0: a typical EAN-13 label; 1000: a long two-dimensional label.
BENCHMARK(ParseDataMessage)->Arg(0)->Arg(1000);

void EncodeRequest(benchmark::State& state) {
    for (auto _ : state) {
        Communication::OPOS::MXMessage m;
        m.AddIntField("MType", 6);
        m.AddIntField("Exec", 0);
        m.AddField("Param1", "1");
        benchmark::DoNotOptimize(m.ToCString());
    }
}
BENCHMARK(EncodeRequest);

}  // namespace

BENCHMARK_MAIN();
