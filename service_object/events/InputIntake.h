// What one batch of the reader's texts becomes: labels in the input queue with a data event
// each, and input errors for broken messages, within the bounds of both queues. The claim's
// batch handler runs it on the reader thread; it is portable so that the event tests can feed
// it floods.
#pragma once

#include "platform/diag/ThrottledLine.h"

#include <string>
#include <vector>

struct SharedMembers;
class OPOSEventManager;

// The lines a batch may write for every input: a scanner sending such input at its report rate
// costs one line a second of each. Used by the thread that runs the batches.
struct IntakeLines {
    platform::diag::ThrottledLine unknownCodes{platform::diag::Level::Error, "claim",
                                               "label dropped, no known symbology code"};
    platform::diag::ThrottledLine brokenMessages{platform::diag::Level::Error, "claim",
                                                 "a broken data message: an input error"};
};

// texts: in arrival order; an empty text stands for a data message whose content did not
// check out. The caller holds members.membersLock, so that ClearInput (which clears labels and
// events together under it) never separates a label from its event. Labels without a known
// symbology code are dropped; they and broken messages are logged through lines (labels masked
// unless LogWire is 2).
void QueueBatch(const std::vector<std::string>& texts, SharedMembers& members, OPOSEventManager& events,
                IntakeLines& lines);
