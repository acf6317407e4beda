/*
 * Keeps input events and status updates in one ordered queue, each kind with its own count and
 * limit, and hands them to the application from the front. Producers insert under queueLock_ and
 * then signal the change; the event thread answers by running ProcessQueue(), which takes events
 * out one at a time. Where both locks are needed, membersLock is taken before queueLock_. Input
 * beyond the limit starts an overrun, which lasts until its report leaves the queue.
 */
#include "service_object/events/OPOSEventManager.h"

#include "opos/OposConstants.h"
#include "platform/diag/Log.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/SharedMembers.h"

#include <iterator>
#include <new>
#include <utility>

OPOSEventManager::OPOSEventManager(EventOwner& owner, InputDataManager& inputQueue,
                                   std::function<void()> queueChanged)
    : owner_(owner), inputQueue_(inputQueue), queueChanged_(std::move(queueChanged)) {}

OPOSEventManager::~OPOSEventManager() = default;

bool OPOSEventManager::PushBack(std::unique_ptr<OPOSEvent> event, bool isInput) {
    return Push(std::move(event), isInput, false);
}

bool OPOSEventManager::PushFront(std::unique_ptr<OPOSEvent> event, bool isInput) {
    return Push(std::move(event), isInput, true);
}

bool OPOSEventManager::Push(std::unique_ptr<OPOSEvent> event, bool isInput, bool atFront) {
    if (!event) {
        platform::diag::Error("events", "an event was lost: no memory for it");
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (!InsertLocked(std::move(event), isInput, atFront)) return false;
    }
    Changed();
    return true;
}

bool OPOSEventManager::PushInputError(const ErrorReport& error, bool atFront) {
    std::unique_ptr<OPOSEvent> event;
    try {
        event = std::make_unique<OPOSErrorEvent>(error);
    } catch (const std::bad_alloc&) {
        platform::diag::Error("events", "an error event was lost: no memory for it");
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (!queue_.empty()) {
            const Entry& end = atFront ? queue_.front() : queue_.back();
            // Only the entry at the chosen end is compared; an equal report deeper in the queue
            // does not prevent a new one. A merge succeeds even when the queue is full, and sends
            // no signal because nothing was added.
            if (end.isInput && end.event->Reports(error)) return true;
        }
        if (!InsertLocked(std::move(event), true, atFront)) return false;
    }
    Changed();
    return true;
}

bool OPOSEventManager::InsertLocked(std::unique_ptr<OPOSEvent> event, bool isInput, bool atFront) {
    if (isInput) {
        if (inputEvents_ >= kInputEventLimit) return false;
        ++inputEvents_;
    } else {
        // A folded update counts as accepted, hence true. At the limit with A, B waiting last, a
        // new A removes B and is not queued, so the count ends one lower; a new C takes the place
        // of B and the count is back at the limit.
        if (statusUpdates_ >= kStatusUpdateLimit && !FoldStatusLocked(event->PowerStatus())) return true;
        ++statusUpdates_;
    }
    if (atFront) {
        queue_.push_front(Entry{std::move(event), isInput});
    } else {
        queue_.push_back(Entry{std::move(event), isInput});
    }
    return true;
}

// Status updates reach the limit only while delivery is held and the scanner comes and goes
// again and again. The application then needs the present state, not the whole history: the
// newest waiting update goes, and if the one before it says what the new one says, the new
// one is not queued either.
bool OPOSEventManager::FoldStatusLocked(int32_t status) {
    auto newest = queue_.end();
    auto before = queue_.end();
    // Walks back from the end to the last two status updates, passing over input events, which
    // keep their places.
    for (auto it = queue_.end(); it != queue_.begin();) {
        --it;
        if (it->isInput) continue;
        if (newest == queue_.end()) {
            newest = it;
        } else {
            before = it;
            break;
        }
    }
    if (newest == queue_.end()) return true;
    platform::diag::Info("events", "%zu status updates wait: status update %d folded into them", statusUpdates_,
                         static_cast<int>(status));
    queue_.erase(newest);
    --statusUpdates_;
    return before == queue_.end() || before->event->PowerStatus() != status;
}

bool OPOSEventManager::HasRoomForInput() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    // The answer holds only for this moment, and InsertLocked tests the limit again. QueueBatch
    // asks before it stores a label, so that a label is not queued when its event would be
    // refused.
    return inputEvents_ < kInputEventLimit;
}

