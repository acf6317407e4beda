// A recursive lock for the threads of one process that owns its CRITICAL_SECTION. Where such
// a lock lives and dies with each claim, use this rather than std::recursive_mutex: under
// winpthreads that one's destructor does nothing, and the kernel object contention made for it
// stays behind, one handle per lock.
#pragma once

#include <windows.h>

namespace platform::win {

class CriticalSection {
public:
    CriticalSection() noexcept { ::InitializeCriticalSection(&section_); }
    ~CriticalSection() { ::DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // The names std::lock_guard and std::unique_lock expect.
    void lock() noexcept { ::EnterCriticalSection(&section_); }
    void unlock() noexcept { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

}  // namespace platform::win
