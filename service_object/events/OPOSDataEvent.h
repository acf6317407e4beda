// "The oldest waiting label is to be delivered." Data events and labels are not linked: the
// event takes whatever label is oldest when it fires.
#pragma once

#include "service_object/events/OPOSEvent.h"

class OPOSDataEvent : public OPOSInputEvent {
public:
    // Takes the oldest label, fills ScanData, ScanDataLabel and ScanDataType from it and clears
    // DataEventEnabled. False (no call) when no label waits or the record is not a barcode.
    bool Prepare(OPOSEventManager& manager) override;
    // "SOData" with status 0.
    bool Fire(OPOSEventManager& manager) override;
};
