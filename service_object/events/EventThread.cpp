#include "service_object/events/EventThread.h"

#include "service_object/events/OPOSEventManager.h"

void EventThreadControl::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
    }
    stopped_.notify_all();
}

bool EventThreadControl::IsRunning() const {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

bool EventThreadControl::IsEventThread() const {
    std::lock_guard<std::mutex> guard(lock_);
    return eventThread_ == std::this_thread::get_id();
}

bool EventThreadControl::WaitForNextPass(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> guard(lock_);
    stopped_.wait_for(guard, interval, [this] { return !running_; });
    return running_;
}

void EventThreadControl::SetEventThread(std::thread::id id) {
    std::lock_guard<std::mutex> guard(lock_);
    eventThread_ = id;
}

void RunEventThread(OPOSEventManager& manager, EventThreadControl& control, std::chrono::milliseconds pollInterval) {
    control.SetEventThread(std::this_thread::get_id());
    if (control.IsRunning()) {
        do {
            manager.ProcessQueue();
        } while (control.WaitForNextPass(pollInterval));
    }
    control.SetEventThread(std::thread::id());
}
