#include "service_object/claim/EventRelay.h"

SharedMembers& EventRelay::Members() {
    return retired_ ? detached_ : owner_.Members();
}

template <typename Call>
bool EventRelay::PassOn(Call call) {
    // Counted before the retirement is checked: a release that sees no call in progress
    // waits for the thread, and one that retires the relay is sure no call slips past it.
    ++callsInProgress_;
    const bool result = !retired_ && call();
    --callsInProgress_;
    return result;
}

bool EventRelay::SOData(int32_t status) {
    return PassOn([&] { return owner_.SOData(status); });
}

bool EventRelay::SOError(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus, int32_t& errorResponse) {
    return PassOn([&] { return owner_.SOError(resultCode, resultCodeExtended, errorLocus, errorResponse); });
}

bool EventRelay::SOStatusUpdate(int32_t data) {
    return PassOn([&] { return owner_.SOStatusUpdate(data); });
}
