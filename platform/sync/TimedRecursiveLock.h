// A recursive lock whose wait has a deadline, for a lock that a misbehaving peer could keep
// held: the caller hears that it did not get it instead of blocking for good. Built on the
// platform's own lock and condition variable, so an uncontended turn costs no kernel object
// (and under Wine no server round trip), and the thread sanitizer sees it in native builds.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sync/ConditionVariable.h"
#include "platform/sync/Mutex.h"

namespace platform::sync {

class TimedRecursiveLock {
public:
    TimedRecursiveLock() = default;
    TimedRecursiveLock(const TimedRecursiveLock&) = delete;
    TimedRecursiveLock& operator=(const TimedRecursiveLock&) = delete;

    // True when the calling thread now holds the lock once more; false when another thread
    // held it until the time-out ran out.
    bool LockFor(std::chrono::milliseconds timeout) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<Mutex> guard(state_);
        if (depth_ > 0 && owner_ == self) {
            ++depth_;
            return true;
        }
        if (!released_.wait_until(guard, std::chrono::steady_clock::now() + timeout, [this] { return depth_ == 0; })) {
            return false;
        }
        owner_ = self;
        depth_ = 1;
        return true;
    }

    // Only by the holder; returns the holds left to it.
    int Unlock() {
        std::lock_guard<Mutex> guard(state_);
        if (--depth_ > 0) return depth_;
        owner_ = std::thread::id();
        released_.notify_one();
        return 0;
    }

    // The holds the calling thread has (0 when another thread or nobody holds the lock).
    int DepthHere() const {
        std::lock_guard<Mutex> guard(state_);
        return owner_ == std::this_thread::get_id() ? depth_ : 0;
    }

private:
    mutable Mutex state_;
    ConditionVariable released_;
    std::thread::id owner_;  // guarded by state_
    int depth_ = 0;          // guarded by state_
};

}  // namespace platform::sync
