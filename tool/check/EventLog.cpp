/*
 * Keeps events in arrival order behind one lock, so that one thread can add them while another
 * counts, copies or waits. A position in the list serves as a mark: Count taken before an action
 * and passed to Since afterwards gives what came in between.
 */
#include "tool/check/EventLog.h"

#include <chrono>
#include <mutex>

namespace tool::check {

const wchar_t* KindName(RecordedEvent::Kind kind) {
    switch (kind) {
        case RecordedEvent::Kind::Data: return L"DataEvent";
        case RecordedEvent::Kind::Error: return L"ErrorEvent";
        case RecordedEvent::Kind::Status: return L"StatusUpdateEvent";
        case RecordedEvent::Kind::DirectIO: return L"DirectIOEvent";
    }
    return L"event";
}

void EventLog::Add(RecordedEvent event) {
    {
        std::lock_guard<platform::sync::Mutex> hold(lock_);
        // A full log drops the new event and not an old one, so that indices already handed out
        // stay valid.
        if (events_.size() >= kMaxEvents) {
            ++dropped_;
            return;
        }
        events_.push_back(std::move(event));
    }
    added_.notify_all();
}

size_t EventLog::Count() const {
    std::lock_guard<platform::sync::Mutex> hold(lock_);
    return events_.size();
}

std::vector<RecordedEvent> EventLog::Since(size_t index) const {
    std::lock_guard<platform::sync::Mutex> hold(lock_);
    // With 3 events, Since(1) copies the last two and Since(3) is empty.
    if (index >= events_.size()) return {};
    return std::vector<RecordedEvent>(events_.begin() + static_cast<std::ptrdiff_t>(index), events_.end());
}

size_t EventLog::Dropped() const {
    std::lock_guard<platform::sync::Mutex> hold(lock_);
    return dropped_;
}

// Judges what is already there before it waits, and again at the deadline. The predicate runs with
// lock_ held, so it should be brief.
bool EventLog::WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& ready, DWORD timeoutMs) const {
    std::unique_lock<platform::sync::Mutex> hold(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return added_.wait_until(hold, deadline, [&] { return ready(events_); });
}

}  // namespace tool::check
