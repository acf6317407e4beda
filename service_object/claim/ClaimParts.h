// The objects a claim creates, as the claim session and its threads share them. Internal to
// the claim session.
#pragma once

#include "MorvantixVersion.h"
#include "device/MorvanDevice.h"
#include "service_object/events/InputIntake.h"
#include "scan_data/InputDataManager.h"
#include "service_object/claim/EventRelay.h"
#include "service_object/claim/ScannerStatisticsDevice.h"
#include "service_object/events/EventThread.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/statistics/ScannerStatistics.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class ClaimSession;
struct SharedMembers;

// Everything that lives from a claim to its release and that the event thread uses. Shared:
// the session, the event thread, the reader thread's batch handler and the hot-plug handlers
// each hold it while they run, so a release from inside an event handler can leave it to the
// event thread. Each part is internally locked. Destroyed in reverse order: statistics and the
// event queue before the input queue they refer to.
struct ClaimResources {
    // The kit's version (the top CMakeLists.txt).
    static constexpr std::string_view kStatisticsVersion = MORVANTIX_KIT_VERSION_TEXT;

    ClaimResources(EventOwner& owner, DeviceStack deviceStack)
        : device(std::move(deviceStack)),
          relay(owner), events(relay, inputQueue, [this] { control.Wake(); }), statistics(kStatisticsVersion, inputQueue) {}

    const DeviceStack device;  // this claim's scanner and monitor makers, fixed for its life
    EventThreadControl control;
    InputDataManager inputQueue;
    EventRelay relay;
    OPOSEventManager events;
    ScannerStatistics statistics;
    std::atomic<bool> eventThreadEnded{false};  // set by the event thread as its last act
};

// One opened scanner of the claim, with what its batch handler needs. The slot is the batch
// handler's context: it stays valid while the scanner's reader runs, because the scanner is
// closed (its reader stopped) before the slot goes.
struct ScannerSlot {
    ScannerSlot(ClaimSession& owner, SharedMembers& sharedMembers, std::shared_ptr<ClaimResources> claim,
                std::unique_ptr<MorvanHardware::MorvanDevice> opened);
    ~ScannerSlot();

    ClaimSession& session;
    SharedMembers& members;
    const std::shared_ptr<ClaimResources> resources;
    const std::unique_ptr<MorvanHardware::MorvanDevice> device;
    ScannerStatisticsDevice statisticsView;  // over *device
    const std::u16string deviceName;         // from the model name, read when it opened
    const std::u16string deviceDescription;
    // Used by the batch handler on this scanner's reader thread; what they still count is
    // logged when the slot goes, after the reader has stopped.
    IntakeLines intakeLines;
};
