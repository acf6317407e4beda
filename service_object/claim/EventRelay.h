// The owner the event queue of one claim talks to: it passes everything on to the service
// object, counts the control calls in progress, and can be retired.
//
// Why: a release may find the event thread inside a control call - the application's handler
// is running, and may itself be the one releasing (on the event thread, or on the caller's
// thread when the control object raises its events there). Such a release cannot wait for the
// event thread; it retires the relay instead. From then on the thread reaches nothing of the
// service object: its gates read the relay's own members (never claimed, so nothing more is
// delivered) and no further call is passed on. The relay lives with the claim's other objects
// until the thread has ended.
//
// Threads: the event thread calls everything; any thread may Retire and read CallsInProgress.
#pragma once

#include "service_object/events/EventOwner.h"
#include "service_object/events/SharedMembers.h"

#include <atomic>
#include <cstdint>

class EventRelay final : public EventOwner {
public:
    // owner must stay valid until the relay is retired or the event thread has ended.
    explicit EventRelay(EventOwner& owner) noexcept : owner_(owner) {}

    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;

    SharedMembers& Members() override;
    bool SOData(int32_t status) override;
    bool SOError(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                 int32_t& errorResponse) override;
    bool SOStatusUpdate(int32_t data) override;

    // Cuts the event thread off from the service object (see above).
    void Retire() noexcept { retired_ = true; }
    bool IsRetired() const noexcept { return retired_; }
    // Control calls the event thread has passed on and not yet returned from.
    int CallsInProgress() const noexcept { return callsInProgress_; }

private:
    // Counts the call while it runs; false without a call once retired.
    template <typename Call>
    bool PassOn(Call call);

    EventOwner& owner_;
    std::atomic<bool> retired_{false};
    std::atomic<int> callsInProgress_{0};
    SharedMembers detached_;  // the event thread's own, once retired: never claimed
};
