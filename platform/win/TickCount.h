// Time-out arithmetic on the 32-bit millisecond tick counter. The counter wraps after about
// 49.7 days; comparing elapsed times (unsigned subtraction) stays right across the wrap,
// where comparing against a precomputed deadline does not. Portable: takes the ticks as values.
#pragma once

#include <cstdint>

namespace platform::win {

inline uint32_t TicksElapsed(uint32_t start, uint32_t now) noexcept { return now - start; }

inline bool TimedOut(uint32_t start, uint32_t now, uint32_t timeoutMs) noexcept {
    return TicksElapsed(start, now) >= timeoutMs;
}

// Milliseconds left of timeoutMs after start, 0 once it has passed.
inline uint32_t TicksRemaining(uint32_t start, uint32_t now, uint32_t timeoutMs) noexcept {
    const uint32_t elapsed = TicksElapsed(start, now);
    return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

}  // namespace platform::win
