// Bounds every step of a stress run: a step that has not finished in its time (a deadlock, a
// wait that never ends) ends the process with a message naming the step, instead of hanging
// until the test runner's time-out. One thread for the whole run, so that the steps it
// watches create no threads or handles of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace stress {

class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Watches one step for the life of the guard. Steps do not nest.
    class Step {
    public:
        Step(Watchdog& watchdog, std::string name, std::chrono::milliseconds limit);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Watchdog& watchdog_;
    };

private:
    void Watch();

    std::mutex lock_;  // guards the members below
    std::condition_variable changed_;
    std::string step_;  // empty: nothing watched
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds limit_{0};
    bool stopping_ = false;
    std::thread thread_;  // last: starts after the members it reads
};

}  // namespace stress
