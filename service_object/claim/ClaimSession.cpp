// Claim and release: what they create, in which order, and how they end the threads.
#include "service_object/claim/ClaimSession.h"

#include "opos/OposConstants.h"
#include "platform/diag/Guarded.h"
#include "platform/diag/Log.h"
#include "service_object/claim/ClaimParts.h"
#include "service_object/claim/DeviceTexts.h"
#include "service_object/events/EventOwner.h"
#include "service_object/events/SharedMembers.h"

#include <system_error>
#include <utility>

ScannerSlot::ScannerSlot(ClaimSession& owner, SharedMembers& sharedMembers, std::shared_ptr<ClaimResources> claim,
                         std::unique_ptr<MorvanHardware::MorvanDevice> opened)
    : session(owner),
      members(sharedMembers),
      resources(std::move(claim)),
      device(std::move(opened)),
      statisticsView(*device),
      deviceName(DeviceTexts::NameFor(device->GetModelName())),
      deviceDescription(DeviceTexts::DescriptionFor(device->GetModelName())) {}

// The reader stops here at the latest, before the slot it hands to the batch handler goes.
ScannerSlot::~ScannerSlot() { device->Close(); }

namespace {

void RunEvents(std::shared_ptr<ClaimResources> resources, std::shared_ptr<void> hold,
               const std::function<std::shared_ptr<void>()>& enterThread) {
    {
        std::shared_ptr<void> thread;  // left after the claim's objects, which may go here
        // An exception ends delivery, not the process: the claim stays, the events wait in
        // their queue, and a release joins the thread as usual.
        if (!platform::diag::RunGuarded("events", "event thread", [&] {
                if (enterThread) thread = enterThread();
                RunEventThread(resources->events, resources->control);
            })) {
            platform::diag::Error("events", "no event is delivered until the device is released and claimed again");
        }
        resources->eventThreadEnded = true;
        resources.reset();  // may be the last reference: then the claim's objects go here
    }
    hold.reset();  // and only after them
}

}  // namespace

ClaimSession::ClaimSession(EventOwner& owner, ClaimDependencies dependencies)
    : owner_(owner), members_(owner.Members()), deps_(std::move(dependencies)) {}

ClaimSession::~ClaimSession() {
    Release();
    std::vector<WorkerThread> retired;
    {
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        retired = std::move(retiredEventThreads_);
    }
    for (WorkerThread& worker : retired) {
        if (worker.resources->control.IsEventThread()) {
            // Destroyed from inside a handler on the event thread: it cannot wait for itself.
            // Its relay is retired, so what it still does touches only the claim's own objects.
            worker.thread.detach();
        } else {
            JoinEventThread(worker);
        }
    }
}

void ClaimSession::EventGatesChanged() {
    if (const auto resources = Resources()) resources->control.Wake();
}

std::shared_ptr<ClaimResources> ClaimSession::Resources() const {
    std::lock_guard<std::mutex> guard(lifecycleLock_);
    return resources_;
}

void ClaimSession::SetDeviceName(std::u16string_view deviceName) {
    std::lock_guard<std::mutex> guard(lifecycleLock_);
    deviceName_ = deviceName;
}

