// The time limit of one transfer on the 32-bit millisecond tick counter. It compares the time
// elapsed since the start, so the counter's wrap after about 49.7 days does no harm; a deadline
// computed as start + timeout would lie "before" the start across the wrap and end the wait at
// once. Portable: the ticks are passed in.
#pragma once

#include <cstdint>

#include "platform/win/TickCount.h"

namespace Transmission {

class TransferDeadline {
public:
    TransferDeadline(uint32_t startTicks, uint32_t timeoutMs) noexcept : start_(startTicks), timeout_(timeoutMs) {}

    // May the transfer still be waited for at now? (Up to and including the last millisecond.)
    bool StillOpen(uint32_t nowTicks) const noexcept {
        return platform::win::TicksElapsed(start_, nowTicks) <= timeout_;
    }
    // Milliseconds the transfer may still be waited for at now; 0 once the time is up.
    uint32_t Remaining(uint32_t nowTicks) const noexcept {
        return platform::win::TicksRemaining(start_, nowTicks, timeout_);
    }

private:
    uint32_t start_;
    uint32_t timeout_;
};

}  // namespace Transmission
