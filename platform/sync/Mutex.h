// A lock for state that threads hand back and forth many times a second (the event thread's
// wake). On Windows it is a slim reader/writer lock taken exclusively: a contended turn costs no
// kernel object, and under Wine no round trip to its server, where the toolchain's std::mutex
// (winpthreads) sets and waits on an event each time. Elsewhere it is std::mutex, which the
// thread sanitizer understands. Lockable: use it with std::lock_guard and std::unique_lock.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#endif

namespace platform::sync {

#ifdef _WIN32

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() noexcept { ::AcquireSRWLockExclusive(&lock_); }
    bool try_lock() noexcept { return ::TryAcquireSRWLockExclusive(&lock_) != FALSE; }
    void unlock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }

    PSRWLOCK native_handle() noexcept { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

#else

using Mutex = std::mutex;

#endif

}  // namespace platform::sync