// True only for the input that starts an overrun, which tells the caller to set the error state.
// Three drops in a row return true, false, false and add 3 to dropped_.
bool OPOSEventManager::DropInput() {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        ++dropped_;
        if (dropping_) return false;
        // An equal error already waiting last is marked as the overrun report instead of queuing a
        // second one, so the input count stays as it is.
        if (!queue_.empty() && queue_.back().isInput && queue_.back().event->Reports(kOverrunReport)) {
            queue_.back().reportsOverrun = true;
        } else {
            // The one input event allowed past kInputEventLimit: the latch keeps it the only one.
            queue_.push_back(Entry{std::make_unique<OPOSErrorEvent>(kOverrunReport), true, true});
            ++inputEvents_;
        }
        dropping_ = true;
    }
    platform::diag::Error("events",
                          "input overrun: %llu labels (%llu bytes) wait undelivered; new input is dropped until the "
                          "application has been told",
                          static_cast<unsigned long long>(inputQueue_.Count()),
                          static_cast<unsigned long long>(inputQueue_.Bytes()));
    Changed();
    return true;
}

bool OPOSEventManager::DroppingInput() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return dropping_;
}

// Has to run for an entry before it is removed, or its count stays too high and later pushes are
// refused early. FoldStatusLocked is the exception and lowers the count itself. The overrun ends
// here whether its report is delivered or cleared.
void OPOSEventManager::ForgetLocked(const Entry& entry) {
    if (entry.isInput) {
        --inputEvents_;
    } else {
        --statusUpdates_;
    }
    if (entry.reportsOverrun) {
        platform::diag::Info("events", "input overrun: %llu inputs were dropped; new input is kept again",
                             static_cast<unsigned long long>(dropped_));
        dropping_ = false;
        dropped_ = 0;
    }
}

void OPOSEventManager::Changed() const {
    // Called without queueLock_, but QueueBatch and ClearInput still hold membersLock at this
    // point, so the callback must not take that one.
    if (queueChanged_) queueChanged_();
}

void OPOSEventManager::ProcessQueue() {
    while (DeliverFront()) {
    }
}

// True means that an event was consumed, even if the application was not called, so the pass goes
// on. False means that the queue is empty or its front must wait.
bool OPOSEventManager::DeliverFront() {
    std::unique_ptr<OPOSEvent> event;
    {
        SharedMembers& members = owner_.Members();
        std::lock_guard<std::mutex> membersGuard(members.membersLock);
        {
            std::lock_guard<std::mutex> queueGuard(queueLock_);
            while (!queue_.empty() && !queue_.front().event->CanFire(members)) {
                // Order is strict: a front event that must wait also holds back those behind it,
                // even a status update that could go now.
                if (!queue_.front().event->IsObsolete(members)) return false;
                platform::diag::Info("events", "a status update dropped: power notification is off now");
                ForgetLocked(queue_.front());
                queue_.pop_front();
            }
            if (queue_.empty()) return false;
            ForgetLocked(queue_.front());
            // Owned by this call from here on, so a handler that clears the input cannot destroy
            // the event while its Fire() is running.
            event = std::move(queue_.front().event);
            queue_.pop_front();
        }
        // Still under membersLock: no other thread sees the gate open and the label not yet
        // taken, or DataEventEnabled still set after its label went.
        if (!event->Prepare(*this)) return true;
    }
    event->Fire(*this);
    return true;
}

void OPOSEventManager::ClearInputEvents() {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->isInput) {
                ForgetLocked(*it);
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Signals even if nothing was erased; a status update may have moved to the front.
    Changed();
}

void OPOSEventManager::ClearInputLocked() {
    inputQueue_.Clear();
    ClearInputEvents();
}

void OPOSEventManager::ClearInput() {
    SharedMembers& members = owner_.Members();
    std::lock_guard<std::mutex> guard(members.membersLock);
    ClearInputLocked();
    // The error report may just have been cleared, and then its Fire() will not run to end the
    // error state. Other states are left alone.
    if (members.State == OPOS_S_ERROR) members.State = OPOS_S_IDLE;
}

std::size_t OPOSEventManager::Size() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return queue_.size();
}

std::size_t OPOSEventManager::StatusUpdates() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return statusUpdates_;
}
