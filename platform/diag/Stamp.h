// When and on which thread a line was logged: taken on the caller's thread. The clock and the
// thread ID come from the platform (StampWin.cpp, StampPosix.cpp).
#pragma once

#include <cstdint>

namespace platform::diag {

struct Stamp {
    uint16_t year = 0, month = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;  // local time
    uint32_t thread = 0;
};

Stamp CurrentStamp() noexcept;
// The process's ID, as lines that several processes write into one file name it.
uint32_t CurrentProcessId() noexcept;

}  // namespace platform::diag
