/*
 * Turns the oldest waiting label into the scan properties under membersLock, then announces it
 * with no lock held.
 */
#include "service_object/events/OPOSDataEvent.h"

#include "platform/diag/Log.h"
#include "scan_data/InputDataManager.h"
#include "scan_data/ScanProperties.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/SharedMembers.h"

bool OPOSDataEvent::Prepare(OPOSEventManager& manager) {
    InputDataManager& inputQueue = manager.InputQueue();
    if (inputQueue.Count() == 0) return false;
    const auto record = inputQueue.TakeNext();
    if (!record) return false;
    SharedMembers& members = manager.Owner().Members();
    // The label has already left the input queue: if it cannot be converted, it is gone together
    // with this event, and DataEventEnabled stays set for the next one.
    if (!FillScanProperties(*record, members.BinaryConversion, members.DecodeData != 0, members.ScanData,
                            members.ScanDataLabel, members.ScanDataType)) {
        return false;
    }
    // One label per DataEventEnabled: the application sets it again to receive the next.
    members.DataEventEnabled = 0;
    return true;
}

bool OPOSDataEvent::Fire(OPOSEventManager& manager) {
    platform::diag::Trace("events", "data event");
    return manager.Owner().SOData(0);
}
