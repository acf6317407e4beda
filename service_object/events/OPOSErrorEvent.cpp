/*
 * Reports an input error to the application and applies the answer to the queues and the device
 * state.
 */
#include "service_object/events/OPOSErrorEvent.h"

#include "opos/OposConstants.h"
#include "platform/diag/Log.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/SharedMembers.h"

#include <mutex>

bool OPOSErrorEvent::Prepare(OPOSEventManager&) {
    return errorLocus_ == OPOS_EL_INPUT_DATA || errorLocus_ == OPOS_EL_INPUT;
}

bool OPOSErrorEvent::Fire(OPOSEventManager& manager) {
    EventOwner& owner = manager.Owner();
    const bool inputData = errorLocus_ == OPOS_EL_INPUT_DATA;
    int32_t response = inputData ? OPOS_ER_CONTINUEINPUT : OPOS_ER_CLEAR;
    // The result is not looked at: when the call leaves the response untouched, the default
    // decides.
    owner.SOError(resultCode_, resultCodeExtended_, errorLocus_, response);
    platform::diag::Info("events", "error event %d, locus %d: the application answered %d", static_cast<int>(resultCode_),
                         static_cast<int>(errorLocus_), static_cast<int>(response));

    SharedMembers& members = owner.Members();
    // Taken only after the call, because the handler may itself call ClearInput, which locks the
    // same non-recursive mutex. For that reason the Locked variant is used below.
    std::lock_guard<std::mutex> guard(members.membersLock);
    if (response == OPOS_ER_CLEAR) {
        manager.ClearInputLocked();
        members.State = OPOS_S_IDLE;
    } else if (!inputData) {
        members.State = OPOS_S_IDLE;
    }
    // Input data answered "continue": the error state stays and the waiting labels go out.
    return true;
}
