// The native build's clock and thread ID (tests and benchmarks).
#include "platform/diag/Stamp.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform::diag {

Stamp CurrentStamp() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    Stamp stamp;
    // tm counts years from 1900 and months from 0: 126 and 2 become 2026 and 3.
    stamp.year = static_cast<uint16_t>(local.tm_year + 1900);
    stamp.month = static_cast<uint16_t>(local.tm_mon + 1);
    stamp.day = static_cast<uint16_t>(local.tm_mday);
    stamp.hour = static_cast<uint16_t>(local.tm_hour);
    stamp.minute = static_cast<uint16_t>(local.tm_min);
    stamp.second = static_cast<uint16_t>(local.tm_sec);
    // The division cuts instead of rounding, so 999,999,999 ns gives 999, never 1000.
    stamp.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
    // The kernel's thread ID, the number Linux tools show, not the pthread_self handle.
    stamp.thread = static_cast<uint32_t>(::syscall(SYS_gettid));
    return stamp;
}

uint32_t CurrentProcessId() noexcept { return static_cast<uint32_t>(::getpid()); }

}  // namespace platform::diag
