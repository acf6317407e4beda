// The events of the queue: each says what to tell the application and when it may be told.
// Delivery runs in two steps so that the gate check and what goes with it (taking the label,
// clearing DataEventEnabled) happen as one, while the control object is called with no lock:
//   CanFire / IsObsolete / Prepare  - with membersLock held, by the event thread;
//   Fire                            - with no lock held, by the event thread.
#pragma once

#include <cstdint>

struct SharedMembers;
struct ErrorReport;
class OPOSEventManager;

class OPOSEvent {
public:
    virtual ~OPOSEvent() = default;

    // Whether the event may be delivered now. membersLock held.
    virtual bool CanFire(const SharedMembers& members) const = 0;

    // Whether the event, though it may not be delivered now, can no longer be delivered in the
    // present state and is dropped rather than holding back the events behind it.
    // membersLock held.
    virtual bool IsObsolete(const SharedMembers&) const { return false; }

    // The event is out of the queue: the changes that belong with the gate check. False ends
    // the event without a call of the control object. membersLock held.
    virtual bool Prepare(OPOSEventManager&) { return true; }

    // Calls the control object and acts on its answer. No lock held.
    virtual bool Fire(OPOSEventManager& manager) = 0;

    // What the queue needs to merge and bound its events: whether this event reports exactly
    // that input error, and the power status it reports (0: none).
    virtual bool Reports(const ErrorReport&) const { return false; }
    virtual int32_t PowerStatus() const { return 0; }
};

// Data and input error events: deliverable while the device is claimed, events are not frozen
// (by the application or the control object) and DataEventEnabled is set.
class OPOSInputEvent : public OPOSEvent {
public:
    bool CanFire(const SharedMembers& members) const override;
};
