// Unplugging and plugging the scanner in again: power status updates, scanning that resumes
// by itself, the absent scanner, arrivals that fail to open a scanner, and notices that are
// another device's.
#include "service_object/claim/tests/ClaimFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace ClaimTesting {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class HotPlugTest : public ClaimFixture, public testing::Test {
protected:
    void Unplug() {
        bench.plugged = false;
        const size_t before = bench.Connections().size();
        hub->Notify(false);
        ASSERT_TRUE(WaitUntil([&] { return bench.OpenConnections() == 0; }));
        ASSERT_EQ(bench.Connections().size(), before);
    }
    void Plug() {
        bench.plugged = true;
        const size_t before = bench.Connections().size();
        hub->Notify(true);
        // Found, and the handshake and the device information read.
        ASSERT_TRUE(WaitUntil([&] {
            return bench.Connections().size() > before && bench.OpenConnections() == 1 &&
                   bench.Latest()->Requests().size() >= 8;
        }));
    }
    // Waits until the latest scanner is enabled again (or is known not to be).
    void WaitForScanningOn(int count) {
        ASSERT_TRUE(WaitUntil([&] { return bench.Count(kScanningOn) == count; }));
    }
};

class PowerNotifyTest : public HotPlugTest, public testing::WithParamInterface<int32_t> {};

TEST_P(PowerNotifyTest, UnplugAndPlugOfAnEnabledScanner) {
    const bool notify = GetParam() == OPOS_PN_ENABLED;
    ClaimAndEnable(GetParam());
    OnData([&] { Set(&SharedMembers::DataEventEnabled, 1); });
    Set(&SharedMembers::DataEventEnabled, 1);
    EXPECT_EQ(Get(&SharedMembers::PowerState), notify ? OPOS_PS_ONLINE : OPOS_PS_UNKNOWN);

    Unplug();
    if (notify) {
        EXPECT_THAT(LogOf(1), ElementsAre("status 2004"));
    }
    EXPECT_EQ(Get(&SharedMembers::PowerState), notify ? OPOS_PS_OFF_OFFLINE : OPOS_PS_UNKNOWN);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 1);  // the application still owns it
    EXPECT_EQ(Get(&SharedMembers::Claimed), 1);
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_E_NOHARDWARE);
    std::u16string text;
    EXPECT_EQ(Session().CheckHealth(OPOS_CH_EXTERNAL, text), OPOS_E_OFFLINE);
    EXPECT_EQ(text, u"Internal HCheck: Offline");
    std::string document;
    ASSERT_EQ(Session().RetrieveStatistics("", document), OPOS_SUCCESS);
    EXPECT_THAT(document, testing::HasSubstr("<DeviceCategory UPOS=\"\" />"));

    // The hardest case for the order: a label comes with the answer to scanning-on, and the
    // reader gets the lock (and hands the label in) before the arrival does anything more.
    bench.SendBehindScanningOn(Transmission::Testing::DataMessage("110back"));
    bench.YieldToReaderAfter(kScanningOn);
    Plug();
    WaitForScanningOn(2);
    if (notify) {
        EXPECT_THAT(LogOf(3), ElementsAre("status 2004", "status 2001", "data back"));
    } else {
        EXPECT_THAT(LogOf(1), ElementsAre("data back"));
    }
    EXPECT_EQ(Get(&SharedMembers::PowerState), notify ? OPOS_PS_ONLINE : OPOS_PS_UNKNOWN);
    EXPECT_EQ(Name(), u"Morvantix MV200 Scanner");
    EXPECT_EQ(Session().CheckHealth(OPOS_CH_INTERNAL, text), OPOS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(PowerNotify, PowerNotifyTest, testing::Values(OPOS_PN_ENABLED, OPOS_PN_DISABLED),
                         [](const auto& info) { return info.param == OPOS_PN_ENABLED ? "on" : "off"; });

TEST_F(HotPlugTest, AClaimedButDisabledScannerComesBackDisabledWithoutEvents) {
    ASSERT_TRUE(Session().Claim());
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    Unplug();
    Plug();
    // A notice that comes while the arrival runs is handled after it: once it is done, so is the
    // arrival.
    Unplug();
    EXPECT_EQ(bench.Count(kScanningOn), 0);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_UNKNOWN);

    Plug();
    EXPECT_TRUE(WaitUntil([&] { return Session().SetDeviceEnabled(1) == OPOS_SUCCESS; }));
    EXPECT_EQ(bench.Count(kScanningOn), 1);
    // Nothing was queued on the way: a label is the first thing the application hears.
    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110first"});
    EXPECT_THAT(LogOf(1), ElementsAre("data first"));
}

