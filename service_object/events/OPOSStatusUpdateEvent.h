// A power change of the scanner (unplugged, back online).
#pragma once

#include "service_object/events/OPOSEvent.h"

#include <cstdint>

class OPOSStatusUpdateEvent : public OPOSEvent {
public:
    explicit OPOSStatusUpdateEvent(int32_t status) noexcept : status_(status) {}

    // Claimed, not frozen, power reporting capable and power notification on.
    bool CanFire(const SharedMembers& members) const override;
    // Claimed and not frozen, but power notification (or reporting) is off: the application
    // switched it off after the event was queued and no longer wants to be told. Frozen events
    // are kept: unfreezing is expected to deliver them.
    bool IsObsolete(const SharedMembers& members) const override;
    // "SOStatusUpdate" with the status.
    bool Fire(OPOSEventManager& manager) override;

    int32_t PowerStatus() const override { return status_; }

private:
    const int32_t status_;
};
