// A file given to --replay may be anything: reading it, building the script and running its
// schedule to the end must not fail, read outside the text or loop; the masker, fed the same
// bytes cut into reports, must keep their length.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "device/wire/LabelMasker.h"
#include "virtual_scanner/replay/ReplaySchedule.h"
#include "virtual_scanner/replay/WireLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace virtual_scanner::replay;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::istringstream in(text);
    auto read = ReadWireLog(in);
    if (auto* log = std::get_if<WireLog>(&read)) {
        for (const RecordedDevice& device : log->devices) {
            ReplaySchedule schedule(BuildScript(device), 1.0, std::chrono::milliseconds(100));
            auto now = ReplaySchedule::Clock::time_point{} + std::chrono::hours(1);
            schedule.Start(now);
            // The host makes every recorded request, one every 10 ms; the steps are bounded by
            // the items, requests and give-ups there are.
            const size_t bound = 4 * (schedule.script().items.size() + schedule.script().requests.size()) + 16;
            size_t steps = 0;
            for (const ScriptRequest& request : schedule.script().requests) {
                schedule.OnRequest(request.type, now);
                while (schedule.Next(now, true)) {
                    if (++steps > bound) __builtin_trap();
                }
                now += std::chrono::milliseconds(10);
            }
            while (!schedule.RoundOver()) {
                const auto wake = schedule.WakeAt();
                if (wake == ReplaySchedule::Clock::time_point::max()) __builtin_trap();
                now = std::max(now, wake);
                while (schedule.Next(now, true)) {
                    if (++steps > bound) __builtin_trap();
                }
            }
        }
    }

    device::wire::LabelMasker masker;
    const size_t cut = size > 0 ? data[0] % 64 + 1 : 1;
    for (size_t at = 0; at < text.size(); at += cut) {
        std::string report = text.substr(at, cut);
        masker.Mask(report.data(), report.size());
        if (report.size() != std::min(cut, text.size() - at)) __builtin_trap();
    }
    return 0;
}
