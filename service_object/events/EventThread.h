// The body of the event thread and the switch that ends it. The Windows side creates the
// thread (and may run its message handling around it); tests run it on a std::thread.
//
// Release clears the switch with Stop(), which also cuts short the wait between passes, and
// then waits for the thread unless it is that thread itself (a release from inside an event
// handler): IsEventThread() tells.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class OPOSEventManager;

class EventThreadControl {
public:
    // Starts in the running state, as the thread is about to be started.
    EventThreadControl() = default;

    EventThreadControl(const EventThreadControl&) = delete;
    EventThreadControl& operator=(const EventThreadControl&) = delete;

    void Stop();
    bool IsRunning() const;
    // True on the thread that runs RunEventThread with this control.
    bool IsEventThread() const;

private:
    friend void RunEventThread(OPOSEventManager&, EventThreadControl&, std::chrono::milliseconds);

    // Waits for the interval or until Stop; true while still running.
    bool WaitForNextPass(std::chrono::milliseconds interval);
    void SetEventThread(std::thread::id id);

    mutable std::mutex lock_;  // guards the two fields below
    std::condition_variable stopped_;
    bool running_ = true;
    std::thread::id eventThread_;
};

// While the control runs: one delivery pass, then the poll interval's wait. The switch is
// tested before the first pass and after each wait.
void RunEventThread(OPOSEventManager& manager, EventThreadControl& control,
                    std::chrono::milliseconds pollInterval = std::chrono::milliseconds(100));
