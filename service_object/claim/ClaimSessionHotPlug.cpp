// The scanner unplugged and plugged in again. The monitor hears of every device with the
// scanner's IDs, several identical scanners among them: a notice concerns this claim only when
// it is the removal of the device its scanner has open (by path), or an arrival while it has
// none - which it then opens only if that device fits its settings and is free. An arrival never
// disturbs a scanner that is online, and another claim's unplug is not this one's.
// A notice that concerns the claim only records itself as the latest one
// (and a removal that it came, so that an arrival after it first takes the scanner offline);
// one hot-plug thread per claim handles it, and when notices came while a handler ran, it runs
// once more for the newest of them: the device's present state. So a storm of notices costs one
// thread and a handler or two, and the application hears the status updates that the change
// of state needs, not one per notice. A running arrival that a newer notice outdates stops
// trying at its next step and leaves the decision to the handler for that notice. A release
// sets hotPlugStopping_: the thread stops at its next step and the release joins it before it
// closes anything the handlers use.
#include "service_object/claim/ClaimSession.h"

#include "opos/OposConstants.h"
#include "device/HidPaths.h"
#include "platform/diag/Log.h"
#include "service_object/claim/ClaimParts.h"
#include "service_object/events/OPOSStatusUpdateEvent.h"
#include "service_object/events/SharedMembers.h"

#include <chrono>
#include <system_error>

void ClaimSession::HotPlugCallback(int32_t arrived, const std::string& devicePath, void* context) {
    if (context != nullptr)
        static_cast<ClaimSession*>(context)->NoteHotPlug(arrived != 0 ? Notice::Arrival : Notice::Removal, devicePath);
}

void ClaimSession::ScannerLostCallback(void* context) {
    if (context == nullptr) return;
    platform::diag::Error("hotplug", "the scanner's reader ended by a fault: the scanner is taken as unplugged");
    static_cast<ClaimSession*>(context)->NoteHotPlug(Notice::OwnScannerLost, {});
}

std::unique_ptr<MorvanHardware::MorvanDevice> ClaimSession::CreateScanner(const DeviceStack& stack) {
    std::unique_ptr<MorvanHardware::MorvanDevice> scanner = stack.createScanner ? stack.createScanner() : nullptr;
    if (scanner) scanner->SetLostCallback(&ClaimSession::ScannerLostCallback, this);
    return scanner;
}

bool ClaimSession::IgnoredLocked(Notice notice, const std::string& devicePath) const {
    switch (notice) {
        case Notice::OwnScannerLost:
            return false;
        case Notice::Arrival:
            return ownDevice_.has_value();
        case Notice::Removal:
            if (ownDevice_) return !UsbDevice::SameDevicePath(*ownDevice_, devicePath);
            return !handlingArrival_;
    }
    return true;
}

void ClaimSession::NoteHotPlug(Notice notice, const std::string& devicePath) {
    const std::shared_ptr<ClaimResources> resources = Resources();
    if (!resources) return;
    const bool arrival = notice == Notice::Arrival;
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        if (hotPlugStopping_) return;
        if (IgnoredLocked(notice, devicePath)) {
            platform::diag::Trace("hotplug", "%s of %s left alone: %s", arrival ? "arrival" : "removal",
                                  devicePath.c_str(),
                                  arrival ? "this claim's scanner is online" : "not this claim's scanner");
            return;
        }
        if (notice == Notice::OwnScannerLost || (notice == Notice::Removal && ownDevice_)) {
            // Offline from now: an arrival noted next reconnects, folded with this removal.
            ownDevice_.reset();
            pendingNotice_ = false;
            removalPending_ = true;
        } else {
            // An arrival; or, while an arrival is being handled, a removal that may be of the
            // device it is opening: that arrival gives way and the next one looks again.
            pendingNotice_ = true;
        }
        if (!hotPlugBusy_) {
            finished = std::move(hotPlugThread_);
            try {
                hotPlugThread_ = std::thread([this, resources] { RunHotPlugThread(resources); });
                hotPlugBusy_ = true;
            } catch (const std::system_error& error) {
                // The notice stays the latest: the next one starts a thread that handles it.
                platform::diag::Error("hotplug", "%s notice not handled for now: no thread: %s",
                                      arrival ? "arrival" : "removal", error.what());
            }
        }
    }
    hotPlugChanged_.notify_all();              // a running arrival is outdated now
    if (finished.joinable()) finished.join();  // it has done its work: no wait
}

