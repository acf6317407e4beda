/*
 * A Step publishes its name and deadline under the shared lock and signals; the watching thread
 * then sleeps until that deadline, or without limit while no name is set. The end of the Step
 * clears the name and signals again, which returns the thread to the open-ended wait.
 */
#include "service_object/com/tests/stress/Watchdog.h"

#include <windows.h>

#include <cstdio>

namespace stress {

Watchdog::Watchdog() : thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined with the lock released: the thread has to take it to see the flag and return.
    thread_.join();
}

Watchdog::Step::Step(Watchdog& watchdog, std::string name, std::chrono::milliseconds limit) : watchdog_(watchdog) {
    {
        std::lock_guard<std::mutex> hold(watchdog_.lock_);
        watchdog_.step_ = std::move(name);
        watchdog_.limit_ = limit;
        watchdog_.deadline_ = std::chrono::steady_clock::now() + limit;
    }
    watchdog_.changed_.notify_all();
}

Watchdog::Step::~Step() {
    {
        std::lock_guard<std::mutex> hold(watchdog_.lock_);
        watchdog_.step_.clear();
    }
    watchdog_.changed_.notify_all();
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        if (step_.empty()) {
            changed_.wait(hold);
            continue;
        }
        // A timeout alone proves nothing: before the lock was taken back, the step may have ended
        // or the next one begun, so name and deadline are read again.
        if (changed_.wait_until(hold, deadline_) == std::cv_status::timeout && !step_.empty() &&
            std::chrono::steady_clock::now() >= deadline_) {
            // The step's thread is stuck: nothing can be unwound; say where and end.
            std::fprintf(stderr, "\nSTUCK: \"%s\" did not finish within %lld ms (deadlock or endless wait)\n",
                         step_.c_str(), static_cast<long long>(limit_.count()));
            std::fflush(stderr);
            std::fflush(stdout);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
    }
}

}  // namespace stress
