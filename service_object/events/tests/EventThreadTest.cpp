// The event thread against the threads that feed and steer it: a reader thread queuing labels
// and status updates, the application's thread toggling DataEventEnabled and clearing the
// input, and the application's handler re-enabling from inside the event; and the thread woken,
// never polled: a sleeping thread delivers what each kind of change lets go. Run under TSan.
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
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until the condition holds or a generous limit passes; the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(1ms);
    }
    return true;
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

    // The application's DataEventEnabled write, and the wake the property write gives.
    void Enable() {
        {
            std::lock_guard<std::mutex> guard(owner.members.membersLock);
            if (owner.members.DataEventEnabled == 0) ++figures.enables;
            owner.members.DataEventEnabled = 1;
        }
        control.Wake();
    }
    void ClearInput() {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        figures.cleared += static_cast<int>(input.Count());
        manager.ClearInputLocked();
    }

    FakeEventOwner owner;
    InputDataManager input;
    EventThreadControl control;
    OPOSEventManager manager{owner, input, [this] { control.Wake(); }};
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

    std::thread eventThread([&] { RunEventThread(manager, control); });

    std::atomic<bool> producing{true};
    std::thread reader([&] {
        char text[32];
        for (int label = 0; label < kLabels; ++label) {
            std::snprintf(text, sizeof text, "110%06d", label);
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(owner.members.membersLock);
                    const InputDataManager::AddResult result = input.Offer(text);
                    if (result == InputDataManager::AddResult::Queued) {
                        manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
                        break;
                    }
                    ASSERT_EQ(result, InputDataManager::AddResult::Full);
                }
                std::this_thread::yield();  // a full queue: the event thread makes room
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

TEST(EventThreadControlTest, StopEndsTheSleepAtOnce) {
    FakeEventOwner owner;
    InputDataManager input;
    OPOSEventManager manager(owner, input);
    EventThreadControl control;
    std::thread eventThread([&] { RunEventThread(manager, control); });
    EXPECT_TRUE(WaitUntil([&] { return control.IsAsleep(); }));
    EXPECT_FALSE(control.IsEventThread());

    const auto start = std::chrono::steady_clock::now();
    control.Stop();
    eventThread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // the sleep has no end of its own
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
    std::thread eventThread([&] { RunEventThread(manager, control); });
    eventThread.join();
    EXPECT_EQ(seenOnEventThread, 1);
    EXPECT_FALSE(control.IsEventThread());
}

// A sleeping event thread and one change that lets an event go, with nothing else happening
// afterwards: the change alone must wake it (the thread never polls). Each change is made as
// the service object makes it: a gate written, then the wake of the property write; a push or a
// ClearInput, which wake through the queue.
struct WakeCase {
    const char* name;
    std::function<void(SharedMembers&)> before;  // membersLock held; before the thread starts
    // The change; returns with every lock released.
    std::function<void(SharedMembers&, OPOSEventManager&, InputDataManager&, EventThreadControl&)> change;
    const char* delivered;
};

void PrintTo(const WakeCase& c, std::ostream* out) { *out << c.name; }

void WriteGate(SharedMembers& members, EventThreadControl& control, int32_t SharedMembers::*field, int32_t value) {
    {
        std::lock_guard<std::mutex> guard(members.membersLock);
        members.*field = value;
    }
    control.Wake();
}

class EventThreadWakeTest : public testing::TestWithParam<WakeCase> {};

TEST_P(EventThreadWakeTest, ASleepingThreadDeliversWhatTheChangeLetsGo) {
    const WakeCase& c = GetParam();
    FakeEventOwner owner;
    owner.checkLocks = false;  // the test's thread takes membersLock while the event thread runs
    InputDataManager input;
    EventThreadControl control;
    OPOSEventManager manager(owner, input, [&control] { control.Wake(); });
    {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        owner.members.Claimed = 1;
        owner.members.DecodeData = 1;
        owner.members.CapPowerReporting = OPOS_PR_STANDARD;
        owner.members.PowerNotify = OPOS_PN_ENABLED;
        c.before(owner.members);
        // A label waits unless the case has the gates open (then its change is the label).
        if (owner.members.DataEventEnabled == 0 || owner.members.FreezeEvents != 0 || owner.members.coFrozen != 0) {
            ASSERT_TRUE(input.Add("1100001"));
            manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
        }
    }
    std::thread eventThread([&] { RunEventThread(manager, control); });
    const bool asleep = WaitUntil([&] { return control.IsAsleep(); });
    EXPECT_TRUE(asleep);
    EXPECT_TRUE(owner.TakeLog().empty()) << "delivered before the change";

    if (asleep) c.change(owner.members, manager, input, control);
    std::vector<std::string> log;
    WaitUntil([&] {
        auto more = owner.TakeLog();
        log.insert(log.end(), more.begin(), more.end());
        return !log.empty();
    });
    control.Stop();
    eventThread.join();
    EXPECT_EQ(log, std::vector<std::string>{c.delivered});
}

INSTANTIATE_TEST_SUITE_P(
    EachWayIn, EventThreadWakeTest,
    testing::Values(
        WakeCase{"DataEventEnabledWritten", [](SharedMembers&) {},
                 [](SharedMembers& m, OPOSEventManager&, InputDataManager&, EventThreadControl& control) {
                     WriteGate(m, control, &SharedMembers::DataEventEnabled, 1);
                 },
                 "data 0001"},
        WakeCase{"FreezeEventsCleared", [](SharedMembers& m) { m.DataEventEnabled = 1, m.FreezeEvents = 1; },
                 [](SharedMembers& m, OPOSEventManager&, InputDataManager&, EventThreadControl& control) {
                     WriteGate(m, control, &SharedMembers::FreezeEvents, 0);
                 },
                 "data 0001"},
        WakeCase{"ControlObjectThaws", [](SharedMembers& m) { m.DataEventEnabled = 1, m.coFrozen = 1; },
                 [](SharedMembers& m, OPOSEventManager&, InputDataManager&, EventThreadControl& control) {
                     WriteGate(m, control, &SharedMembers::coFrozen, 0);
                 },
                 "data 0001"},
        WakeCase{"LabelQueuedWithTheGatesOpen", [](SharedMembers& m) { m.DataEventEnabled = 1; },
                 [](SharedMembers& m, OPOSEventManager& manager, InputDataManager& input, EventThreadControl&) {
                     std::lock_guard<std::mutex> guard(m.membersLock);  // as the batch handler does
                     input.Add("1100002");
                     manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
                 },
                 "data 0002"},
        WakeCase{"StatusUpdateQueued", [](SharedMembers& m) { m.DataEventEnabled = 1; },
                 [](SharedMembers&, OPOSEventManager& manager, InputDataManager&, EventThreadControl&) {
                     manager.PushBack(std::make_unique<OPOSStatusUpdateEvent>(OPOS_SUE_POWER_ONLINE), false);
                 },
                 "status 2001"},
        // The label's event held a status update back; ClearInput removes it.
        WakeCase{"ClearInputFreesAStatusUpdate",
                 [](SharedMembers&) {},
                 [](SharedMembers& m, OPOSEventManager& manager, InputDataManager&, EventThreadControl& control) {
                     manager.PushBack(std::make_unique<OPOSStatusUpdateEvent>(OPOS_SUE_POWER_ONLINE), false);
                     // Let the thread take that push and go back to sleep, still held back.
                     ASSERT_TRUE(WaitUntil([&] { return control.IsAsleep(); }));
                     std::lock_guard<std::mutex> guard(m.membersLock);
                     manager.ClearInputLocked();
                 },
                 "status 2001"}),
    [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

}  // namespace