void ClaimSession::RunHotPlugThread(const std::shared_ptr<ClaimResources>& resources) {
    for (;;) {
        bool arrival;
        bool removedBefore;
        {
            std::lock_guard<std::mutex> guard(hotPlugLock_);
            if (hotPlugStopping_ || !pendingNotice_) {
                hotPlugBusy_ = false;
                return;
            }
            arrival = *pendingNotice_;
            removedBefore = removalPending_;
            pendingNotice_.reset();
            removalPending_ = false;
            handlingArrival_ = arrival;
        }
        RunHotPlugHandler(arrival, removedBefore, resources);
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        handlingArrival_ = false;
    }
}

void ClaimSession::RunHotPlugHandler(bool arrival, bool removedBefore,
                                     const std::shared_ptr<ClaimResources>& resources) {
    if (deps_.observeHotPlugHandler) deps_.observeHotPlugHandler(arrival, true);
    try {
        if (arrival) {
            HandleArrival(resources, removedBefore);
        } else {
            HandleRemoval(*resources);
        }
    } catch (const std::exception& error) {
        platform::diag::Error("hotplug", "the %s handler failed: %s", arrival ? "arrival" : "removal", error.what());
        GiveUpScannerAfterFailure(*resources);
    } catch (...) {
        platform::diag::Error("hotplug", "the %s handler failed", arrival ? "arrival" : "removal");
        GiveUpScannerAfterFailure(*resources);
    }
    if (deps_.observeHotPlugHandler) deps_.observeHotPlugHandler(arrival, false);
}

// A handler that failed half-way leaves the scanner in an unknown state: it is treated as lost,
// as after an unplug, so that the application hears it is offline and a later arrival starts
// afresh.
void ClaimSession::GiveUpScannerAfterFailure(ClaimResources& resources) {
    try {
        std::lock_guard<std::mutex> guard(scannerLock_);
        RemoveScannerLocked(resources);
    } catch (const std::exception& error) {
        platform::diag::Error("hotplug", "the scanner could not be given up either: %s", error.what());
    } catch (...) {
        platform::diag::Error("hotplug", "the scanner could not be given up either");
    }
}

bool ClaimSession::HotPlugStopping() {
    std::lock_guard<std::mutex> guard(hotPlugLock_);
    return hotPlugStopping_;
}

bool ClaimSession::ArrivalSuperseded() {
    std::lock_guard<std::mutex> guard(hotPlugLock_);
    return hotPlugStopping_ || pendingNotice_.has_value();
}

bool ClaimSession::TakeDeviceUnlessSuperseded(const std::string& devicePath) {
    std::lock_guard<std::mutex> guard(hotPlugLock_);
    if (hotPlugStopping_ || pendingNotice_.has_value()) return false;
    ownDevice_ = devicePath;
    return true;
}

bool ClaimSession::WaitUnlessSuperseded(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> guard(hotPlugLock_);
    return hotPlugChanged_.wait_for(guard, pause, [this] { return hotPlugStopping_ || pendingNotice_.has_value(); });
}

void ClaimSession::HandleRemoval(ClaimResources& resources) {
    platform::diag::Info("hotplug", "scanner removed");
    std::lock_guard<std::mutex> guard(scannerLock_);
    RemoveScannerLocked(resources);
}

