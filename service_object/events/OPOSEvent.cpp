/*
 * One closed gate of the four is enough to hold an input event back.
 */
#include "service_object/events/OPOSEvent.h"

#include "service_object/events/SharedMembers.h"

bool OPOSInputEvent::CanFire(const SharedMembers& members) const {
    return members.Claimed != 0 && members.FreezeEvents == 0 && members.coFrozen == 0 &&
           members.DataEventEnabled != 0;
}
