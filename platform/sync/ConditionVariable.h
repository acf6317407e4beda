// The condition variable that goes with platform::sync::Mutex: on Windows the system's, which
// sleeps and wakes without a kernel object of ours (under Wine without its server); elsewhere
// std::condition_variable. Waits take a predicate; the timed one is for waits on another
// thread's hold, which nothing but that thread can end (a lock that must not be waited for
// without bound).
#pragma once

#include "platform/sync/Mutex.h"

#include <chrono>
#include <mutex>

#ifndef _WIN32
#include <condition_variable>
#endif

namespace platform::sync {

#ifdef _WIN32

class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notify_one() noexcept { ::WakeConditionVariable(&variable_); }
    void notify_all() noexcept { ::WakeAllConditionVariable(&variable_); }

    // Returns with lock held and ready() true. Without a time-out the system's sleep ends only
    // when woken (spuriously too, which the loop absorbs).
    template <class Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
        while (!ready()) ::SleepConditionVariableSRW(&variable_, lock.mutex()->native_handle(), INFINITE, 0);
    }

    // As wait, but gives up at deadline: returns ready(), with lock held either way.
    template <class Predicate>
    bool wait_until(std::unique_lock<Mutex>& lock, std::chrono::steady_clock::time_point deadline, Predicate ready) {
        while (!ready()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ready();
            ::SleepConditionVariableSRW(&variable_, lock.mutex()->native_handle(), static_cast<DWORD>(left.count()), 0);
        }
        return true;
    }

private:
    CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
};

#else

using ConditionVariable = std::condition_variable;

#endif

}  // namespace platform::sync
