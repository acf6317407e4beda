// The session under the threads that reach it at once: labels streaming in on the reader
// thread while the application toggles DataEventEnabled and clears the input, releases in the
// middle of a burst, of an arrival and of an event handler, and claim/release cycles. Meant
// to run under the thread sanitizer as well.
#include "service_object/claim/tests/ClaimFixture.h"

#include "platform/diag/ProcessLog.h"
#include "platform/diag/tests/FakeLogFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <stdexcept>

namespace ClaimTesting {
namespace {

using testing::ElementsAre;

std::string Label(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", number);
    return text;
}

// What the application's handler saw: labels in order, none torn or delivered twice.
struct Delivery {
    std::atomic<int> delivered{0};
    std::atomic<int> last{-1};
    std::atomic<bool> outOfOrder{false};
    std::atomic<bool> torn{false};

    void Check(FakeEventOwner& owner) {
        std::string data;
        {
            std::lock_guard<std::mutex> guard(owner.members.membersLock);
            data = Narrow(owner.members.ScanData);
            // Empty throughout when ClearInputProperties came first; never half of either.
            const int32_t expectedType = data.empty() ? 0 : SCAN_SDT_Code128;
            if (Narrow(owner.members.ScanDataLabel) != data || owner.members.ScanDataType != expectedType) {
                torn = true;
            }
        }
        ++delivered;
        if (data.empty()) return;
        const int label = std::stoi(data);
        if (label <= last.exchange(label)) outOfOrder = true;
    }
};

class ClaimConcurrencyTest : public ClaimFixture, public testing::Test {
protected:
    // Sends count labels from first on, in bursts of burst labels per read.
    void Stream(int first, int count, int burst) {
        for (int at = first; at < first + count; at += burst) {
            std::vector<std::string> texts;
            for (int label = at; label < std::min(at + burst, first + count); ++label) {
                texts.push_back("110" + Label(label));
            }
            bench.Scan(texts);
            std::this_thread::sleep_for(1ms);
        }
    }
    int GoodScanCount() {
        std::string document;
        if (Session().RetrieveStatistics("GoodScanCount", document) != OPOS_SUCCESS) return -1;
        const auto at = document.find("<Value>") + 7;
        return std::stoi(document.substr(at));
    }
};

TEST_F(ClaimConcurrencyTest, LabelsStreamWhileTheApplicationTogglesDataEventEnabled) {
    constexpr int kLabels = 1500;
    ClaimAndEnable();
    Delivery delivery;
    std::atomic<int> calls{0};
    OnData([&] {
        delivery.Check(owner);
        if (++calls % 3 != 0) Set(&SharedMembers::DataEventEnabled, 1);
    });
    std::atomic<bool> streaming{true};
    std::thread application([&] {
        for (int i = 0; streaming; ++i) {
            Set(&SharedMembers::DataEventEnabled, i % 5 == 0 ? 0 : 1);
            if (i % 50 == 0) Session().DataCount();
            std::this_thread::sleep_for(200us);
        }
    });
    Stream(0, kLabels, 7);
    streaming = false;
    application.join();

    OnData([&] {
        delivery.Check(owner);
        Set(&SharedMembers::DataEventEnabled, 1);
    });
    Set(&SharedMembers::DataEventEnabled, 1);
    EXPECT_TRUE(WaitUntil([&] { return delivery.delivered == kLabels; }, 30s)) << delivery.delivered;
    EXPECT_FALSE(delivery.outOfOrder);
    EXPECT_FALSE(delivery.torn);
    EXPECT_EQ(Session().DataCount(), 0);
    EXPECT_EQ(GoodScanCount(), kLabels);
}

TEST_F(ClaimConcurrencyTest, ClearInputWhileLabelsStreamKeepsLabelsAndEventsTogether) {
    constexpr int kLabels = 1500;
    ClaimAndEnable();
    Delivery delivery;
    OnData([&] {
        delivery.Check(owner);
        Set(&SharedMembers::DataEventEnabled, 1);
    });
    Set(&SharedMembers::DataEventEnabled, 1);
    std::atomic<bool> streaming{true};
    std::thread application([&] {
        for (int i = 0; streaming; ++i) {
            if (i % 20 == 0) {
                EXPECT_EQ(Session().ClearInput(), OPOS_SUCCESS);
            }
            if (i % 3 == 0) Set(&SharedMembers::DataEventEnabled, 1);
            Session().ClearInputProperties();
            std::this_thread::sleep_for(300us);
        }
    });
    Stream(0, kLabels, 5);
    streaming = false;
    application.join();

    // A label after the stream still goes out: no event was left without its label or the
    // other way round, which would hold the queue or deliver the wrong label.
    const int before = delivery.delivered;
    Set(&SharedMembers::DataEventEnabled, 1);
    ASSERT_TRUE(WaitUntil([&] { return Session().DataCount() == 0; }, 30s));
    Stream(kLabels, 1, 1);
    EXPECT_TRUE(WaitUntil([&] { return delivery.last == kLabels; }, 30s)) << delivery.last;
    EXPECT_GT(delivery.delivered, before);
    EXPECT_FALSE(delivery.outOfOrder);
    EXPECT_FALSE(delivery.torn);
    EXPECT_EQ(Session().DataCount(), 0);
    EXPECT_EQ(GoodScanCount(), kLabels + 1);  // every label was taken in
}

TEST_F(ClaimConcurrencyTest, ReleaseDuringABurstEndsDeliveryAndLeavesNothingBehind) {
    ClaimAndEnable(OPOS_PN_ENABLED);
    Delivery delivery;
    std::atomic<bool> released{false};
    std::atomic<int> afterRelease{0};
    OnData([&] {
        if (released) ++afterRelease;
        delivery.Check(owner);
        Set(&SharedMembers::DataEventEnabled, 1);
        std::this_thread::sleep_for(100us);
    });
    Set(&SharedMembers::DataEventEnabled, 1);
    std::thread reader([&] { Stream(0, 2000, 10); });
    ASSERT_TRUE(WaitUntil([&] { return delivery.delivered > 200; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Session().Release());
    released = true;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // only catches a hang
    reader.join();
    // A call under way may finish after the release (the thread is then cut off, not waited
    // for); once the thread has ended, that is all there was.
    ASSERT_TRUE(WaitUntil([&] { return *eventThreadsAlive == 0; }));
    EXPECT_LE(afterRelease, 1);
    EXPECT_EQ(bench.OpenConnections(), 0);
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);
    EXPECT_FALSE(delivery.outOfOrder);
    EXPECT_FALSE(delivery.torn);

    // And the next claim starts afresh.
    OnData(nullptr);
    owner.TakeLog();
    ClaimAndEnable();
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110fresh"});
    EXPECT_THAT(LogOf(1), ElementsAre("data fresh"));
}

struct ArrivalCase {
    const char* name;
    bool plugged;  // true: the arrival is opening the scanner; false: it waits to retry
};

class ReleaseDuringArrival : public ClaimFixture, public testing::TestWithParam<ArrivalCase> {};

TEST_P(ReleaseDuringArrival, StopsTheHandlerAndClosesEverything) {
    // Tries that never run out: only a release that stops the handler can end them.
    arrivalWindow = std::chrono::hours(1);
    arrivalRetry = std::chrono::hours(1);
    ClaimAndEnable(OPOS_PN_ENABLED);
    bench.plugged = false;
    hub->Notify(false);
    ASSERT_TRUE(WaitUntil([&] { return bench.OpenConnections() == 0; }));
    const size_t connections = bench.Connections().size();
    const int attempts = bench.Attempts();
    bench.plugged = GetParam().plugged;
    hub->Notify(true);
    if (GetParam().plugged) {
        ASSERT_TRUE(WaitUntil([&] { return bench.Connections().size() > connections; }));  // opening
    } else {
        ASSERT_TRUE(WaitUntil([&] { return bench.Attempts() > attempts; }));  // tried: waits to retry
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Session().Release());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // only catches a release that waits
    EXPECT_EQ(bench.OpenConnections(), 0);
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);
    EXPECT_EQ(hub->Started(), 1);
    hub->Notify(true);  // the monitor has stopped: nothing happens
    EXPECT_EQ(bench.Attempts(), attempts + 1);

    bench.plugged = true;
    ASSERT_TRUE(Session().Claim());
    EXPECT_EQ(bench.OpenConnections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseDuringArrival,
                         testing::Values(ArrivalCase{"while_opening", true}, ArrivalCase{"between_tries", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The application releases from inside its data event handler, on the event thread: the
// release must not wait for that thread, and the thread delivers nothing more.
TEST_F(ClaimConcurrencyTest, ReleaseFromInsideTheDataEventHandler) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ClaimAndEnable();
        std::atomic<int> calls{0};
        std::promise<bool> releasedInHandler;
        OnData([&] {
            if (++calls == 1) {
                Set(&SharedMembers::DataEventEnabled, 1);
                releasedInHandler.set_value(Session().Release());
            }
        });
        Set(&SharedMembers::DataEventEnabled, 1);
        bench.Scan({"110one", "110two", "110three"});
        auto released = releasedInHandler.get_future();
        ASSERT_EQ(released.wait_for(20s), std::future_status::ready) << "deadlock";
        EXPECT_TRUE(released.get());
        // Cut off, the event thread ends after the call it is in; nothing more comes.
        ASSERT_TRUE(WaitUntil([&] { return *eventThreadsAlive == 0; }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
        EXPECT_EQ(bench.OpenConnections(), 0);
        OnData(nullptr);
    }
    // The next claim delivers again, on a new event thread.
    owner.TakeLog();
    ClaimAndEnable();
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110again"});
    EXPECT_THAT(LogOf(1), ElementsAre("data again"));
    // The session can also be destroyed from inside a handler.
    std::promise<void> destroyed;
    OnData([&] {
        session.reset();
        destroyed.set_value();
    });
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110last"});
    EXPECT_EQ(destroyed.get_future().wait_for(20s), std::future_status::ready);
}

// What the event thread holds (a COM server's module lock) stays held while the thread runs,
// also once the session has been destroyed from inside a handler, and goes when it ends.
TEST_F(ClaimConcurrencyTest, TheEventThreadKeepsItsHoldUntilItEnds) {
    auto holds = std::make_shared<std::atomic<int>>(0);
    ClaimDependencies deps = Dependencies();
    deps.holdWhileEventThreadRuns = [holds]() -> std::shared_ptr<void> {
        ++*holds;
        return std::shared_ptr<void>(nullptr, [holds](void*) { --*holds; });
    };
    session = std::make_unique<ClaimSession>(owner, std::move(deps));
    ClaimAndEnable();
    EXPECT_EQ(*holds, 1);
    EXPECT_TRUE(Session().Release());
    EXPECT_EQ(*holds, 0) << "a release that waited for the thread";

    ClaimAndEnable();
    std::promise<int> heldAfterDestruction;
    OnData([&] {
        session.reset();
        heldAfterDestruction.set_value(*holds);
    });
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110last"});
    auto held = heldAfterDestruction.get_future();
    ASSERT_EQ(held.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(held.get(), 1);
    EXPECT_TRUE(WaitUntil([&] { return *holds == 0; }));
}

// The thread's own scope (on Windows its apartment) is entered on the thread and left after the
// claim's objects; an exception in the thread (here the application's handler throws through
// the control call) ends delivery, not the process: it is logged, the thread ends, and the
// release works as always.
TEST_F(ClaimConcurrencyTest, AnExceptionOnTheEventThreadIsLoggedAndEndsOnlyDelivery) {
    auto files = std::make_shared<platform::diag::testing::FakeFiles>();
    auto log = platform::diag::AcquireProcessLog([&] {
        return std::make_unique<platform::diag::Logger>(platform::diag::Level::Error,
                                                        std::make_unique<platform::diag::testing::FakeLogFile>(files));
    });
    struct Scope {
        std::atomic<bool> enteredElsewhere{false};
        std::atomic<bool> left{false};
    };
    auto scope = std::make_shared<Scope>();
    ClaimDependencies deps = Dependencies();
    deps.enterEventThread = [scope, caller = std::this_thread::get_id()]() -> std::shared_ptr<void> {
        scope->enteredElsewhere = std::this_thread::get_id() != caller;
        return std::shared_ptr<void>(nullptr, [scope](void*) { scope->left = true; });
    };
    session = std::make_unique<ClaimSession>(owner, std::move(deps));
    ClaimAndEnable();
    OnData([] { throw std::runtime_error("handler broke"); });
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110first"});

    ASSERT_TRUE(WaitUntil([&] { return *eventThreadsAlive == 0; }));
    EXPECT_TRUE(scope->enteredElsewhere);
    EXPECT_TRUE(scope->left);
    ASSERT_TRUE(platform::diag::FlushProcessLog());
    EXPECT_NE(files->All().find("ERROR events: event thread: exception: handler broke\r\n"), std::string::npos)
        << files->All();
    EXPECT_TRUE(Session().Release());
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
}

// A caller's thread as a window thread is: the control object raises its events here,
// synchronously, so the event thread waits in Send until this thread handles the message.
class CallerThread {
public:
    void Send(std::function<void()> task) {
        std::promise<void> done;
        {
            std::lock_guard<std::mutex> guard(lock_);
            tasks_.push_back([&] {
                task();
                done.set_value();
            });
        }
        done.get_future().wait();
    }
    bool Pending() {
        std::lock_guard<std::mutex> guard(lock_);
        return !tasks_.empty();
    }
    // Handles the messages that wait; on the caller's thread only.
    void Pump() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            ++insideTask_;
            task();
            --insideTask_;
        }
    }
    // Is the caller's thread handling a message now (what InSendMessage tells on Windows)?
    bool InsideTask() const { return insideTask_ > 0; }

private:
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;  // guarded by lock_
    std::atomic<int> insideTask_{0};
};

class CallerThreadTest : public ClaimConcurrencyTest {
protected:
    CallerThreadTest() {
        OnData([this] { caller.Send([this] { OnDataEvent(); }); });
    }
    ClaimDependencies PumpingDependencies() {
        ClaimDependencies deps = Dependencies();
        deps.joinEventThread = [this](std::thread& thread, const std::atomic<bool>& ended) {
            ++pumpingJoins;
            while (!ended) {
                caller.Pump();
                std::this_thread::sleep_for(1ms);
            }
            thread.join();
        };
        return deps;
    }
    virtual void OnDataEvent() {}

    CallerThread caller;
    std::atomic<int> pumpingJoins{0};
};

class ReleaseInHandlerOnCallerThread : public CallerThreadTest {
protected:
    void OnDataEvent() override {
        ++handled;
        releaseResult = Session().Release();
    }
    std::atomic<int> handled{0};
    std::atomic<bool> releaseResult{false};
};

// Released from inside the handler on the caller's thread while the event thread waits in
// its call: the release cannot wait for that thread, which only ends once the handler returns.
TEST_F(ReleaseInHandlerOnCallerThread, CompletesWithoutWaitingForTheEventThread) {
    ClaimDependencies deps = PumpingDependencies();
    deps.callerInsideControlCall = [this] { return caller.InsideTask(); };
    session = std::make_unique<ClaimSession>(owner, std::move(deps));
    ClaimAndEnable();
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110one", "110two"});
    ASSERT_TRUE(WaitUntil([&] {
        caller.Pump();
        return handled > 0;
    }));
    EXPECT_TRUE(releaseResult);
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
    ASSERT_TRUE(WaitUntil([&] {
        caller.Pump();
        return *eventThreadsAlive == 0;
    }));
    EXPECT_EQ(handled, 1);
    session.reset();  // joins what is left, handling messages meanwhile
}

class ReleaseWhileAnEventWaits : public CallerThreadTest {
protected:
    void OnDataEvent() override { handlerResult = Session().SetDeviceEnabled(1); }
    std::atomic<int32_t> handlerResult{-1};
};

// Released outside any handler while the event thread waits for this thread: the release
// returns at once, and the wait at the end handles the message so that the thread can end.
TEST_F(ReleaseWhileAnEventWaits, TheFinalWaitHandlesTheMessage) {
    session = std::make_unique<ClaimSession>(owner, PumpingDependencies());
    ClaimAndEnable();
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110one"});
    ASSERT_TRUE(WaitUntil([&] { return caller.Pending(); }));
    EXPECT_TRUE(Session().Release());
    EXPECT_TRUE(caller.Pending());
    session.reset();
    EXPECT_EQ(pumpingJoins, 1);
    EXPECT_EQ(handlerResult, OPOS_E_NOTCLAIMED);
}

class ReleaseBesideAWaitingEvent : public CallerThreadTest {
protected:
    void OnDataEvent() override { ++handled; }
    std::atomic<int> handled{0};
};

// Released outside any handler, when the caller's thread can tell: the release waits for the
// event thread, handling the message meanwhile, so the event in flight reaches the application
// before the release returns and nothing comes after it.
TEST_F(ReleaseBesideAWaitingEvent, TheReleaseFinishesTheCallInFlightFirst) {
    ClaimDependencies deps = PumpingDependencies();
    deps.callerInsideControlCall = [this] { return caller.InsideTask(); };
    session = std::make_unique<ClaimSession>(owner, std::move(deps));
    ClaimAndEnable();
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110one", "110two"});
    ASSERT_TRUE(WaitUntil([&] { return caller.Pending(); }));
    EXPECT_TRUE(Session().Release());
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(caller.Pending());
    EXPECT_EQ(pumpingJoins, 1);
}

class CloseBesideAWaitingRelease : public ReleaseBesideAWaitingEvent {
protected:
    // What closing the service object from the handler does to the members.
    void OnDataEvent() override {
        ++handled;
        Set(&SharedMembers::State, OPOS_S_CLOSED);
    }
};

// The application closes the object from the handler that runs during the release's wait: the
// release must not make it look open again afterwards.
TEST_F(CloseBesideAWaitingRelease, TheObjectStaysClosed) {
    ClaimDependencies deps = PumpingDependencies();
    deps.callerInsideControlCall = [this] { return caller.InsideTask(); };
    session = std::make_unique<ClaimSession>(owner, std::move(deps));
    ClaimAndEnable();
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110one"});
    ASSERT_TRUE(WaitUntil([&] { return caller.Pending(); }));
    EXPECT_TRUE(Session().Release());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_CLOSED);
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
}

TEST_F(ClaimConcurrencyTest, ClaimReleaseCycles) {
    constexpr int kCycles = 15;
    Delivery delivery;
    OnData([&] { delivery.Check(owner); });
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ClaimAndEnable(cycle % 2 == 0 ? OPOS_PN_ENABLED : OPOS_PN_DISABLED);
        Set(&SharedMembers::DataEventEnabled, 1);
        Stream(cycle, 1, 1);
        ASSERT_TRUE(WaitUntil([&] { return delivery.delivered == cycle + 1; }));
        if (cycle % 3 == 0) hub->Notify(true);  // a handler may still run at the release
        ASSERT_TRUE(Session().Release());
        EXPECT_EQ(bench.OpenConnections(), 0);
    }
    EXPECT_FALSE(delivery.torn);
    EXPECT_FALSE(delivery.outOfOrder);
}

}  // namespace
}  // namespace ClaimTesting