bool ClaimSession::Claim() {
    std::u16string deviceName;
    {
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        if (phase_ == Phase::Claimed) return true;
        if (phase_ != Phase::Idle) return false;
        phase_ = Phase::Claiming;
        deviceName = deviceName_;
    }
    JoinEndedEventThreads();
    try {
        DeviceStack stack = deps_.assembleDeviceStack ? deps_.assembleDeviceStack(deviceName) : DeviceStack{};
        auto device = CreateScanner(stack);
        if (!device || !device->Open()) {
            platform::diag::Error("claim", "claim failed: no scanner could be opened");
            device.reset();
            AbortClaim();
            return false;
        }
        auto resources = std::make_shared<ClaimResources>(owner_, std::move(stack));
        {
            std::lock_guard<std::mutex> guard(hotPlugLock_);
            hotPlugStopping_ = false;
            pendingNotice_.reset();
            removalPending_ = false;
        }
        std::unique_ptr<HotPlugMonitor> monitor;
        {
            std::lock_guard<std::mutex> guard(scannerLock_);
            {
                std::lock_guard<std::mutex> hotPlugGuard(hotPlugLock_);
                ownDevice_ = device->DevicePath();
            }
            InstallScannerLocked(resources, std::move(device));
            if (resources->device.createMonitor) monitor = resources->device.createMonitor(*scanner_->device);
        }
        {
            std::lock_guard<std::mutex> guard(lifecycleLock_);
            resources_ = resources;  // before the monitor starts: its notifications need them
        }
        // A reader that a fault ended before the claim could hear it is reported now (twice,
        // if it ended just now: the notices coalesce).
        bool readerLost;
        {
            std::lock_guard<std::mutex> guard(scannerLock_);
            readerLost = scanner_ && scanner_->device->ReaderLost();
        }
        if (readerLost) NoteHotPlug(Notice::OwnScannerLost, {});
        if (monitor) {
            monitor->SetCallback(&ClaimSession::HotPlugCallback, this);
            if (monitor->Start()) {
                std::lock_guard<std::mutex> guard(lifecycleLock_);
                monitor_ = std::move(monitor);
            } else {
                // The claim goes on without hot-plug handling: a lane keeps its scanner, which
                // only will not come back by itself after an unplug. No caller of ClaimDevice
                // can be told; the log says it (the monitor has written why).
                platform::diag::Error("claim", "hot-plug monitor did not start: claimed without hot-plug handling");
                monitor.reset();
            }
        }
        std::thread eventThread;
        try {
            std::shared_ptr<void> hold = deps_.holdWhileEventThreadRuns ? deps_.holdWhileEventThreadRuns() : nullptr;
            eventThread = std::thread(RunEvents, resources, std::move(hold), deps_.enterEventThread);
        } catch (const std::system_error& error) {
            platform::diag::Error("claim", "claim failed: no event thread: %s", error.what());
            EndClaim();
            return false;
        }
        {
            std::lock_guard<std::mutex> guard(lifecycleLock_);
            eventThread_ = std::move(eventThread);
        }
        {
            std::lock_guard<std::mutex> scannerGuard(scannerLock_);
            std::lock_guard<std::mutex> guard(members_.membersLock);
            members_.PowerState = OPOS_PS_UNKNOWN;
            // An unplug during the claim may have taken the scanner already: the texts stay.
            if (scanner_) StoreDeviceTextsLocked(scanner_->deviceName, scanner_->deviceDescription);
            members_.Claimed = 1;
        }
        resources->control.Wake();  // the gates' Claimed is open now
    } catch (...) {
        EndClaim();
        throw;
    }
    platform::diag::Info("claim", "claimed");
    std::lock_guard<std::mutex> guard(lifecycleLock_);
    phase_ = Phase::Claimed;
    return true;
}

void ClaimSession::AbortClaim() {
    {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        ApplyReleasedStateLocked();
    }
    std::lock_guard<std::mutex> guard(lifecycleLock_);
    phase_ = Phase::Idle;
}

bool ClaimSession::Release() {
    {
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        if (phase_ != Phase::Claimed) return false;
        phase_ = Phase::Releasing;
    }
    EndClaim();
    return true;
}

// Ends everything a claim started. The order matters:
// 1. Claimed := 0 first: the gates close, so the event thread delivers nothing more, also in
//    the middle of a pass, and nothing can be enabled again.
// 2. The hot-plug handlers end (the monitor first, so that no new one starts), because they
//    replace and close scanners.
// 3. The scanner is closed: its reader stops first, so no batch handler runs any more, and
//    then scanning is switched off.
// 4. The event thread ends - or, when it is inside a control call, is left to end on its own
//    with the claim's objects (EventRelay.h).
// 5. The members go back to their idle defaults.
void ClaimSession::EndClaim() {
    {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        members_.Claimed = 0;
    }
    StopHotPlug();
    std::shared_ptr<ClaimResources> resources;
    std::thread eventThread;
    {
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        resources = std::move(resources_);
        eventThread = std::move(eventThread_);
    }
    CloseScanner();
    if (resources) StopEventThread(std::move(resources), std::move(eventThread));
    {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        ApplyReleasedStateLocked();
    }
    platform::diag::Info("claim", "released");
    std::lock_guard<std::mutex> guard(lifecycleLock_);
    phase_ = Phase::Idle;
}

