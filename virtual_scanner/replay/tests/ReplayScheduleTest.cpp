// The script of a recording and its schedule: answers follow their requests, what the scanner
// did on its own keeps its order and its distance to the request before it, requests match in
// order by type, and a request that never comes is given up only while a host is there.
#include "virtual_scanner/replay/ReplaySchedule.h"

#include <gtest/gtest.h>

#include <string>

namespace virtual_scanner::replay {
namespace {

using namespace std::chrono_literals;
using Kind = WireEvent::Kind;
using ActionKind = ReplaySchedule::Action::Kind;

std::string Request(int type) { return "\x02<MX><MType>" + std::to_string(type) + "</MType></MX>"; }
std::string Answer(int type) { return "\x02<MX><MType>" + std::to_string(type) + "</MType><Err>0</Err></MX>"; }
std::string Scan(const std::string& main) {
    return "\x02<MX><MType>2</MType><DLen>" + std::to_string(main.size()) + "</DLen><DMain>" + main + "</DMain></MX>";
}

// Opened at 0; version request at 100 answered at 103; scanning on at 200 answered at 202; a
// scan at 1200 cut over two reports; unplugged at 2000 and back at 3000; opened again, version
// request at 3300, answered at 3301, with a scan behind the answer at 3302.
RecordedDevice Recording() {
    RecordedDevice device;
    size_t line = 0;
    auto add = [&](Kind kind, int64_t time, std::string bytes = {}) {
        device.events.push_back(WireEvent{kind, time, ++line, std::move(bytes)});
    };
    const std::string scan = Scan("110CUT");
    add(Kind::Open, 0);
    add(Kind::Output, 100, Request(0));
    add(Kind::Input, 103, Answer(0));
    add(Kind::Output, 200, Request(6));
    add(Kind::Input, 202, Answer(6));
    add(Kind::Input, 1200, scan.substr(0, 20));
    add(Kind::Input, 1210, "\x02" + scan.substr(20));
    add(Kind::Removal, 2000);
    add(Kind::Close, 2001);
    add(Kind::Arrival, 3000);
    add(Kind::Open, 3200);
    add(Kind::Output, 3300, Request(0));
    add(Kind::Input, 3301, Answer(0));
    add(Kind::Input, 3302, Scan("110AFTER"));
    return device;
}

TEST(ReplayScheduleTest, TheScriptTellsAnswersFromWhatTheScannerSentOnItsOwn) {
    const Script script = BuildScript(Recording());
    EXPECT_TRUE(script.beginsWithOpen);
    ASSERT_EQ(script.requests.size(), 3u);
    EXPECT_EQ(script.requests[1].type, 6);
    ASSERT_EQ(script.items.size(), 8u);
    const int answerTo[] = {0, 1, -1, -1, -1, -1, 2, -1};
    const int anchor[] = {0, 1, 1, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < script.items.size(); ++i) {
        EXPECT_EQ(script.items[i].answerTo, answerTo[i]) << "item " << i;
        EXPECT_EQ(script.items[i].anchor, anchor[i]) << "item " << i;
    }
    EXPECT_EQ(script.items[4].kind, ScriptItem::Kind::Unplug);
    EXPECT_EQ(script.items[5].kind, ScriptItem::Kind::Plug);
    EXPECT_EQ(script.items[2].payload, Scan("110CUT").substr(1, 19)) << "the report ID byte goes";
}

TEST(ReplayScheduleTest, ASlowHostLosesNothingAndTheScannersOwnStepsKeepTheirDistances) {
    ReplaySchedule schedule(BuildScript(Recording()), 1.0, 30s);
    const auto t0 = ReplaySchedule::Clock::time_point{} + 1h;
    schedule.Start(t0);
    EXPECT_FALSE(schedule.Next(t0 + 5s, true)) << "the scan waits for scanning on";
    EXPECT_EQ(schedule.WakeAt(), t0 + 30s) << "then for patience";

    // The host asks late: each answer as long after its request as recorded.
    ASSERT_TRUE(schedule.OnRequest(0, t0 + 10s).matched);
    EXPECT_FALSE(schedule.Next(t0 + 10s + 2ms, true));
    auto action = schedule.Next(t0 + 10s + 3ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, ActionKind::Send);
    EXPECT_EQ(action->item->answerTo, 0);

    const auto mismatch = schedule.OnRequest(3, t0 + 11s);
    EXPECT_FALSE(mismatch.matched);
    EXPECT_EQ(mismatch.expectedType, 6);
    EXPECT_EQ(mismatch.line, 4u);
    ASSERT_TRUE(schedule.OnRequest(6, t0 + 12s).matched);
    const auto on = t0 + 12s;
    ASSERT_TRUE(schedule.Next(on + 2ms, true));  // its answer
    // The scan's two reports: 1000 ms after scanning on and 10 ms apart, as recorded.
    EXPECT_EQ(schedule.WakeAt(), on + 1000ms);
    EXPECT_FALSE(schedule.Next(on + 999ms, true));
    ASSERT_TRUE(schedule.Next(on + 1000ms, true));
    EXPECT_EQ(schedule.WakeAt(), on + 1010ms);
    ASSERT_TRUE(schedule.Next(on + 1010ms, true));
    action = schedule.Next(on + 1800ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, ActionKind::Unplug);
    action = schedule.Next(on + 2800ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, ActionKind::Plug);
    EXPECT_FALSE(schedule.RoundOver());

    // After the plug: the answer first, then the scan recorded right behind it.
    const auto again = on + 5s;
    ASSERT_TRUE(schedule.OnRequest(0, again).matched);
    action = schedule.Next(again + 1ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->item->answerTo, 2);
    action = schedule.Next(again + 2ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->item->payload, Scan("110AFTER").substr(1));
    EXPECT_TRUE(schedule.Done());
    EXPECT_FALSE(schedule.OnRequest(6, again + 3s).expected) << "nothing left to expect";
}

TEST(ReplayScheduleTest, SpeedScalesAndARequestThatNeverComesIsGivenUpOnlyWhileAHostIsThere) {
    ReplaySchedule schedule(BuildScript(Recording()), 2.0, 30s);
    const auto t0 = ReplaySchedule::Clock::time_point{} + 1h;
    schedule.Start(t0);
    EXPECT_FALSE(schedule.Next(t0 + 40s, false)) << "no host: patience does not run";
    EXPECT_FALSE(schedule.Next(t0 + 69s, true));
    auto action = schedule.Next(t0 + 70s, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, ActionKind::GiveUp);
    EXPECT_EQ(action->request, 1u);
    // The scan goes out half its recorded distance to the request after giving that up.
    EXPECT_EQ(schedule.WakeAt(), t0 + 70s + 500ms);
    action = schedule.Next(t0 + 70s + 500ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, ActionKind::Send);
    EXPECT_EQ(schedule.WakeAt(), t0 + 70s + 505ms) << "its second report half the recorded 10 ms later";
    const auto next = schedule.OnRequest(0, t0 + 71s);
    EXPECT_TRUE(next.matched);
    EXPECT_EQ(next.index, 2u) << "the one given up with the request behind it is not expected any more";
}

TEST(ReplayScheduleTest, WhatCameBeforeARequestGoesAtOnceWhenAFasterHostHasMadeIt) {
    RecordedDevice device;
    device.events = {WireEvent{Kind::Open, 0, 1, {}}, WireEvent{Kind::Output, 10, 2, Request(6)},
                     WireEvent{Kind::Input, 12, 3, Answer(6)}, WireEvent{Kind::Input, 900, 4, Scan("110EARLY")},
                     WireEvent{Kind::Output, 2000, 5, Request(0)}, WireEvent{Kind::Input, 2000, 6, Answer(0)}};
    ReplaySchedule schedule(BuildScript(device), 1.0, 30s);
    const auto t0 = ReplaySchedule::Clock::time_point{} + 1h;
    schedule.Start(t0);
    ASSERT_TRUE(schedule.OnRequest(6, t0 + 10ms).matched);
    ASSERT_TRUE(schedule.Next(t0 + 12ms, true));
    ASSERT_TRUE(schedule.OnRequest(0, t0 + 100ms).matched);
    auto first = schedule.Next(t0 + 100ms, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->item->line, 4u) << "the scan, not 800 ms later and not behind the answer";
    auto second = schedule.Next(t0 + 100ms, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->item->line, 6u);
}

TEST(ReplayScheduleTest, APauseWaitsADayAtMostAfterTheSpeedAndAClockSetBackIsNoPause) {
    const int64_t hourMs = 3600LL * 1000;
    const struct {
        int64_t pauseMs;
        double speed;
        std::chrono::hours waits;
    } cases[] = {
        {300LL * 365 * 24 * hourMs, 0.01, 24h},  // a clock set forward by years
        {48 * hourMs, 0.5, 24h},                 // two days, slowed: still a day
        {48 * hourMs, 2.0, 24h},
        {hourMs, 0.01, 24h},                     // an hour slowed past a day
        {10 * hourMs, 0.5, 20h},                 // under the cap: only scaled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pauseMs) + " ms at speed " + std::to_string(c.speed));
        RecordedDevice device;
        device.events = {WireEvent{Kind::Open, 0, 1, {}}, WireEvent{Kind::Input, c.pauseMs, 2, Scan("110LATE")},
                         WireEvent{Kind::Input, 1000, 3, Scan("110BACK")}};
        ReplaySchedule schedule(BuildScript(device), c.speed, 30s);
        const auto t0 = ReplaySchedule::Clock::time_point{} + 1h;
        schedule.Start(t0);
        EXPECT_EQ(schedule.WakeAt(), t0 + c.waits);
        EXPECT_FALSE(schedule.Next(t0 + c.waits - 1ms, true));
        ASSERT_TRUE(schedule.Next(t0 + c.waits, true));
        EXPECT_EQ(schedule.WakeAt(), t0 + c.waits) << "a clock set back: the next at once";
    }
}

TEST(ReplayScheduleTest, AnUnplugTakesTheAnswersStillDueWithIt) {
    RecordedDevice device;
    device.events = {WireEvent{Kind::Open, 0, 1, {}}, WireEvent{Kind::Output, 10, 2, Request(0)},
                     WireEvent{Kind::Removal, 11, 3, {}}, WireEvent{Kind::Input, 500, 4, Answer(0)}};
    ReplaySchedule schedule(BuildScript(device), 1.0, 30s);
    const auto t0 = ReplaySchedule::Clock::time_point{} + 1h;
    schedule.Start(t0);
    ASSERT_TRUE(schedule.OnRequest(0, t0 + 10ms).matched);
    auto action = schedule.Next(t0 + 11ms, true);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, ActionKind::Unplug);
    EXPECT_FALSE(schedule.Next(t0 + 1s, true));
    EXPECT_TRUE(schedule.Done());
}

}  // namespace
}  // namespace virtual_scanner::replay
