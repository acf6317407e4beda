// Unplugging and plugging the scanner in again: power status updates, scanning that resumes
// by itself, the absent scanner, and arrivals that replace or fail to open a scanner.
#include "service_object/claim/tests/ClaimFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    // Notices are handled one at a time, in order: once the next one is done, so is the arrival.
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

// An arrival while a scanner is present replaces it, closing the old one first: the device
// can only be opened by one client at a time. The power state does not change, so the
// application hears nothing.
TEST_F(HotPlugTest, AnArrivalReplacingAScannerClosesTheOldOneFirst) {
    ClaimAndEnable(OPOS_PN_ENABLED);
    const auto old = bench.Latest();
    hub->Notify(true);
    WaitForScanningOn(2);
    const auto connections = bench.Connections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_FALSE(old->IsOpen());
    EXPECT_EQ(bench.OpenConnections(), 1);
    // The old one was switched off and closed before the new one was opened.
    ASSERT_FALSE(old->Events().empty());
    ASSERT_FALSE(connections[1]->Events().empty());
    EXPECT_LE(old->Events().back().at, connections[1]->Events().front().at);
    EXPECT_EQ(bench.Count(kScanningOff), 1);

    Set(&SharedMembers::DataEventEnabled, 1);
    bench.Scan({"110new"});
    EXPECT_THAT(LogOf(1), ElementsAre("data new"));
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_ONLINE);
}

// Notifications are handled in order, one at a time, however fast they come.
TEST_F(HotPlugTest, QuickUnplugPlugCyclesEndInTheLastState) {
    ClaimAndEnable(OPOS_PN_ENABLED);
    for (int cycle = 0; cycle < 5; ++cycle) {
        hub->Notify(false);
        hub->Notify(true);
    }
    WaitForScanningOn(6);
    // The last scanning-on is the last arrival's; it sets the power state as it ends.
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::PowerState) == OPOS_PS_ONLINE; }));
    EXPECT_EQ(bench.OpenConnections(), 1);
    const auto log = LogOf(10);
    ASSERT_EQ(log.size(), 10u);
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i], i % 2 == 0 ? "status 2004" : "status 2001");
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
}

}  // namespace
}  // namespace ClaimTesting