// The arrival keeps trying for its window, then runs the removal again: the scanner stays
// absent and the application hears of the power change once. (Here the window is over after
// the first try, so the test knows when the arrival has given up: at its first try.)
TEST_F(HotPlugTest, AnArrivalThatCannotOpenLeavesTheScannerAbsentWithOneOfflineStatus) {
    arrivalWindow = 0ms;
    ClaimAndEnable(OPOS_PN_ENABLED);
    Unplug();
    const int before = bench.Attempts();
    hub->Notify(true);  // still unplugged
    ASSERT_TRUE(WaitUntil([&] { return bench.Attempts() == before + 1; }));
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_E_NOHARDWARE);
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_OFF_OFFLINE);

    // The plug's arrival waits for the turn of the one that gave up; that one tries no more.
    Plug();
    WaitForScanningOn(2);
    EXPECT_EQ(bench.Attempts(), before + 2);
    EXPECT_THAT(LogOf(2), ElementsAre("status 2004", "status 2001"));
}

// The handlers as the session's seam shows them: which ran, on which thread, how many at once;
// the first can be held until the test lets it go.
class HandlerWatch {
public:
    // holdFirst: the first handler waits at its start for LetGo; holdFirstArrivalEnd: the first
    // arrival handler waits at its end instead (its work done, the hot-plug thread still busy).
    explicit HandlerWatch(bool holdFirst, bool holdFirstArrivalEnd = false)
        : holding_(holdFirst || holdFirstArrivalEnd), atArrivalEnd_(holdFirstArrivalEnd) {}

    void Observe(bool arrival, bool running) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!running) {
            --running_;
            if (atArrivalEnd_ && arrival && !heldAtEnd_) {
                heldAtEnd_ = true;
                changed_.notify_all();
                changed_.wait_for(guard, 60s, [&] { return !holding_; });  // bounds only a hang
            }
            changed_.notify_all();
            return;
        }
        most_ = std::max(most_, ++running_);
        runs_.push_back(arrival);
        threads_.insert(std::this_thread::get_id());
        changed_.notify_all();
        if (!atArrivalEnd_) changed_.wait_for(guard, 60s, [&] { return !holding_; });  // bounds only a hang
    }
    bool WaitUntilHeldAtEnd() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return heldAtEnd_; });
    }
    bool WaitForRuns(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return runs_.size() >= count && running_ == 0; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = false;
        changed_.notify_all();
    }
    std::vector<bool> Runs() {
        std::lock_guard<std::mutex> guard(lock_);
        return runs_;
    }
    int Most() {
        std::lock_guard<std::mutex> guard(lock_);
        return most_;
    }
    size_t Threads() {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_;                       // guarded by lock_
    const bool atArrivalEnd_;
    bool heldAtEnd_ = false;             // guarded by lock_
    int running_ = 0;                    // guarded by lock_
    int most_ = 0;                       // guarded by lock_
    std::vector<bool> runs_;             // guarded by lock_; true: arrival
    std::set<std::thread::id> threads_;  // guarded by lock_
};

// 100 unplug/plug pairs while the first removal is still being handled: one thread, one
// handler at a time, and after the removal one more handler, for the latest notice. The
// application hears one offline and one online, and the scanner ends up claimed, enabled and
// scanning.
TEST_F(HotPlugTest, AStormOfNoticesEndsInThePresentStateWithOneHandlerAtATime) {
    HandlerWatch watch(true);
    observeHotPlugHandler = [&](bool arrival, bool running) { watch.Observe(arrival, running); };
    ClaimAndEnable(OPOS_PN_ENABLED);
    OnData([&] { Set(&SharedMembers::DataEventEnabled, 1); });
    Set(&SharedMembers::DataEventEnabled, 1);

    bench.plugged = false;
    hub->Notify(false);
    ASSERT_TRUE(WaitUntil([&] { return watch.Runs().size() == 1; }));  // held in its handler
    for (int pair = 1; pair < 100; ++pair) {
        hub->Notify(true);
        hub->Notify(false);
    }
    bench.plugged = true;
    hub->Notify(true);
    watch.LetGo();

    ASSERT_TRUE(watch.WaitForRuns(2));
    WaitForScanningOn(2);
    EXPECT_THAT(watch.Runs(), ElementsAre(false, true));
    EXPECT_EQ(watch.Most(), 1);
    EXPECT_EQ(watch.Threads(), 1u);
    EXPECT_THAT(LogOf(2), ElementsAre("status 2004", "status 2001"));
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_ONLINE);
    EXPECT_EQ(bench.OpenConnections(), 1);
    bench.Scan({"110after"});
    EXPECT_THAT(LogOf(3), ElementsAre("status 2004", "status 2001", "data after"));
}