void ClaimSession::StopHotPlug() {
    {
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        hotPlugStopping_ = true;
    }
    hotPlugChanged_.notify_all();
    std::unique_ptr<HotPlugMonitor> monitor;
    {
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        monitor = std::move(monitor_);
    }
    if (monitor) monitor->Stop();
    monitor.reset();
    // No notice can start the thread any more: the monitor has stopped.
    std::thread handler;
    {
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        handler = std::move(hotPlugThread_);
        pendingNotice_.reset();
        removalPending_ = false;
    }
    if (handler.joinable()) handler.join();
}

void ClaimSession::CloseScanner() {
    std::lock_guard<std::mutex> guard(scannerLock_);
    if (!scanner_) return;
    // Closing stops the reader before scanning is switched off, so that a scanner that never
    // stops streaming cannot hold the release up.
    DropScannerLocked();
}

void ClaimSession::StopEventThread(std::shared_ptr<ClaimResources> resources, std::thread thread) {
    resources->control.Stop();
    if (!thread.joinable()) return;
    const bool callerMayBeInHandler =
        resources->relay.CallsInProgress() > 0 && (!deps_.callerInsideControlCall || deps_.callerInsideControlCall());
    if (resources->control.IsEventThread() || callerMayBeInHandler) {
        // Inside an event handler, or the handler runs now on the caller's thread: waiting
        // could wait for ourselves. Cut the thread off; it ends after the call it is in.
        resources->relay.Retire();
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        retiredEventThreads_.push_back(WorkerThread{std::move(thread), std::move(resources)});
        return;
    }
    WorkerThread worker{std::move(thread), std::move(resources)};
    JoinEventThread(worker);
}

void ClaimSession::JoinEventThread(WorkerThread& worker) {
    if (deps_.joinEventThread) {
        deps_.joinEventThread(worker.thread, worker.resources->eventThreadEnded);
    } else {
        worker.thread.join();
    }
}

void ClaimSession::JoinEndedEventThreads() {
    std::vector<WorkerThread> ended;
    {
        std::lock_guard<std::mutex> guard(lifecycleLock_);
        for (auto it = retiredEventThreads_.begin(); it != retiredEventThreads_.end();) {
            if (it->resources->eventThreadEnded) {
                ended.push_back(std::move(*it));
                it = retiredEventThreads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (WorkerThread& worker : ended) worker.thread.join();  // it has ended: no wait
}

void ClaimSession::ApplyReleasedStateLocked() {
    members_.DeviceEnabled = 0;
    members_.Claimed = 0;
    // Closed meanwhile: an application's handler that ran while the release waited for the
    // event thread closed the object. It stays closed, with its closed values.
    if (members_.State == OPOS_S_CLOSED) return;
    StoreDeviceTextsLocked(DeviceTexts::kDefault, DeviceTexts::kDefault);
    members_.State = OPOS_S_IDLE;
    members_.CapPowerReporting = OPOS_PR_STANDARD;
    members_.PowerNotify = OPOS_PN_DISABLED;
    members_.PowerState = OPOS_PS_UNKNOWN;
}

void ClaimSession::StoreDeviceTextsLocked(std::u16string_view name, std::u16string_view description) {
    if (deps_.storeDeviceTexts) deps_.storeDeviceTexts(name, description);
}

void ClaimSession::InstallScannerLocked(const std::shared_ptr<ClaimResources>& resources,
                                        std::unique_ptr<MorvanHardware::MorvanDevice> opened) {
    scanner_ = std::make_unique<ScannerSlot>(*this, members_, resources, std::move(opened));
    resources->statistics.SetDevice(&scanner_->statisticsView);
}

void ClaimSession::DropScannerLocked() {
    {
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        ownDevice_.reset();
    }
    if (!scanner_) return;
    // The store lets go of the device before it is closed.
    scanner_->resources->statistics.SetDevice(nullptr);
    scanner_.reset();
}
