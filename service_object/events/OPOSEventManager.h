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
// Bounds: the queue lives in the application's process and fills while the application holds
// delivery back (events frozen, DataEventEnabled 0), for as long as a scanner keeps sending.
// - Input events: at most kInputEventLimit wait. The input queue's own limit binds first: one
//   data event per waiting label, and input errors in a row merge into one, so at most one
//   error sits between two labels, plus one at the front.
// - Input that cannot be kept (DropInput) queues one overrun report, kOverrunReport, at the
//   back, behind the labels that were kept; from then on every new input is dropped too, until
//   that report has been taken for delivery or cleared. The application is thus told once,
//   and what it receives is the labels sent up to the overrun, in order, then the report.
// - Status updates: at most kStatusUpdateLimit wait. Past it a new one cancels the newest
//   waiting one instead of being queued (or replaces it), so the last word stays the present
//   power state.
//
// Lifetime: the owner and the input queue must outlive the manager, and the manager must outlive
// every running ProcessQueue. A release made from inside an event handler (on the event thread)
// must therefore hand the manager and the input queue over to that thread instead of deleting
// them.
#pragma once

#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/OPOSErrorEvent.h"
#include "service_object/events/OPOSEvent.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class EventOwner;

class OPOSEventManager {
public:
    static constexpr std::size_t kInputEventLimit = 2 * InputDataManager::kLabelLimit + 4;
    static constexpr std::size_t kStatusUpdateLimit = 64;
    // Input lost: the error that says "an error while gathering input; no input data is
    // available" - by the time it is delivered every label kept before it has gone out.
    static constexpr ErrorReport kOverrunReport{OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT};

    OPOSEventManager(EventOwner& owner, InputDataManager& inputQueue, std::function<void()> queueChanged = {});
    virtual ~OPOSEventManager();

    OPOSEventManager(const OPOSEventManager&) = delete;
    OPOSEventManager& operator=(const OPOSEventManager&) = delete;

    // isInput: data and error events (true), status updates (false). False, and nothing
    // queued, for a null event (an empty entry would hold back the queue for good) and for an
    // input event past kInputEventLimit. A status update past kStatusUpdateLimit is folded into
    // the newest waiting one (see Bounds).
    bool PushBack(std::unique_ptr<OPOSEvent> event, bool isInput);
    bool PushFront(std::unique_ptr<OPOSEvent> event, bool isInput);

    // Queues an input error at the front or the back, unless the event at that end reports the
    // same error already (garbage in a row is one report). False as PushBack.
    bool PushInputError(const ErrorReport& error, bool atFront);

    // Whether an input event fits.
    bool HasRoomForInput() const;

    // One input (a label or a broken message) that cannot be kept. The first one queues the
    // overrun report (or marks an identical error waiting at the back as that report) and
    // returns true; every one is counted for the log.
    bool DropInput();
    // True from the first DropInput until its report has been taken for delivery or cleared:
    // all new input is dropped meanwhile.
    bool DroppingInput() const;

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
    // Number of queued status updates.
    std::size_t StatusUpdates() const;

    EventOwner& Owner() const noexcept { return owner_; }
    InputDataManager& InputQueue() const noexcept { return inputQueue_; }

private:
    struct Entry {
        std::unique_ptr<OPOSEvent> event;
        bool isInput;
        bool reportsOverrun = false;
    };

    // Delivers the front event if it may go; false when the pass is over.
    bool DeliverFront();

    bool Push(std::unique_ptr<OPOSEvent> event, bool isInput, bool atFront);
    // queueLock_ held: queues the event within the bounds. False when it was refused.
    bool InsertLocked(std::unique_ptr<OPOSEvent> event, bool isInput, bool atFront);
    // queueLock_ held, the status update limit reached: true when the new update is to be
    // queued after all (the newest waiting one has made room), false when it cancelled it.
    bool FoldStatusLocked(int32_t status);
    // queueLock_ held: the entry leaves the queue.
    void ForgetLocked(const Entry& entry);
    void Changed() const;

    EventOwner& owner_;
    InputDataManager& inputQueue_;
    const std::function<void()> queueChanged_;

    mutable std::mutex queueLock_;
    std::list<Entry> queue_;         // guarded by queueLock_; front is delivered first
    std::size_t inputEvents_ = 0;    // guarded by queueLock_; entries of queue_ with isInput
    std::size_t statusUpdates_ = 0;  // guarded by queueLock_; the others
    bool dropping_ = false;          // guarded by queueLock_; an overrun report waits
    uint64_t dropped_ = 0;           // guarded by queueLock_; inputs dropped since it was queued
};