// The monitor hears of every device with the scanner's IDs: another scanner's unplug and plug
// are not this claim's, and an arrival of any device leaves a scanner that is online alone.
// The claim's own path is matched without regard to letter case, as Windows spells paths.
TEST_F(HotPlugTest, NoticesOfOtherDevicesAndArrivalsWhileOnlineLeaveTheClaimAlone) {
    const std::string own = "\\\\?\\hid#vid_1a2b&pid_0001#1&own";
    const std::string other = "\\\\?\\hid#vid_1a2b&pid_0001#1&other";
    bench.devicePath = own;
    HandlerWatch watch(false);
    observeHotPlugHandler = [&](bool arrival, bool running) { watch.Observe(arrival, running); };
    ClaimAndEnable(OPOS_PN_ENABLED);
    Set(&SharedMembers::DataEventEnabled, 1);

    hub->Notify(false, other);
    hub->Notify(true, other);
    hub->Notify(true, own);  // a spurious arrival of the claim's own device
    bench.Scan({"110still"});
    EXPECT_THAT(LogOf(1), ElementsAre("data still"));
    EXPECT_THAT(watch.Runs(), IsEmpty());
    EXPECT_EQ(bench.Connections().size(), 1u);

    bench.plugged = false;
    hub->Notify(false, "\\\\?\\HID#VID_1A2B&PID_0001#1&OWN");
    ASSERT_TRUE(WaitUntil([&] { return bench.OpenConnections() == 0; }));
    EXPECT_THAT(LogOf(2), ElementsAre("data still", "status 2004"));
    hub->Notify(false, other);  // offline, and no arrival being handled: nothing to do
    Plug();
    WaitForScanningOn(2);
    EXPECT_THAT(LogOf(3), ElementsAre("data still", "status 2004", "status 2001"));
    ASSERT_TRUE(watch.WaitForRuns(2));
    EXPECT_THAT(watch.Runs(), ElementsAre(false, true));
}

// A removal of any device while an arrival is being handled may be of the very device that
// arrival is opening: the arrival gives way before it opens anything, and the next one looks
// again, so the claim ends up with whatever is present then.
TEST_F(HotPlugTest, ARemovalDuringAnArrivalMakesItLookAgain) {
    const std::string own = "\\\\?\\hid#vid_1a2b&pid_0001#1&own";
    bench.devicePath = own;
    std::promise<void> arrivalStarted;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::atomic<bool> first{true};
    std::atomic<int> arrivals{0};
    observeHotPlugHandler = [&](bool arrival, bool running) {
        if (!arrival || !running) return;
        ++arrivals;
        if (first.exchange(false)) {
            arrivalStarted.set_value();
            released.wait_for(60s);  // bounds only a hang
        }
    };
    ClaimAndEnable(OPOS_PN_ENABLED);
    bench.plugged = false;
    hub->Notify(false, own);
    ASSERT_TRUE(WaitUntil([&] { return bench.OpenConnections() == 0; }));
    bench.plugged = true;
    const int attemptsBefore = bench.Attempts();
    hub->Notify(true, own);
    ASSERT_EQ(arrivalStarted.get_future().wait_for(20s), std::future_status::ready);
    hub->Notify(false, "\\\\?\\hid#vid_1a2b&pid_0001#1&other");
    letGo.set_value();

    WaitForScanningOn(2);
    EXPECT_EQ(arrivals, 2);
    EXPECT_EQ(bench.Attempts(), attemptsBefore + 1) << "the outdated arrival opened nothing";
    EXPECT_THAT(LogOf(2), ElementsAre("status 2004", "status 2001"));
    EXPECT_EQ(bench.OpenConnections(), 1);
}

// An unplug and a plug that both come while another handler runs fold into one arrival, which
// still tells the application that the scanner was away: offline, then online. The old scanner
// is switched off and closed before the new one is opened: the device takes one client at a
// time.
TEST_F(HotPlugTest, AnUnplugAndPlugFoldedIntoOneArrivalTellOfflineThenOnline) {
    HandlerWatch watch(false, true);
    observeHotPlugHandler = [&](bool arrival, bool running) { watch.Observe(arrival, running); };
    ClaimAndEnable(OPOS_PN_ENABLED);
    Unplug();
    Plug();  // its handler is held at its end, online again
    ASSERT_TRUE(watch.WaitUntilHeldAtEnd());
    const auto old = bench.Latest();
    hub->Notify(false);
    hub->Notify(true);
    watch.LetGo();

    ASSERT_TRUE(watch.WaitForRuns(3));
    WaitForScanningOn(3);
    EXPECT_THAT(watch.Runs(), ElementsAre(false, true, true));
    EXPECT_THAT(LogOf(4), ElementsAre("status 2004", "status 2001", "status 2004", "status 2001"));
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_ONLINE);
    EXPECT_EQ(bench.OpenConnections(), 1);
    const auto connections = bench.Connections();
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_FALSE(old->IsOpen());
    ASSERT_FALSE(old->Events().empty());
    ASSERT_FALSE(connections[2]->Events().empty());
    EXPECT_LE(old->Events().back().at, connections[2]->Events().front().at);
}

