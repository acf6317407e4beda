// Sets the calling thread's locale for a scope and restores the previous one when the scope
// ends, on every path out of it.
#pragma once

#include <windows.h>

namespace platform::win {

class ThreadLocaleGuard {
public:
    explicit ThreadLocaleGuard(LCID locale) noexcept : previous_(::GetThreadLocale()) { ::SetThreadLocale(locale); }
    ThreadLocaleGuard(const ThreadLocaleGuard&) = delete;
    ThreadLocaleGuard& operator=(const ThreadLocaleGuard&) = delete;
    ~ThreadLocaleGuard() { ::SetThreadLocale(previous_); }

private:
    LCID previous_;
};

}  // namespace platform::win
