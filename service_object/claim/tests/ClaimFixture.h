// A service object around a claim session for the tests: the event owner of the event tests
// (it logs every control call), the device texts it is given, the scanner bench and the fake
// monitor. Timings are shortened. Writes of the members go through Set, which tells the session
// as the service object's property writes do, so that the event thread wakes for them.
#pragma once

#include "opos/OposConstants.h"
#include "service_object/claim/ClaimSession.h"
#include "service_object/claim/tests/ScannerBench.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/tests/FakeEventOwner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ClaimTesting {

using namespace std::chrono_literals;
using Field = int32_t SharedMembers::*;

// Polls until the condition holds or the limit passes; the condition's last value.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ClaimFixture {
public:
    ClaimFixture() {
        owner.checkLocks = false;  // the reader thread may hold membersLock at any moment here
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        owner.members.State = OPOS_S_IDLE;  // opened
        owner.members.CapPowerReporting = OPOS_PR_STANDARD;
        owner.members.DecodeData = 1;
        deviceName = deviceDescription = u"Morvantix Barcode Scanner";
        owner.onData = [this] {
            std::function<void()> handler;
            {
                std::lock_guard<std::mutex> handlerGuard(handlerLock_);
                handler = dataHandler_;
            }
            if (handler) handler();
        };
    }

    // The application's data event handler. Can be changed while the event thread runs: each
    // call runs its own copy.
    void OnData(std::function<void()> handler) {
        std::lock_guard<std::mutex> guard(handlerLock_);
        dataHandler_ = std::move(handler);
    }
    virtual ~ClaimFixture() = default;

    ClaimDependencies Dependencies() {
        ClaimDependencies deps;
        deps.assembleDeviceStack = [this](std::u16string_view name) {
            assembledFor.emplace_back(name);  // on the claiming thread, before anything runs
            DeviceStack stack;
            stack.createScanner = createScanner ? createScanner : bench.Factory();
            stack.createMonitor = [hub = hub](MorvanHardware::MorvanDevice&) -> std::unique_ptr<HotPlugMonitor> {
                return std::make_unique<FakeMonitor>(hub);
            };
            if (wrapMonitor) {
                stack.createMonitor = [wrap = wrapMonitor, make = stack.createMonitor](MorvanHardware::MorvanDevice& d) {
                    return wrap(d, make);
                };
            }
            return stack;
        };
        deps.storeDeviceTexts = [this](std::u16string_view name, std::u16string_view description) {
            deviceName = name;  // membersLock held
            deviceDescription = description;
        };
        // Counts the event threads alive, so that a test can wait for one to have ended.
        deps.holdWhileEventThreadRuns = [alive = eventThreadsAlive]() -> std::shared_ptr<void> {
            ++*alive;
            return std::shared_ptr<void>(nullptr, [alive](void*) { --*alive; });
        };
        deps.observeHotPlugHandler = observeHotPlugHandler;
        deps.timings.arrivalWindow = arrivalWindow;
        deps.timings.arrivalRetry = arrivalRetry;
        return deps;
    }

    ClaimSession& Session() {
        if (!session) session = std::make_unique<ClaimSession>(owner, Dependencies());
        return *session;
    }

    // An application's write: the field, then the session hears that a gate may have opened.
    void Set(Field field, int32_t value) {
        {
            std::lock_guard<std::mutex> guard(owner.members.membersLock);
            owner.members.*field = value;
        }
        if (session) session->EventGatesChanged();
    }
    int32_t Get(Field field) {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        return owner.members.*field;
    }
    std::u16string Name() {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        return deviceName;
    }
    std::u16string Description() {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        return deviceDescription;
    }

    // Claimed and enabled, with the given PowerNotify.
    void ClaimAndEnable(int32_t powerNotify = OPOS_PN_DISABLED) {
        ASSERT_TRUE(Session().Claim());
        Set(&SharedMembers::PowerNotify, powerNotify);
        ASSERT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
    }

    // The control calls logged so far, waiting until there are at least count of them.
    std::vector<std::string> LogOf(size_t count, std::chrono::milliseconds limit = 20000ms) {
        WaitUntil(
            [&] {
                std::lock_guard<std::mutex> guard(logLock_);
                Collect();
                return log_.size() >= count;
            },
            limit);
        std::lock_guard<std::mutex> guard(logLock_);
        Collect();
        return log_;
    }

    FakeEventOwner owner;
    ScannerBench bench;
    // Set before the session is made.
    std::chrono::milliseconds arrivalWindow = 600ms;
    std::chrono::milliseconds arrivalRetry = 100ms;
    std::function<void(bool arrival, bool running)> observeHotPlugHandler;
    // The device stack's scanner maker, when a test has its own; the bench's otherwise.
    std::function<std::unique_ptr<MorvanHardware::MorvanDevice>()> createScanner;
    // Wraps the fake monitor's maker, when set.
    using MonitorMaker = std::function<std::unique_ptr<HotPlugMonitor>(MorvanHardware::MorvanDevice&)>;
    std::function<std::unique_ptr<HotPlugMonitor>(MorvanHardware::MorvanDevice&, const MonitorMaker&)> wrapMonitor;
    // The device names the claims assembled their stacks for, in order.
    std::vector<std::u16string> assembledFor;
    // Event threads that have not ended yet.
    std::shared_ptr<std::atomic<int>> eventThreadsAlive = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<MonitorHub> hub = std::make_shared<MonitorHub>();
    std::u16string deviceName;  // guarded by owner.members.membersLock
    std::u16string deviceDescription;
    std::unique_ptr<ClaimSession> session;

private:
    std::mutex handlerLock_;
    std::function<void()> dataHandler_;  // guarded by handlerLock_

    void Collect() {
        for (auto& entry : owner.TakeLog()) log_.push_back(std::move(entry));
    }
    std::mutex logLock_;
    std::vector<std::string> log_;  // guarded by logLock_
};

}  // namespace ClaimTesting
