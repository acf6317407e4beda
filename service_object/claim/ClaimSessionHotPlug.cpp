// The scanner unplugged and plugged in again. The monitor's callback starts one short-lived
// thread per notification; the handlers take turns by ticket, so that they act in the order
// of the notifications (a removal never overtakes the arrival before it). A release sets
// hotPlugStopping_: waiting handlers then give up their turn, a running arrival stops at its
// next step, and the release joins them all before it closes anything they use.
#include "service_object/claim/ClaimSession.h"

#include "opos/OposConstants.h"
#include "platform/diag/Log.h"
#include "service_object/claim/ClaimParts.h"
#include "service_object/events/OPOSStatusUpdateEvent.h"
#include "service_object/events/SharedMembers.h"

#include <chrono>
#include <system_error>

void ClaimSession::HotPlugCallback(int32_t arrived, void* context) {
    if (context != nullptr) static_cast<ClaimSession*>(context)->StartHotPlugHandler(arrived != 0);
}

void ClaimSession::StartHotPlugHandler(bool arrival) {
    const std::shared_ptr<ClaimResources> resources = Resources();
    if (!resources) return;
    std::vector<HotPlugThread> ended;
    {
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        if (hotPlugStopping_) return;
        for (auto it = hotPlugThreads_.begin(); it != hotPlugThreads_.end();) {
            if (*it->ended) {
                ended.push_back(std::move(*it));
                it = hotPlugThreads_.erase(it);
            } else {
                ++it;
            }
        }
        hotPlugThreads_.emplace_back();
        HotPlugThread& handler = hotPlugThreads_.back();
        handler.ended = std::make_shared<std::atomic<bool>>(false);
        const uint64_t ticket = nextTicket_;
        try {
            handler.thread = std::thread([this, arrival, ticket, resources, done = handler.ended] {
                RunHotPlugHandler(arrival, ticket, resources);
                *done = true;
            });
            ++nextTicket_;
        } catch (const std::system_error& error) {
            hotPlugThreads_.pop_back();  // the notification is dropped
            platform::diag::Error("hotplug", "%s notice dropped: no thread: %s", arrival ? "arrival" : "removal",
                                  error.what());
        }
    }
    for (HotPlugThread& handler : ended) handler.thread.join();  // they have ended: no wait
}

void ClaimSession::RunHotPlugHandler(bool arrival, uint64_t ticket, const std::shared_ptr<ClaimResources>& resources) {
    {
        std::unique_lock<std::mutex> guard(hotPlugLock_);
        hotPlugChanged_.wait(guard, [&] { return hotPlugStopping_ || servingTicket_ == ticket; });
        if (hotPlugStopping_) return;
    }
    if (arrival) {
        HandleArrival(resources);
    } else {
        HandleRemoval(*resources);
    }
    {
        std::lock_guard<std::mutex> guard(hotPlugLock_);
        ++servingTicket_;
    }
    hotPlugChanged_.notify_all();
}

bool ClaimSession::HotPlugStopping() {
    std::lock_guard<std::mutex> guard(hotPlugLock_);
    return hotPlugStopping_;
}

bool ClaimSession::WaitUnlessStopping(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> guard(hotPlugLock_);
    return hotPlugChanged_.wait_for(guard, pause, [this] { return hotPlugStopping_; });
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
void ClaimSession::HandleArrival(const std::shared_ptr<ClaimResources>& resources) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    platform::diag::Info("hotplug", "scanner arrived: opening it");
    {
        // A scanner object still present is replaced: closed first, so that its reader stops
        // and the device is free to be opened again.
        std::lock_guard<std::mutex> guard(scannerLock_);
        DropScannerLocked();
    }
    for (;;) {
        if (HotPlugStopping()) return;
        std::unique_ptr<MorvanHardware::MorvanDevice> candidate = deps_.createScanner ? deps_.createScanner() : nullptr;
        if (candidate && candidate->Open()) {
            std::lock_guard<std::mutex> guard(scannerLock_);
            if (HotPlugStopping()) return;  // the candidate closes as it goes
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
        if (WaitUnlessStopping(deps_.timings.arrivalRetry)) return;
        if (Clock::now() - start > deps_.timings.arrivalWindow) break;
    }
    platform::diag::Error("hotplug", "the scanner arrived but could not be opened within %lld ms: it stays offline",
                          static_cast<long long>(deps_.timings.arrivalWindow.count()));
    std::lock_guard<std::mutex> guard(scannerLock_);
    RemoveScannerLocked(*resources);
}
