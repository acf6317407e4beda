// The millisecond tick counter the event queue paces itself by: 32 bits wide and wrapping, as
// the Windows tick count does. Injectable, so that tests can place it anywhere, the wrap
// included.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

using TickSource = std::function<uint32_t()>;

// A steady clock in milliseconds, cut to 32 bits like the Windows tick count.
inline uint32_t SteadyTickCount() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}