// What a handler throws ends that handler, not the process: it is logged and the scanner is
// given up as lost, with the offline status, and the next arrival brings it back.
TEST_F(HotPlugTest, AHandlerThatThrowsLeavesTheScannerOffline) {
    std::atomic<bool> failOpen{false};
    createScanner = [&, make = bench.Factory()]() -> std::unique_ptr<MorvanHardware::MorvanDevice> {
        if (failOpen) throw std::runtime_error("a scanner that cannot be made");
        return make();
    };
    std::atomic<int> arrivalsEnded{0};
    observeHotPlugHandler = [&](bool arrival, bool running) { arrivalsEnded += arrival && !running; };
    ClaimAndEnable(OPOS_PN_ENABLED);

    Unplug();
    failOpen = true;
    bench.plugged = true;
    hub->Notify(true);  // the arrival cannot make a scanner
    ASSERT_TRUE(WaitUntil([&] { return arrivalsEnded == 1; }));
    EXPECT_THAT(LogOf(1), ElementsAre("status 2004"));
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_OFF_OFFLINE);
    EXPECT_EQ(bench.OpenConnections(), 0);
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_E_NOHARDWARE);

    failOpen = false;
    Plug();
    WaitForScanningOn(2);
    EXPECT_THAT(LogOf(2), ElementsAre("status 2004", "status 2001"));
}

// A fault that ends the scanner's reader leaves nobody to read the scanner: it is handled as an
// unplug, with the offline status, and the next arrival brings the scanner back.
TEST_F(HotPlugTest, AFaultThatEndsTheReaderTakesTheScannerOffline) {
    std::mutex lock;
    std::condition_variable changed;
    bool strike = false;  // guarded by lock
    std::atomic<int> made{0};
    createScanner = [&, make = bench.Factory()]() -> std::unique_ptr<MorvanHardware::MorvanDevice> {
        auto scanner = make();
        if (made++ == 0) {
            scanner->SetReaderFaultForTest([&] {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait_for(guard, 60s, [&] { return strike; });  // bounded: a release must not hang
                throw std::runtime_error("planted");
            });
        }
        return scanner;
    };
    ClaimAndEnable(OPOS_PN_ENABLED);

    {
        std::lock_guard<std::mutex> guard(lock);
        strike = true;
    }
    changed.notify_all();
    EXPECT_THAT(LogOf(1), ElementsAre("status 2004"));
    ASSERT_TRUE(WaitUntil([&] { return bench.OpenConnections() == 0; }));
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_OFF_OFFLINE);

    Plug();
    WaitForScanningOn(2);
    EXPECT_THAT(LogOf(2), ElementsAre("status 2004", "status 2001"));
}

// A reader that a fault ends while the claim is still being made is not lost on the claim: the
// scanner is given up as soon as the claim stands.
TEST_F(HotPlugTest, AFaultThatEndsTheReaderDuringTheClaimIsHeard) {
    // Set as the faulty reader's thread ends, after its lost callback.
    static std::promise<void>* readerEnded = nullptr;
    struct AtThreadEnd {
        ~AtThreadEnd() { readerEnded->set_value(); }
    };
    std::promise<void> ended;
    readerEnded = &ended;
    std::atomic<int> made{0};
    createScanner = [&, make = bench.Factory()]() -> std::unique_ptr<MorvanHardware::MorvanDevice> {
        auto scanner = make();
        if (made++ == 0) {
            scanner->SetReaderFaultForTest([] {
                thread_local AtThreadEnd atEnd;
                throw std::runtime_error("planted");
            });
        }
        return scanner;
    };
    // The claim makes its monitor before it can hear notices: the reader has ended by then.
    wrapMonitor = [&](MorvanHardware::MorvanDevice& device, const MonitorMaker& create) {
        EXPECT_EQ(ended.get_future().wait_for(20s), std::future_status::ready);
        return create(device);
    };
    ASSERT_TRUE(Session().Claim());
    ASSERT_TRUE(WaitUntil([&] { return bench.OpenConnections() == 0; }));
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_E_NOHARDWARE);
}

}  // namespace
}  // namespace ClaimTesting
