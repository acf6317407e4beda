// What one batch of the reader's texts becomes: labels in the input queue with a data event
// each, and input errors for broken messages, within the bounds of both queues. The claim's
// batch handler runs it on the reader thread; it is portable so that the event tests can feed
// it floods.
#pragma once

#include <string>
#include <vector>

struct SharedMembers;
class OPOSEventManager;
namespace platform::diag {
class ThrottledLine;
}

// texts: in arrival order; an empty text stands for a data message whose content did not
// check out. The caller holds members.membersLock, so that ClearInput (which clears labels and
// events together under it) never separates a label from its event. Labels without a known
// symbology code are dropped and counted in unknownCodes, which logs them at most once a second.
void QueueBatch(const std::vector<std::string>& texts, SharedMembers& members, OPOSEventManager& events,
                platform::diag::ThrottledLine& unknownCodes);
