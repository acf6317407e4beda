// The condition variable that goes with platform::sync::Mutex: on Windows the system's, which
// sleeps and wakes without a kernel object of ours (under Wine without its server); elsewhere
// std::condition_variable. Only the untimed wait with a predicate is offered: a wait that needs
// a deadline has a cause that can signal it instead.
#pragma once

#include "platform/sync/Mutex.h"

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

private:
    CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
};

#else

using ConditionVariable = std::condition_variable;

#endif

}  // namespace platform::sync
