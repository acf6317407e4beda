// A log line for something that may happen at every label (a scanner sending codes we do not
// know, say): the first occurrence is logged at once, later ones are counted and logged together,
// at most once per interval, with their number and the last one's detail; what is still counted
// when the object goes is logged then. So a flood costs one line a second, and nothing goes
// untold. Used by one thread (its owner says which).
#pragma once

#include "platform/diag/Log.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::diag {

class ThrottledLine {
public:
    using Clock = std::chrono::steady_clock;

    // what: the line's text without its detail ("label dropped, no known symbology code").
    ThrottledLine(Level level, const char* subsystem, const char* what,
                  std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~ThrottledLine();
    ThrottledLine(const ThrottledLine&) = delete;
    ThrottledLine& operator=(const ThrottledLine&) = delete;

    // detail may be empty: the line then tells only what happened and how often.
    void Count(std::string_view detail, Clock::time_point now = Clock::now()) noexcept;

private:
    void Tell() noexcept;

    const Level level_;
    const char* const subsystem_;
    const char* const what_;
    const std::chrono::milliseconds interval_;
    std::optional<Clock::time_point> lastTold_;
    uint64_t untold_ = 0;
    std::string lastDetail_;
};

}  // namespace platform::diag
