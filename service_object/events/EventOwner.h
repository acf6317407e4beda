// What the event queue needs of the service object: its shared members and the three calls of
// the control object. The COM class implements it; tests use a fake.
//
// Contract:
// - Members() returns the same object for the owner's whole life; its membersLock guards every
//   field (see SharedMembers.h for the lock order).
// - The event thread calls SOData, SOError and SOStatusUpdate with no lock of the service
//   object held (neither membersLock nor the event queue's lock), so the application may call
//   back into the service object from its handler: set DataEventEnabled, ClearInput, even
//   release. The results are informational; a failed call still consumes its event.
// - SOError's errorResponse arrives holding the default response and may be changed by the
//   control object; the event acts on the value it holds afterwards.
#pragma once

#include <cstdint>

struct SharedMembers;

class EventOwner {
public:
    virtual SharedMembers& Members() = 0;

    virtual bool SOData(int32_t status) = 0;
    virtual bool SOError(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                         int32_t& errorResponse) = 0;
    virtual bool SOStatusUpdate(int32_t data) = 0;

protected:
    ~EventOwner() = default;  // not deleted through this interface
};
