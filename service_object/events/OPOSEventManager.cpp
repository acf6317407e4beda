#include "service_object/events/OPOSEventManager.h"

#include "opos/OposConstants.h"
#include "platform/diag/Log.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/SharedMembers.h"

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
        if (atFront) {
            queue_.push_front(Entry{std::move(event), isInput});
        } else {
            queue_.push_back(Entry{std::move(event), isInput});
        }
    }
    Changed();
    return true;
}

void OPOSEventManager::Changed() const {
    if (queueChanged_) queueChanged_();
}

void OPOSEventManager::ProcessQueue() {
    while (DeliverFront()) {
    }
}

bool OPOSEventManager::DeliverFront() {
    std::unique_ptr<OPOSEvent> event;
    {
        SharedMembers& members = owner_.Members();
        std::lock_guard<std::mutex> membersGuard(members.membersLock);
        {
            std::lock_guard<std::mutex> queueGuard(queueLock_);
            while (!queue_.empty() && !queue_.front().event->CanFire(members)) {
                if (!queue_.front().event->IsObsolete(members)) return false;
                platform::diag::Info("events", "a status update dropped: power notification is off now");
                queue_.pop_front();
            }
            if (queue_.empty()) return false;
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
        queue_.remove_if([](const Entry& entry) { return entry.isInput; });
    }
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
    if (members.State == OPOS_S_ERROR) members.State = OPOS_S_IDLE;
}

std::size_t OPOSEventManager::Size() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return queue_.size();
}
