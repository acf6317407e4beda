// DeviceEnabled and the batch handler: scanning switched on and off, and the texts the reader
// thread hands in.
#include "service_object/claim/ClaimSession.h"

#include "opos/OposConstants.h"
#include "platform/diag/Log.h"
#include "service_object/claim/ClaimParts.h"
#include "service_object/events/InputIntake.h"
#include "service_object/events/SharedMembers.h"

int32_t ClaimSession::SetDeviceEnabled(int32_t value) {
    std::lock_guard<std::mutex> guard(scannerLock_);
    {
        std::lock_guard<std::mutex> membersGuard(members_.membersLock);
        if (members_.State == OPOS_S_CLOSED) return OPOS_E_CLOSED;
        if (!members_.Claimed) return OPOS_E_NOTCLAIMED;
    }
    if (!scanner_) {
        platform::diag::Info("claim", "DeviceEnabled %d: no scanner present", value);
        return OPOS_E_NOHARDWARE;
    }
    const int32_t result = value == 1 ? EnableLocked() : DisableLocked();
    platform::diag::Log(result == OPOS_SUCCESS ? platform::diag::Level::Info : platform::diag::Level::Error, "claim",
                        "DeviceEnabled %d: %d", value, result);
    return result;
}

// DeviceEnabled becomes 1 only once scanning is on. Were it set first, an AutoDisable still
// finishing on the reader thread (it holds the connection lock, so scanning-on waits for it)
// could clear it again behind a scanner that is then on. And it becomes 1 only while the
// scanner is still on: the first batch may come with the answer and AutoDisable may have
// switched scanning off again already, before this thread is back.
int32_t ClaimSession::EnableLocked() {
    {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        if (members_.DeviceEnabled == 1) return OPOS_SUCCESS;
    }
    if (scanner_->device->Enable(&ClaimSession::BatchHandler, scanner_.get())) {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        // The reader's Disable clears the scanner's flag before it takes membersLock.
        if (!scanner_->device->IsEnabled()) return OPOS_SUCCESS;
        if (members_.PowerNotify == OPOS_PN_ENABLED) members_.PowerState = OPOS_PS_ONLINE;
        members_.DeviceEnabled = 1;
        return OPOS_SUCCESS;
    }
    scanner_->device->Disable();
    std::lock_guard<std::mutex> guard(members_.membersLock);
    ApplyDisabledLocked(scanner_.get());
    return OPOS_E_FAILURE;
}

int32_t ClaimSession::DisableLocked() {
    scanner_->device->Disable();
    std::lock_guard<std::mutex> guard(members_.membersLock);
    ApplyDisabledLocked(scanner_.get());
    return OPOS_SUCCESS;
}

void ClaimSession::ApplyDisabledLocked(const ScannerSlot* slot) {
    members_.PowerState = OPOS_PS_UNKNOWN;
    if (slot) StoreDeviceTextsLocked(slot->deviceName, slot->deviceDescription);
    members_.DeviceEnabled = 0;
}

// Reader thread, connection lock held. Labels and their events are queued under membersLock in
// one go, so ClearInput (which clears both under it) never separates them and the event
// thread never sees a data event whose label is not there yet.
void ClaimSession::BatchHandler(const std::vector<std::string>& texts, void* context) {
    if (texts.empty() || context == nullptr) return;
    ScannerSlot& slot = *static_cast<ScannerSlot*>(context);
    ClaimResources& claim = *slot.resources;
    SharedMembers& members = slot.members;

    bool autoDisable = false;
    {
        std::lock_guard<std::mutex> guard(members.membersLock);
        QueueBatch(texts, members, claim.events, slot.intakeLines);
        autoDisable = members.AutoDisable != 0;
    }
    if (!autoDisable) return;
    // This scanner's own reader: the slot and the device stay valid through this call, and
    // Disable takes the connection lock this thread already holds.
    slot.device->Disable();
    std::lock_guard<std::mutex> guard(members.membersLock);
    slot.session.ApplyDisabledLocked(&slot);
}
