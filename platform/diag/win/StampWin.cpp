/*
 * Takes the local wall-clock time, the calling thread's ID and the process ID from Windows; being
 * local time, successive stamps can step back when the clock is set.
 */
#include "platform/diag/Stamp.h"

#include <windows.h>

namespace platform::diag {

Stamp CurrentStamp() noexcept {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    Stamp stamp;
    stamp.year = now.wYear;
    stamp.month = now.wMonth;
    stamp.day = now.wDay;
    stamp.hour = now.wHour;
    stamp.minute = now.wMinute;
    stamp.second = now.wSecond;
    stamp.millisecond = now.wMilliseconds;
    stamp.thread = ::GetCurrentThreadId();
    return stamp;
}

uint32_t CurrentProcessId() noexcept { return ::GetCurrentProcessId(); }

}  // namespace platform::diag
