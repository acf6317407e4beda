// The event queue of one claimed service object, in delivery order, and its delivery pass.
//
// Threads and locks:
// - queueLock_ guards queue_. Any thread may push (the reader thread's batch handler, the
//   hot-plug handlers) and clear input events (the caller's ClearInput, an error event's
//   "clear"); only the event thread takes events out, in ProcessQueue.
// - ProcessQueue runs on the event thread only and is never re-entered.
// - Lock order: the owner's membersLock before queueLock_ (SharedMembers.h). Neither is held
//   while an event calls the control object.
// - queueChanged (the event thread's wake, EventThread.h) is called after every push and after
//   input events were removed, with queueLock_ already released; it must take no lock but its
//   own leaf lock, since the pusher may hold membersLock.
//
// Lifetime: the owner and the input queue must outlive the manager, and the manager must outlive
// every running ProcessQueue. A release made from inside an event handler (on the event thread)
// must therefore hand the manager and the input queue over to that thread instead of deleting
// them.
#pragma once

#include "service_object/events/OPOSEvent.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class EventOwner;
class InputDataManager;

class OPOSEventManager {
public:
    OPOSEventManager(EventOwner& owner, InputDataManager& inputQueue, std::function<void()> queueChanged = {});
    virtual ~OPOSEventManager();

    OPOSEventManager(const OPOSEventManager&) = delete;
    OPOSEventManager& operator=(const OPOSEventManager&) = delete;

    // isInput: data and error events (true), status updates (false). False, and nothing
    // queued, for a null event: an empty entry would hold back the queue for good.
    bool PushBack(std::unique_ptr<OPOSEvent> event, bool isInput);
    bool PushFront(std::unique_ptr<OPOSEvent> event, bool isInput);

    // One delivery pass: delivers events from the front while each may be delivered, stops at
    // the first that may not (the rest wait), drops the obsolete ones it meets at the front.
    // Event thread only; takes membersLock itself.
    void ProcessQueue();

    // Removes every data and error event; status updates stay, in order (and may now go).
    void ClearInputEvents();

    // Empties the input queue and removes the input events, so that labels and their events
    // go together. The caller holds membersLock.
    void ClearInputLocked();

    // ClearInput of the service object once its state checks have passed: clears the input
    // and ends the error state. Takes membersLock.
    void ClearInput();

    // Number of queued events, input or not.
    std::size_t Size() const;

    EventOwner& Owner() const noexcept { return owner_; }
    InputDataManager& InputQueue() const noexcept { return inputQueue_; }

private:
    struct Entry {
        std::unique_ptr<OPOSEvent> event;
        bool isInput;
    };

    // Delivers the front event if it may go; false when the pass is over.
    bool DeliverFront();

    bool Push(std::unique_ptr<OPOSEvent> event, bool isInput, bool atFront);
    void Changed() const;

    EventOwner& owner_;
    InputDataManager& inputQueue_;
    const std::function<void()> queueChanged_;

    mutable std::mutex queueLock_;
    std::list<Entry> queue_;  // guarded by queueLock_; front is delivered first
};
