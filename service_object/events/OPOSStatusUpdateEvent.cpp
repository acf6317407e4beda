/*
 * Decides whether a queued power status update goes out, waits or is discarded. CanFire and
 * IsObsolete share the unfrozen test and take opposite answers from the power test, so they never
 * both hold for the same state.
 */
#include "service_object/events/OPOSStatusUpdateEvent.h"

#include "platform/diag/Log.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/SharedMembers.h"

namespace {

// With Claimed 0 or either freeze flag set, both gates answer false and the event stays queued.
bool Unfrozen(const SharedMembers& members) {
    return members.Claimed != 0 && members.FreezeEvents == 0 && members.coFrozen == 0;
}

bool PowerNotified(const SharedMembers& members) {
    return members.CapPowerReporting != 0 && members.PowerNotify != 0;
}

}  // namespace

bool OPOSStatusUpdateEvent::CanFire(const SharedMembers& members) const {
    return Unfrozen(members) && PowerNotified(members);
}

bool OPOSStatusUpdateEvent::IsObsolete(const SharedMembers& members) const {
    return Unfrozen(members) && !PowerNotified(members);
}

bool OPOSStatusUpdateEvent::Fire(OPOSEventManager& manager) {
    platform::diag::Info("events", "status update %d", static_cast<int>(status_));
    return manager.Owner().SOStatusUpdate(status_);
}
