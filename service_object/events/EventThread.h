// The body of the event thread, the switch that ends it and the signal that wakes it. The
// Windows side creates the thread (and may run its message handling around it); tests run it on
// a std::thread.
//
// The thread is woken, never polled: it runs a delivery pass, then sleeps until Wake() or
// Stop(). Wake() is called by whatever may let an event go: a push onto the event queue (the
// queue's change signal), clearing input events (a status update behind them may go now), and
// a write of a gate (DataEventEnabled, FreezeEvents, the control object's freeze, PowerNotify,
// Claimed). A wake that comes while a pass runs is kept and makes one more pass, so a change
// that the pass in progress missed is never lost.
//
// Release clears the switch with Stop(), which also ends the sleep, and then waits for the
// thread unless it is that thread itself (a release from inside an event handler):
// IsEventThread() tells.
#pragma once

#include "platform/sync/ConditionVariable.h"
#include "platform/sync/Mutex.h"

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
    // Asks for one more delivery pass. Any thread, any time; takes only this object's lock.
    void Wake();
    // True on the thread that runs RunEventThread with this control.
    bool IsEventThread() const;
    // True while the thread sleeps with no wake pending: what a test waits for before it makes
    // the change that must wake it.
    bool IsAsleep() const;

private:
    friend void RunEventThread(OPOSEventManager&, EventThreadControl&);

    // Sleeps until a wake or Stop; true while still running. Takes the pending wake.
    bool SleepUntilWoken();
    void SetEventThread(std::thread::id id);

    // A leaf: nothing else is taken or called while it is held. The platform's own lock and
    // condition variable: the thread is woken for every label, and on Windows those wake it
    // without a kernel object.
    mutable platform::sync::Mutex lock_;  // guards the four fields below
    platform::sync::ConditionVariable changed_;
    bool running_ = true;
    bool wakePending_ = false;
    bool asleep_ = false;
    std::thread::id eventThread_;
};

// While the control runs: one delivery pass, then sleep until woken. The switch is tested
// before the first pass and after each wake.
void RunEventThread(OPOSEventManager& manager, EventThreadControl& control);