// Claimed, DeviceEnabled and State stay: the application still owns an enabled device, which
// is simply absent. The offline status goes out once per change of the power state - an
// arrival that gives up runs this again on a scanner that is already gone.
void ClaimSession::RemoveScannerLocked(ClaimResources& resources) {
    DropScannerLocked();
    std::lock_guard<std::mutex> guard(members_.membersLock);
    if (members_.DeviceEnabled == 1 && members_.PowerNotify == OPOS_PN_ENABLED &&
        members_.PowerState != OPOS_PS_OFF_OFFLINE) {
        members_.PowerState = OPOS_PS_OFF_OFFLINE;
        resources.events.PushBack(std::make_unique<OPOSStatusUpdateEvent>(OPOS_SUE_POWER_OFF_OFFLINE), false);
    }
}

// The scanner is opened outside scannerLock (it takes a while, and nobody else may use it yet)
// and installed under it, unless the claim is being released by then. The arrival does not
// refresh the device texts and does not change DeviceEnabled.
void ClaimSession::HandleArrival(const std::shared_ptr<ClaimResources>& resources, bool removedBefore) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    platform::diag::Info("hotplug", "scanner arrived: opening it");
    {
        // When a removal came before this arrival and was folded into it, the scanner was away:
        // it is closed first, so that its reader stops and the device is free to be opened
        // again, and the application hears it went offline as after any unplug, before it hears
        // it is back. Without one, a scanner present came with an earlier arrival and stays.
        std::lock_guard<std::mutex> guard(scannerLock_);
        if (removedBefore) {
            RemoveScannerLocked(*resources);
        } else if (scanner_) {
            platform::diag::Info("hotplug", "the scanner is online already: left as it is");
            return;
        }
    }
    for (;;) {
        if (ArrivalSuperseded()) return;
        std::unique_ptr<MorvanHardware::MorvanDevice> candidate = CreateScanner(resources->device);
        if (candidate && candidate->Open()) {
            std::lock_guard<std::mutex> guard(scannerLock_);
            // Released, or a device went (or came anew) while it opened: the handler for that
            // notice decides. The candidate closes as it goes.
            if (!TakeDeviceUnlessSuperseded(candidate->DevicePath())) return;
            InstallScannerLocked(resources, std::move(candidate));
            {
                std::lock_guard<std::mutex> membersGuard(members_.membersLock);
                if (members_.DeviceEnabled != 1) return;
            }
            // The application hears that the scanner is back before any label read from it:
            // the reader hands labels in only while it holds the connection lock, so holding
            // that lock from switching scanning on until the status is queued keeps even a
            // label sent together with the answer behind the status.
            Transmission::ConnIf* connection = scanner_->device->GetConnection();
            if (connection == nullptr) return;  // an opened scanner always has one
            bool enabled;
            {
                Transmission::CommandLockGuard deliveryHeld(*connection);
                enabled = deliveryHeld.Held() && scanner_->device->Enable(&ClaimSession::BatchHandler, scanner_.get());
                std::lock_guard<std::mutex> membersGuard(members_.membersLock);
                if (enabled && members_.PowerNotify == OPOS_PN_ENABLED && members_.PowerState != OPOS_PS_ONLINE) {
                    members_.PowerState = OPOS_PS_ONLINE;
                    resources->events.PushBack(std::make_unique<OPOSStatusUpdateEvent>(OPOS_SUE_POWER_ONLINE),
                                               false);
                }
            }
            // Closing the scanner stops its reader, which may be waiting for the lock: only
            // after letting it go.
            if (!enabled) {
                platform::diag::Error("hotplug", "the scanner came back but scanning could not be switched on");
                RemoveScannerLocked(*resources);
            } else {
                platform::diag::Info("hotplug", "the scanner is back, scanning on");
            }
            return;
        }
        candidate.reset();
        if (Clock::now() - start > deps_.timings.arrivalWindow) break;
        if (WaitUnlessSuperseded(deps_.timings.arrivalRetry)) return;
        if (Clock::now() - start > deps_.timings.arrivalWindow) break;
    }
    if (ArrivalSuperseded()) return;
    platform::diag::Error("hotplug", "the scanner arrived but could not be opened within %lld ms: it stays offline",
                          static_cast<long long>(deps_.timings.arrivalWindow.count()));
    std::lock_guard<std::mutex> guard(scannerLock_);
    RemoveScannerLocked(*resources);
}
