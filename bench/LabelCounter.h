// The device stack benchmarks' receiver of labels: counts what the reader hands over, and waits
// until it has handed over what was sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct LabelCounter {
    static void Callback(const std::vector<std::string>& texts, void* context) {
        auto* self = static_cast<LabelCounter*>(context);
        self->labels += texts.size();
        self->batches += 1;
    }
    // The reader falls behind a scanner that scans back to back; the link buffers the rest.
    // Waits until it has handed everything over, or made no progress for 3 s.
    void WaitForAll(size_t sent) const {
        using Clock = std::chrono::steady_clock;
        size_t seen = 0;
        Clock::time_point progress = Clock::now();
        while (labels < sent && Clock::now() - progress < std::chrono::seconds(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (labels != seen) {
                seen = labels;
                progress = Clock::now();
            }
        }
    }

    std::atomic<size_t> labels{0};
    std::atomic<size_t> batches{0};
};

}  // namespace bench
