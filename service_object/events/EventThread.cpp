/*
 * Other threads leave their requests as flags under one lock, and the event thread alternates a
 * delivery pass with a sleep that ends on either flag. The thread records its ID before the first
 * pass, so a handler called from that pass is already recognised by IsEventThread().
 */
#include "service_object/events/EventThread.h"

#include "service_object/events/OPOSEventManager.h"

void EventThreadControl::Stop() {
    {
        std::lock_guard<platform::sync::Mutex> guard(lock_);
        running_ = false;
    }
    changed_.notify_all();
}

bool EventThreadControl::IsRunning() const {
    std::lock_guard<platform::sync::Mutex> guard(lock_);
    return running_;
}

void EventThreadControl::Wake() {
    {
        std::lock_guard<platform::sync::Mutex> guard(lock_);
        wakePending_ = true;
    }
    changed_.notify_all();
}

bool EventThreadControl::IsEventThread() const {
    std::lock_guard<platform::sync::Mutex> guard(lock_);
    return eventThread_ == std::this_thread::get_id();
}

bool EventThreadControl::IsAsleep() const {
    std::lock_guard<platform::sync::Mutex> guard(lock_);
    return asleep_ && !wakePending_;
}

bool EventThreadControl::SleepUntilWoken() {
    std::unique_lock<platform::sync::Mutex> guard(lock_);
    asleep_ = true;
    // The condition is tested before sleeping, so a wake that came during the pass returns at
    // once. Three wakes in one pass leave one flag set and cost one more pass.
    changed_.wait(guard, [this] { return wakePending_ || !running_; });
    asleep_ = false;
    wakePending_ = false;  // the pass about to run sees every change made before this point
    // When Stop() and a wake come together, Stop() wins and no further pass runs.
    return running_;
}

void EventThreadControl::SetEventThread(std::thread::id id) {
    std::lock_guard<platform::sync::Mutex> guard(lock_);
    eventThread_ = id;
}

void RunEventThread(OPOSEventManager& manager, EventThreadControl& control) {
    control.SetEventThread(std::this_thread::get_id());
    // Also when a pass throws: a later thread with this ID must not count as the event thread.
    struct Leave {
        EventThreadControl& control;
        ~Leave() { control.SetEventThread(std::thread::id()); }
    } leave{control};
    if (control.IsRunning()) {
        do {
            manager.ProcessQueue();
        } while (control.SleepUntilWoken());
    }
}
