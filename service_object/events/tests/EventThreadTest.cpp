// The event thread against the threads that feed and steer it: a reader thread queuing labels
// and status updates, the application's thread toggling DataEventEnabled and clearing the
// input, and the application's handler re-enabling from inside the event. Run under TSan.
#include "service_object/events/EventThread.h"

#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/OPOSDataEvent.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/OPOSStatusUpdateEvent.h"
#include "service_object/events/tests/FakeEventOwner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every call of the clock is a new pass interval: the pacing is not what is under test here.
TickSource FastTicks() {
    auto ticks = std::make_shared<std::atomic<uint32_t>>(0);
    return [ticks] { return ticks->fetch_add(OPOSEventManager::kPassIntervalMs); };
}

struct Figures {
    std::atomic<int> enables{0};   // DataEventEnabled changed from 0 to 1
    std::atomic<int> cleared{0};   // labels discarded by ClearInput
    std::atomic<int> delivered{0};
    std::atomic<int> statuses{0};
    std::atomic<int> lastLabel{-1};
    std::atomic<int> lastStatus{-1};
    std::atomic<bool> outOfOrder{false};
    std::atomic<bool> torn{false};
};

class EventThreadTest : public testing::Test {
protected:
    EventThreadTest() {
        owner.checkLocks = false;  // other threads hold membersLock legitimately here
        owner.members.Claimed = 1;
        owner.members.DecodeData = 1;
        owner.members.State = OPOS_S_IDLE;
        owner.members.CapPowerReporting = OPOS_PR_STANDARD;
        owner.members.PowerNotify = OPOS_PN_ENABLED;
    }

    void Enable() {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        if (owner.members.DataEventEnabled == 0) ++figures.enables;
        owner.members.DataEventEnabled = 1;
    }
    void ClearInput() {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        figures.cleared += static_cast<int>(input.Count());
        manager.ClearInputLocked();
    }

    FakeEventOwner owner;
    InputDataManager input;
    OPOSEventManager manager{owner, input, FastTicks()};
    EventThreadControl control;
    Figures figures;
};

TEST_F(EventThreadTest, NothingLostOrTornAndOrderKeptUnderConcurrentFeedAndSteering) {
    constexpr int kLabels = 4000;
    constexpr int kStatusEvery = 250;

    // The application's handler: checks the label it is handed, and re-enables now and then.
    std::atomic<int> handlerCalls{0};
    std::atomic<bool> draining{false};
    owner.onData = [&] {
        int label = -1;
        {
            std::lock_guard<std::mutex> guard(owner.members.membersLock);
            const std::string data = Narrow(owner.members.ScanData);
            label = std::stoi(data);
            if (Narrow(owner.members.ScanDataLabel) != data || owner.members.ScanDataType != SCAN_SDT_Code128) {
                figures.torn = true;
            }
        }
        if (label <= figures.lastLabel.exchange(label)) figures.outOfOrder = true;
        ++figures.delivered;
        if (++handlerCalls % 2 == 0 || draining) Enable();
        if (handlerCalls % 997 == 0) ClearInput();
    };
    owner.onStatus = [&](int32_t status) {
        if (status <= figures.lastStatus.exchange(status)) figures.outOfOrder = true;
        ++figures.statuses;
    };

    std::thread eventThread([&] { RunEventThread(manager, control, 1ms); });

    std::atomic<bool> producing{true};
    std::thread reader([&] {
        char text[32];
        for (int label = 0; label < kLabels; ++label) {
            std::snprintf(text, sizeof text, "110%06d", label);
            {
                std::lock_guard<std::mutex> guard(owner.members.membersLock);
                ASSERT_TRUE(input.Add(text));
                manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
            }
            if (label % kStatusEvery == 0) manager.PushBack(std::make_unique<OPOSStatusUpdateEvent>(label), false);
            if (label % 16 == 0) std::this_thread::sleep_for(1ms);  // bursts
        }
        producing = false;
    });

    std::thread application([&] {
        for (int i = 0; producing; ++i) {
            Enable();
            if (i % 400 == 0) ClearInput();
            if (i % 7 == 0) {
                std::lock_guard<std::mutex> guard(owner.members.membersLock);
                owner.members.DataEventEnabled = 0;
            }
            std::this_thread::sleep_for(100us);
        }
    });

    reader.join();
    application.join();
    const int deliveredWhileFed = figures.delivered;

    // Drain: with the handler re-enabling every time, every waiting label goes out.
    draining = true;
    Enable();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((figures.delivered + figures.cleared < kLabels || figures.statuses < kLabels / kStatusEvery) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    control.Stop();
    eventThread.join();

    EXPECT_EQ(figures.delivered + figures.cleared, kLabels) << "delivered " << figures.delivered << ", cleared "
                                                            << figures.cleared;
    EXPECT_EQ(figures.statuses, kLabels / kStatusEvery);
    EXPECT_LE(figures.delivered, figures.enables) << "more labels than DataEventEnabled settings";
    EXPECT_FALSE(figures.outOfOrder);
    EXPECT_FALSE(figures.torn);
    EXPECT_EQ(input.Count(), 0u);
    EXPECT_EQ(manager.Size(), 0u);
    EXPECT_GT(deliveredWhileFed, 0);
    EXPECT_GT(figures.cleared, 0);
}

TEST(EventThreadControlTest, StopEndsTheWaitBetweenPassesAtOnce) {
    FakeEventOwner owner;
    InputDataManager input;
    // A pass reads the tick count (the manager's construction did once): once it has, the
    // thread is on its way to the wait.
    auto passed = std::make_shared<std::promise<void>>();
    auto reads = std::make_shared<std::atomic<int>>(0);
    OPOSEventManager manager(owner, input, [passed, reads] {
        if (++*reads == 2) passed->set_value();
        return uint32_t{0};
    });
    EventThreadControl control;
    std::thread eventThread([&] { RunEventThread(manager, control, 60s); });
    passed->get_future().wait();
    EXPECT_FALSE(control.IsEventThread());

    const auto start = std::chrono::steady_clock::now();
    control.Stop();
    eventThread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // far from the 60 s wait
    EXPECT_FALSE(control.IsRunning());
}

TEST(EventThreadControlTest, HandlerKnowsItRunsOnTheEventThread) {
    FakeEventOwner owner;
    owner.members.Claimed = 1;
    owner.members.DataEventEnabled = 1;
    InputDataManager input;
    OPOSEventManager manager(owner, input);
    EventThreadControl control;
    std::atomic<int> seenOnEventThread{-1};
    // What a release from inside a handler does: it must not wait for its own thread.
    owner.onData = [&] {
        seenOnEventThread = control.IsEventThread() ? 1 : 0;
        control.Stop();
    };
    input.Add("1010001");
    manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
    std::thread eventThread([&] { RunEventThread(manager, control, 1ms); });
    eventThread.join();
    EXPECT_EQ(seenOnEventThread, 1);
    EXPECT_FALSE(control.IsEventThread());
}

}  // namespace
