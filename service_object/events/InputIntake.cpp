#include "service_object/events/InputIntake.h"

#include "device/wire/LabelMasker.h"
#include "opos/OposConstants.h"
#include "platform/diag/Log.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/OPOSDataEvent.h"
#include "service_object/events/OPOSErrorEvent.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/SharedMembers.h"

#include <memory>
#include <new>

namespace {

// An event that cannot be allocated is not queued; the batch goes on.
std::unique_ptr<OPOSEvent> NewDataEvent() {
    try {
        return std::make_unique<OPOSDataEvent>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Input past the bounds: the first such input of an overrun puts the device in the error
// state, which the report's delivery ends.
void Drop(SharedMembers& members, OPOSEventManager& events) {
    if (events.DropInput()) members.State = OPOS_S_ERROR;
}

}  // namespace

void QueueBatch(const std::vector<std::string>& texts, SharedMembers& members, OPOSEventManager& events,
                IntakeLines& lines) {
    InputDataManager& inputQueue = events.InputQueue();
    bool inputError = false;
    for (const std::string& text : texts) {
        if (events.DroppingInput()) {
            Drop(members, events);  // counted; the application is told once
        } else if (text.empty()) {
            inputError = true;  // a data message whose content did not check out
            lines.brokenMessages.Count({});
        } else if (!events.HasRoomForInput()) {
            Drop(members, events);
        } else {
            switch (inputQueue.Offer(text.c_str())) {
                case InputDataManager::AddResult::Queued:
                    if (platform::diag::Enabled(platform::diag::Level::Trace))
                        platform::diag::Trace("claim", "label queued: %s", device::wire::LabelForLog(text).c_str());
                    events.PushBack(NewDataEvent(), true);
                    break;
                case InputDataManager::AddResult::Full:
                    Drop(members, events);
                    break;
                case InputDataManager::AddResult::NoCode:
                    // A text without a known symbology code is dropped without an event; a scanner
                    // sending only such codes costs one line a second.
                    lines.unknownCodes.Count(device::wire::LabelForLog(text));
                    break;
            }
        }
    }
    if (!inputError) return;
    // Broken messages seen before any overrun of this batch; merged with an identical report
    // waiting at the same end.
    members.State = OPOS_S_ERROR;
    bool queued;
    if (inputQueue.Count() > 0) {
        queued = events.PushInputError({OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT_DATA}, true) &&
                 events.PushInputError({OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT}, false);
    } else {
        queued = events.PushInputError({OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT}, true);
    }
    if (!queued) Drop(members, events);
}
