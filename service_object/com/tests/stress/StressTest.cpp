// The whole stack under load, as a busy POS application drives it through our control object
// against MorvantixVirtualScanner.exe: many claim/release cycles, thousands of labels in
// bursts, unplug/plug cycles while scanning, releases in the middle of a burst and in the
// middle of a hot-plug handler. Nothing may be lost or reordered, nothing may crash or hang
// (every step is bounded by a watchdog that fails the run), and the process's handle count
// and memory must not grow with the cycles: their least-squares slope over every cycle stays
// under a small bound, so that a leak of one handle per claim fails even a short run.
//
// Counts come from the environment (StressCounts.h); scripts/stress runs this program with
// larger ones. Each test prints its figures on lines that start with "[ figures  ]".
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"
#include "service_object/com/tests/stress/GrowthFit.h"
#include "service_object/com/tests/stress/ProcessFigures.h"
#include "service_object/com/tests/stress/StressCounts.h"
#include "service_object/com/tests/stress/Watchdog.h"

#include "platform/com/testing/ComTestSupport.h"
#include "platform/win/UniqueHandle.h"
#include "virtual_scanner/VirtualScannerProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
using stress::ProcessFigures;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How fast the figures may grow per cycle (fitted over every cycle measured). Wine's own
// caches and heap move them a little and mostly early (measured: handles at most +0.15 per
// cycle over runs of 10 cycles, memory a few KiB); one handle leaked per claim is a slope of 1,
// one claim's thread stack or buffers tens of KiB.
constexpr double kHandlesPerCycle = 0.5;
constexpr double kPrivateKiBPerCycle = 16.0;
constexpr double kWorkingSetKiBPerCycle = 32.0;
// Fewer cycles than this measured say nothing about a slope: the run's counts are too small.
constexpr int kMinimumSamples = 5;

// Cycles run before the first figures are taken: the first claim loads DLLs and fills caches.
constexpr int kWarmUpCycles = 2;

std::string Label(char series, int index) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%07d", series, index);
    return text;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

stress::Watchdog& Dog() {
    static stress::Watchdog watchdog;
    return watchdog;
}

void PrintFigures(const char* test, const std::string& line) {
    std::printf("[ figures  ] %s: %s\n", test, line.c_str());
    std::fflush(stdout);
}

struct BurstPace {
    const char* name;
    bool lockStep;    // each label sent only once the one before it has reached the application
    double promptMs;  // the release's bound; 0: none but the watchdog's
};

// The figures move: a leak of one handle and 64 KiB per cycle, the least the bounds above
// promise to catch, shows as slopes above them. A reading that never changed would otherwise
// pass every leak check below.
TEST(ProcessFiguresProbe, SeesADeliberateLeak) {
    constexpr int kCycles = 8;
    stress::GrowthFit fit;
    std::vector<platform::win::UniqueKernelHandle> handles;
    std::vector<std::vector<char>> blocks;  // filled, so that their pages are in the working set
    for (int i = 0; i < kCycles; ++i) {
        handles.emplace_back(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(handles.back());
        blocks.emplace_back(64 * 1024, static_cast<char>(i + 1));
        fit.Add(stress::ReadProcessFigures());
    }
    const stress::Growth slopes = fit.Slopes();
    PrintFigures("probe", stress::Describe(slopes));
    ASSERT_TRUE(fit.HandlesReadable());
    EXPECT_GT(slopes.handlesPerCycle, kHandlesPerCycle);
    EXPECT_GT(slopes.privateKiBPerCycle, kPrivateKiBPerCycle);
    EXPECT_GT(slopes.workingSetKiBPerCycle, kWorkingSetKiBPerCycle);
}

class StressTest : public EndToEndTest {
protected:
    void SetUp() override {
        Dog();  // its thread exists before the first figures are taken
        EndToEndTest::SetUp();
    }

    // The figures once the threads of the last step have had a moment to end.
    ProcessFigures Settled() {
        app.Pump(200);
        return stress::ReadProcessFigures();
    }

    // The figures after one more measured cycle (the threads of its last step may still be
    // ending: that is noise to the fit, not growth).
    void Measure() { growth.Add(stress::ReadProcessFigures()); }

    void ExpectNoGrowth(const char* test, const ProcessFigures& first, const ProcessFigures& last) {
        const stress::Growth slopes = growth.Slopes();
        PrintFigures(test, "first " + stress::Describe(first));
        PrintFigures(test, "last  " + stress::Describe(last));
        PrintFigures(test, stress::Describe(slopes));
        EXPECT_TRUE(growth.HandlesReadable()) << "the handle count cannot be read";
        if (slopes.samples < kMinimumSamples) {
            PrintFigures(test, "too few cycles for a slope; growth not checked");
            return;
        }
        EXPECT_LE(slopes.handlesPerCycle, kHandlesPerCycle) << "handles leak";
        EXPECT_LE(slopes.privateKiBPerCycle, kPrivateKiBPerCycle) << "private bytes grow";
        EXPECT_LE(slopes.workingSetKiBPerCycle, kWorkingSetKiBPerCycle) << "the working set grows";
    }

    // A busy application: every data event re-enables the next one from inside the handler.
    void ReceiveContinuously() {
        app.OnEvent([this](const AppEvent& event, LONG*) {
            if (event.kind == Kind::Data) app.SetDataEventEnabled(true);
        });
    }

    size_t CountOf(Kind kind) const {
        return static_cast<size_t>(std::count_if(app.Events().begin(), app.Events().end(),
                                                 [kind](const AppEvent& event) { return event.kind == kind; }));
    }
    bool HasStatus(LONG status) const {
        return std::any_of(app.Events().begin(), app.Events().end(), [status](const AppEvent& event) {
            return event.kind == Kind::Status && event.numbers == std::vector<LONG>{status};
        });
    }

    // ReleaseDevice during a burst sent at this pace.
    void ReleaseDuringABurstPaced(const BurstPace& pace);

    const stress::StressCounts counts = stress::ReadStressCounts();
    stress::GrowthFit growth;
};

// Claim, enable, one label, release - over and over, closing and opening the control every
// tenth cycle so that the service object itself is made and destroyed too.
TEST_F(StressTest, ClaimReleaseCyclesDeliverEveryLabelAndLeaveNothingBehind) {
    const int cycles = std::max(counts.cycles, kWarmUpCycles + 1);
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    ProcessFigures first;
    Clock::time_point measuredFrom;
    for (int i = 0; i < cycles; ++i) {
        stress::Watchdog::Step step(Dog(), "claim/release cycle " + std::to_string(i), 30s);
        if (i > 0 && i % 10 == 0) {
            ASSERT_EQ(app.Close(), OPOS_SUCCESS) << "cycle " << i;
            ASSERT_EQ(app.Open(), OPOS_SUCCESS) << "cycle " << i;
        }
        ASSERT_EQ(app.Claim(), OPOS_SUCCESS) << "cycle " << i;
        ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS) << "cycle " << i;
        ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS) << "cycle " << i;
        const std::string label = Label('C', i);
        ASSERT_EQ(Scanner("scan 110" + label), "ok") << "cycle " << i;
        ASSERT_TRUE(app.WaitForEvents(1, 5000)) << "cycle " << i << ": the label did not arrive";
        ASSERT_EQ(app.Events().size(), 1u) << "cycle " << i;
        ASSERT_EQ(app.Events()[0].scanData, Wide(label)) << "cycle " << i;
        ASSERT_EQ(app.Release(), OPOS_SUCCESS) << "cycle " << i;
        app.ClearEvents();
        if (i + 1 == kWarmUpCycles) {
            first = Settled();
            measuredFrom = Clock::now();
        }
        if (i + 1 >= kWarmUpCycles) Measure();
    }
    const double perCycleMs = Seconds(Clock::now() - measuredFrom) * 1000.0 / (cycles - kWarmUpCycles);
    const ProcessFigures last = Settled();
    char line[160];
    std::snprintf(line, sizeof line, "%d cycles (claim, enable, one label, release), %.1f ms per cycle", cycles,
                  perCycleMs);
    PrintFigures("claim/release", line);
    ExpectNoGrowth("claim/release", first, last);
}

// Labels in bursts of 100 while the application re-enables inside its handler: every label
// arrives once, whole and in order.
TEST_F(StressTest, LabelBurstsArriveWholeAndInOrder) {
    constexpr int kBurst = 100;
    const int total = std::max(counts.labels, kBurst);
    const int bursts = (total + kBurst - 1) / kBurst;
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);

    // Checked as they arrive, so that the record of events does not grow with the count.
    int received = 0;
    int firstWrong = -1;
    std::wstring wrongText;
    size_t otherEvents = 0;
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind == Kind::Data) {
            if (firstWrong < 0 && event.scanData != Wide(Label('B', received))) {
                firstWrong = received;
                wrongText = event.scanData;
            }
            ++received;
            app.SetDataEventEnabled(true);
        } else {
            ++otherEvents;
        }
        app.ClearEvents();
    });
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);

    ProcessFigures first;
    Clock::time_point measuredFrom;
    int sent = 0;
    for (int b = 0; b < bursts; ++b) {
        stress::Watchdog::Step step(Dog(), "label burst " + std::to_string(b), 120s);
        const int count = std::min(kBurst, total - sent);
        std::string refused;  // the sender's until it is joined
        std::atomic<bool> stopped{false};
        std::thread sender([&, from = sent] {
            for (int k = 0; k < count && refused.empty(); ++k) {
                const std::string answer = scanner->Command("scan 110" + Label('B', from + k));
                if (answer != "ok") refused = answer;
            }
            stopped = !refused.empty();
        });
        const bool delivered = app.WaitUntil([&] { return received >= sent + count || stopped; }, 60000);
        sender.join();
        ASSERT_EQ(refused, "") << "burst " << b;
        ASSERT_TRUE(delivered) << "burst " << b << ": " << received - sent << " of " << count << " labels arrived";
        sent += count;
        ASSERT_EQ(firstWrong, -1) << "label " << firstWrong << " arrived as \"" << std::string(wrongText.begin(),
                                                                                                 wrongText.end())
                                  << "\"";
        if (b == 0) {
            first = Settled();
            measuredFrom = Clock::now();
        }
        Measure();
    }
    const double seconds = Seconds(Clock::now() - measuredFrom);
    app.Pump(300);
    EXPECT_EQ(received, sent) << "nothing more than was sent";
    EXPECT_EQ(otherEvents, 0u);
    EXPECT_EQ(app.DataCount(), 0);
    const ProcessFigures last = Settled();
    char line[160];
    std::snprintf(line, sizeof line, "%d labels in %d bursts of %d, %.0f labels/s after the first burst", sent, bursts,
                  kBurst, bursts > 1 ? (sent - kBurst) / seconds : 0.0);
    PrintFigures("bursts", line);
    ExpectNoGrowth("bursts", first, last);
}

// Unplug and plug while labels are in flight. Labels the scanner sent before the unplug that
// the host had not read yet are gone with the cable (as on real hardware); everything else
// arrives in order, and each cycle reads: labels, 2004, 2001.
// The soak (scripts/stress --soak MINUTES): round after round for that long, what a lane does
// all day: claim, enable, labels at a steady rate, CheckHealth, unplug and plug, release. Every
// label sent before the unplug must arrive; the figures are the slopes per minute of handles,
// threads and private bytes over every round, and the labels lost.
TEST_F(StressTest, Soak) {
    if (counts.soakMinutes == 0) GTEST_SKIP() << "MORVANTIX_STRESS_SOAK not set";
    constexpr int kLabelsPerRound = 50;
    constexpr auto kLabelPace = 20ms;  // 50 labels a second
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::minutes(counts.soakMinutes);
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    ReceiveContinuously();
    std::vector<double> minutes, handles, threads, privateKiB;
    int rounds = 0;
    long sentTotal = 0;
    long lost = 0;
    while (Clock::now() < end) {
        stress::Watchdog::Step step(Dog(), "soak round " + std::to_string(rounds), 60s);
        app.ClearEvents();
        ASSERT_EQ(app.Claim(), OPOS_SUCCESS) << "round " << rounds;
        ASSERT_EQ(app.SetNumber(&IOPOSScanner::put_PowerNotify, OPOS_PN_ENABLED), OPOS_SUCCESS);
        ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS) << "round " << rounds;
        ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
        auto next = Clock::now();
        for (int k = 0; k < kLabelsPerRound; ++k) {
            ASSERT_EQ(Scanner("scan 110" + Label('S', static_cast<int>(sentTotal++ % 10000000))), "ok");
            next += kLabelPace;
            std::this_thread::sleep_until(next);  // the scanner's pace
            if (k == kLabelsPerRound / 2) {
                EXPECT_EQ(app.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS) << "round " << rounds;
            }
        }
        app.WaitUntil([&] { return CountOf(Kind::Data) >= kLabelsPerRound; }, 10000);
        lost += kLabelsPerRound - static_cast<long>(std::min<size_t>(CountOf(Kind::Data), kLabelsPerRound));
        ASSERT_EQ(Scanner("unplug"), "ok");
        ASSERT_TRUE(app.WaitUntil([&] { return HasStatus(OPOS_SUE_POWER_OFF_OFFLINE); }, 10000)) << "round " << rounds;
        ASSERT_EQ(Scanner("plug"), "ok");
        ASSERT_TRUE(app.WaitUntil([&] { return HasStatus(OPOS_SUE_POWER_ONLINE); }, 10000)) << "round " << rounds;
        EXPECT_EQ(app.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS) << "round " << rounds;
        ASSERT_EQ(app.Release(), OPOS_SUCCESS) << "round " << rounds;
        ++rounds;
        if (rounds <= kWarmUpCycles) continue;
        const ProcessFigures figures = stress::ReadProcessFigures();
        minutes.push_back(Seconds(Clock::now() - start) / 60.0);
        handles.push_back(static_cast<double>(figures.handles));
        threads.push_back(static_cast<double>(figures.threads));
        privateKiB.push_back(static_cast<double>(figures.privateBytes) / 1024.0);
    }
    // The slopes per round, turned into per minute by the rounds' pace.
    const double roundsPerMinute = minutes.size() > 1 ? (minutes.size() - 1) / (minutes.back() - minutes.front()) : 0;
    char line[320];
    std::snprintf(line, sizeof line,
                  "%d minutes, %d rounds, %ld labels sent, %ld lost; per minute: %+.2f handles, %+.2f threads, "
                  "%+.1f KiB private; last: %.0f handles, %.0f threads, %.1f MiB private",
                  counts.soakMinutes, rounds, sentTotal, lost, stress::Slope(handles) * roundsPerMinute,
                  stress::Slope(threads) * roundsPerMinute, stress::Slope(privateKiB) * roundsPerMinute,
                  handles.empty() ? 0.0 : handles.back(), threads.empty() ? 0.0 : threads.back(),
                  privateKiB.empty() ? 0.0 : privateKiB.back() / 1024.0);
    PrintFigures("soak", line);
    EXPECT_EQ(lost, 0) << "labels sent before an unplug were lost";
}

TEST_F(StressTest, PlugCyclesWhileScanningKeepOrderAndResume) {
    constexpr int kSteady = 20;  // labels per cycle that must all arrive before the unplug
    constexpr int kInFlight = 3;  // labels sent just before the unplug
    const int cycles = std::max(counts.plugs, 2);
    ASSERT_EQ(app.OpenClaimEnable(OPOS_PN_ENABLED), OPOS_SUCCESS);
    ReceiveContinuously();
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);

    ProcessFigures first;
    Clock::time_point measuredFrom;
    int next = 0;
    int inFlightLost = 0;
    Clock::duration oldestLost{0};
    for (int c = 0; c < cycles; ++c) {
        stress::Watchdog::Step step(Dog(), "plug cycle " + std::to_string(c), 60s);
        app.ClearEvents();
        std::vector<std::string> sent;
        std::vector<Clock::time_point> sentAt;  // when the scanner had sent it
        for (int k = 0; k < kSteady; ++k) {
            sent.push_back(Label('P', next++));
            ASSERT_EQ(Scanner("scan 110" + sent.back()), "ok") << "cycle " << c << ", label " << k;
            sentAt.push_back(Clock::now());
        }
        ASSERT_TRUE(app.WaitUntil([&] { return CountOf(Kind::Data) >= kSteady; }, 10000))
            << "cycle " << c << ": " << CountOf(Kind::Data) << " of " << kSteady << " labels arrived";
        for (int k = 0; k < kInFlight; ++k) {
            sent.push_back(Label('P', next++));
            ASSERT_EQ(Scanner("scan 110" + sent.back()), "ok") << "cycle " << c;
            sentAt.push_back(Clock::now());
        }
        const Clock::time_point unplugAt = Clock::now();
        ASSERT_EQ(Scanner("unplug"), "ok") << "cycle " << c;
        ASSERT_TRUE(app.WaitUntil([&] { return HasStatus(OPOS_SUE_POWER_OFF_OFFLINE); }, 10000))
            << "cycle " << c << ": no 2004";
        ASSERT_EQ(Scanner("plug"), "ok") << "cycle " << c;
        ASSERT_TRUE(app.WaitUntil([&] { return HasStatus(OPOS_SUE_POWER_ONLINE); }, 10000))
            << "cycle " << c << ": no 2001";
        app.Pump(50);

        // Labels: a prefix of what was sent, all of the steady ones; then 2004; then 2001.
        const std::vector<AppEvent>& events = app.Events();
        size_t i = 0;
        for (; i < events.size() && events[i].kind == Kind::Data; ++i) {
            ASSERT_LT(i, sent.size()) << "cycle " << c << ": more labels than were sent";
            ASSERT_EQ(events[i].scanData, Wide(sent[i])) << "cycle " << c << ", label " << i;
        }
        ASSERT_GE(i, size_t{kSteady}) << "cycle " << c;
        inFlightLost += static_cast<int>(sent.size() - i);
        // Only labels sent after every steady one had arrived can have gone with the cable (the
        // check above); how long before the unplug they were sent depends on scheduling, so
        // their age is a figure, not a check.
        for (size_t k = i; k < sent.size(); ++k) oldestLost = std::max(oldestLost, unplugAt - sentAt[k]);
        ASSERT_EQ(events.size(), i + 2) << "cycle " << c << ": events after the labels";
        EXPECT_EQ(events[i].numbers, std::vector<LONG>{OPOS_SUE_POWER_OFF_OFFLINE}) << "cycle " << c;
        EXPECT_EQ(events[i + 1].numbers, std::vector<LONG>{OPOS_SUE_POWER_ONLINE}) << "cycle " << c;
        EXPECT_TRUE(app.Flag(&IOPOSScanner::get_DeviceEnabled)) << "cycle " << c;
        if (c == 0) {
            first = Settled();
            measuredFrom = Clock::now();
        }
        Measure();
    }
    const double perCycleMs = Seconds(Clock::now() - measuredFrom) * 1000.0 / (cycles - 1);
    // Scanning resumed after the last plug.
    app.ClearEvents();
    ASSERT_EQ(Scanner("scan 110LAST"), "ok");
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"LAST");
    const ProcessFigures last = Settled();
    char line[240];
    std::snprintf(line, sizeof line,
                  "%d unplug/plug cycles, %.0f ms per cycle, %d labels; %d of %d sent just before an unplug were "
                  "cut off with the cable, the oldest sent %.1f ms before it",
                  cycles, perCycleMs, next, inFlightLost, cycles * kInFlight, Seconds(oldestLost) * 1000.0);
    PrintFigures("plug cycles", line);
    ExpectNoGrowth("plug cycles", first, last);
}

// ReleaseDevice while a burst is being delivered, at a different moment each time: nothing is
// delivered afterwards, what came is a whole prefix in order, and the scanner can be claimed
// again.
//
// Paced by the application (each label sent once the one before it has been delivered), the
// release must return well within its bound. Flat out, the reader lets the release's
// scanning-off command in between two labels; the watchdog catches a hang, and its time is a
// figure.

TEST_F(StressTest, ReleaseDuringABurst) { ReleaseDuringABurstPaced({"paced", true, 10000.0}); }

TEST_F(StressTest, ReleaseDuringAFlatOutBurst) { ReleaseDuringABurstPaced({"flat-out", false, 0.0}); }

void StressTest::ReleaseDuringABurstPaced(const BurstPace& pace) {
    const int rounds = std::max(counts.releases, 2);
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    ProcessFigures first;
    double slowestMs = 0;
    for (int r = 0; r < rounds; ++r) {
        stress::Watchdog::Step step(Dog(), "release during burst " + std::to_string(r), 60s);
        app.OnEvent(nullptr);
        app.ClearEvents();
        ASSERT_EQ(app.Claim(), OPOS_SUCCESS) << "round " << r;
        ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS) << "round " << r;
        // Labels the application has received, for the lock-step sender; the handler runs on
        // this thread, the sender on its own.
        std::mutex paceLock;
        std::condition_variable paceChanged;
        int received = 0;     // guarded by paceLock
        bool stop = false;    // guarded by paceLock
        app.OnEvent([&](const AppEvent& event, LONG*) {
            if (event.kind != Kind::Data) return;
            app.SetDataEventEnabled(true);
            {
                std::lock_guard<std::mutex> guard(paceLock);
                ++received;
            }
            paceChanged.notify_all();
        });
        ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS) << "round " << r;
        std::thread burst([&] {
            for (int i = 0; i < 400; ++i) {
                {
                    std::unique_lock<std::mutex> guard(paceLock);
                    if (pace.lockStep) paceChanged.wait(guard, [&] { return stop || received >= i; });
                    if (stop) break;
                }
                if (scanner->Command("scan 110" + Label('R', r * 1000 + i)) != "ok") break;  // the release ends it
            }
        });
        const size_t releaseAfter = 5 + (r * 13) % 40;
        const bool started = app.WaitForEvents(releaseAfter, 15000);
        const auto start = Clock::now();
        const LONG released = app.Release();
        const double tookMs = Seconds(Clock::now() - start) * 1000.0;
        slowestMs = std::max(slowestMs, tookMs);
        const size_t delivered = app.Events().size();
        {
            std::lock_guard<std::mutex> guard(paceLock);
            stop = true;
        }
        paceChanged.notify_all();
        burst.join();
        app.OnEvent(nullptr);  // the handler refers to this round's pacing
        // A label still on its way after the release would be raised by now: the release
        // waited for the event thread, and the scanner has stopped sending.
        app.Pump(300);

        ASSERT_TRUE(started) << "round " << r;
        ASSERT_EQ(released, OPOS_SUCCESS) << "round " << r;
        if (pace.promptMs > 0) {
            EXPECT_LT(tookMs, pace.promptMs) << "round " << r;
        }
        EXPECT_EQ(app.Events().size(), delivered) << "round " << r << ": delivered after the release";
        for (size_t i = 0; i < delivered; ++i) {
            ASSERT_EQ(app.Events()[i].scanData, Wide(Label('R', r * 1000 + static_cast<int>(i))))
                << "round " << r << ", label " << i;
        }
        EXPECT_FALSE(app.Flag(&IOPOSScanner::get_Claimed)) << "round " << r;
        if (r == 0) first = Settled();
        Measure();
    }
    app.OnEvent(nullptr);
    app.ClearEvents();
    const ProcessFigures last = Settled();
    ASSERT_EQ(app.Claim(), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_EQ(Scanner("scan 110AGAIN"), "ok");
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"AGAIN");
    const std::string test = std::string("release during a ") + pace.name + " burst";
    char line[120];
    std::snprintf(line, sizeof line, "%d releases during a %s burst, slowest %.0f ms", rounds, pace.name, slowestMs);
    PrintFigures(test.c_str(), line);
    ExpectNoGrowth(test.c_str(), first, last);
}

// ReleaseDevice while a removal or an arrival handler runs (the arrival handler opens the
// scanner again, which takes a few hundred milliseconds), at moments swept across the
// handler's run: it returns promptly, nothing is delivered afterwards, and whatever the
// handler opened is closed again, so that the next claim finds the scanner free.
TEST_F(StressTest, ReleaseDuringAHotPlugHandler) {
    const int rounds = std::max(counts.releases, 2) * 2;  // each moment for removal and arrival
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    ProcessFigures first;
    double slowestMs = 0;
    for (int r = 0; r < rounds; ++r) {
        const bool arrival = r % 2 == 1;
        const DWORD delayMs = static_cast<DWORD>((r / 2) * 37 % 400);
        const std::string what = std::string(arrival ? "arrival" : "removal") + " round " + std::to_string(r);
        stress::Watchdog::Step step(Dog(), "release during the " + what, 60s);
        app.OnEvent(nullptr);
        app.ClearEvents();
        ASSERT_EQ(app.Claim(), OPOS_SUCCESS) << what << ": the scanner was not let go";
        ASSERT_EQ(app.SetNumber(&IOPOSScanner::put_PowerNotify, OPOS_PN_ENABLED), OPOS_SUCCESS) << what;
        ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS) << what;
        ASSERT_EQ(Scanner("unplug"), "ok") << what;
        if (arrival) {
            ASSERT_TRUE(app.WaitUntil([&] { return HasStatus(OPOS_SUE_POWER_OFF_OFFLINE); }, 10000)) << what;
            ASSERT_EQ(Scanner("plug"), "ok") << what;
        }
        app.Pump(delayMs);
        const auto start = Clock::now();
        const LONG released = app.Release();
        const double tookMs = Seconds(Clock::now() - start) * 1000.0;
        slowestMs = std::max(slowestMs, tookMs);
        // A status update already on its way is raised during the release (it waits for the
        // event thread); none may come once it has returned.
        const size_t delivered = app.Events().size();
        app.Pump(300);

        ASSERT_EQ(released, OPOS_SUCCESS) << what;
        EXPECT_LT(tookMs, 15000.0) << what;  // only catches a release that waits for the handler's tries
        EXPECT_EQ(app.Events().size(), delivered) << what << ": delivered after the release";
        EXPECT_FALSE(app.Flag(&IOPOSScanner::get_Claimed)) << what;
        if (!arrival) {
            ASSERT_EQ(Scanner("plug"), "ok") << what;
        }
        if (r == 1) first = Settled();
        if (r >= 1) Measure();
    }
    app.ClearEvents();
    const ProcessFigures last = Settled();
    ASSERT_EQ(app.Claim(), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(app.WaitUntil([&] { return Scanner("scan 110AGAIN") == "ok"; }, 20000));
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"AGAIN");
    char line[120];
    std::snprintf(line, sizeof line, "%d releases during a hot-plug handler, slowest %.0f ms", rounds, slowestMs);
    PrintFigures("release during hot plug", line);
    ExpectNoGrowth("release during hot plug", first, last);
}

}  // namespace
}  // namespace end_to_end

namespace end_to_end {
namespace {

// The labels the sample application printed ("data: <label> | label: ...").
std::vector<std::string> ConsoleLabels(const std::vector<std::string>& lines) {
    std::vector<std::string> labels;
    for (const std::string& line : lines) {
        if (line.rfind("data: ", 0) != 0) continue;
        labels.push_back(line.substr(6, line.find(" |") - 6));
    }
    return labels;
}

// Two identical scanners, a claim on each from two processes - this one, and the sample
// application as the other - released and claimed again round after round in a random order
// while both scan. Which scanner a claim gets depends on who claims first; whichever it is,
// every label a scanner took reaches the claim holding that scanner, in order, and never the
// other one.
TEST_F(StressTest, TwoProcessesReleaseAndClaimTwoIdenticalScanners) {
    constexpr int kLabelsPerRound = 3;
    const std::wstring key = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner\\Handheld";
    const std::wstring progId = L"Morvantix.OPOS.ScannerSO";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, progId.c_str(),
                                static_cast<DWORD>((progId.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    struct RemoveKey {
        const std::wstring& key;
        ~RemoveKey() { platform::com::testing::DeleteKeyTree(HKEY_LOCAL_MACHINE, key.c_str()); }
    } removeKey{key};
    std::string why;
    auto second = virtual_scanner::VirtualScannerProcess::Start(
        {L"--vid", VendorId(), L"--pid", ProductId(), L"--serial", L"SN-SECOND", L"--instance", L"1&s&0&0002"}, &why);
    ASSERT_TRUE(second) << why;
    virtual_scanner::VirtualScannerProcess* scanners[] = {scanner.get(), second.get()};

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    PrintFigures("two processes", "seed " + std::to_string(seed));
    ReceiveContinuously();
    ASSERT_EQ(app.Open(), OPOS_SUCCESS);

    std::unique_ptr<virtual_scanner::VirtualScannerProcess> console;
    std::vector<std::string> consoleLines;
    // Each step reports a failure as text, so that the round's order can be named with it.
    auto claimHere = [&]() -> std::string {
        if (app.Claim() != OPOS_SUCCESS) return "claim here failed";
        if (app.SetDeviceEnabled(true) != OPOS_SUCCESS) return "enable here failed";
        return app.SetDataEventEnabled(true) == OPOS_SUCCESS ? "" : "data events here refused";
    };
    auto releaseHere = [&]() -> std::string { return app.Release() == OPOS_SUCCESS ? "" : "release here failed"; };
    auto claimThere = [&]() -> std::string {
        consoleLines.clear();
        console = virtual_scanner::VirtualScannerProcess::Launch(
            platform::com::testing::WinePath(MORVANTIX_SCAN_CONSOLE), {L"Handheld"}, &why);
        if (!console) return "the sample application did not start: " + why;
        while (auto line = console->NextLine(20000)) {
            if (line->rfind("ready:", 0) == 0) return "";
            consoleLines.push_back(*line);
        }
        return "the sample application did not get ready: " +
               (consoleLines.empty() ? std::string("no output") : consoleLines.back());
    };
    auto releaseThere = [&]() -> std::string {
        console->CloseInput();
        while (auto line = console->NextLine(20000)) consoleLines.push_back(*line);
        const std::optional<DWORD> exitCode = console->WaitForExit(20000);
        console.reset();
        return exitCode == std::optional<DWORD>(0) ? "" : "the sample application did not end well";
    };

    ASSERT_EQ(claimHere(), "");
    ASSERT_EQ(claimThere(), "");
    int sent = 0;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < counts.shared; ++round) {
        stress::Watchdog::Step step(Dog(), "two-process round " + std::to_string(round), 120s);
        app.ClearEvents();
        std::vector<std::string> labels[2];
        for (int i = 0; i < kLabelsPerRound; ++i) {
            for (int s = 0; s < 2; ++s) {
                labels[s].push_back(Label(s == 0 ? 'A' : 'B', sent++));
                ASSERT_EQ(scanners[s]->Command("scan 110" + labels[s].back()), "ok") << "round " << round;
            }
        }
        // This process holds whichever scanner its first label came from.
        ASSERT_TRUE(app.WaitForEvents(kLabelsPerRound, 20000)) << "round " << round << ": labels lost here";
        std::vector<std::string> here;
        for (const AppEvent& event : app.Events()) here.emplace_back(event.scanData.begin(), event.scanData.end());
        const int mine = here.front()[0] == 'A' ? 0 : 1;
        EXPECT_EQ(here, labels[mine]) << "round " << round << ": lost, crossed or out of order here";
        while (ConsoleLabels(consoleLines).size() < kLabelsPerRound) {
            auto line = console->NextLine(20000);
            ASSERT_TRUE(line) << "round " << round << ": labels lost there";
            consoleLines.push_back(*line);
        }
        EXPECT_EQ(ConsoleLabels(consoleLines), labels[1 - mine]) << "round " << round << ": lost, crossed or out of order there";
        consoleLines.clear();
        if (HasFailure()) return;

        // Release both and claim both again; each side releases before it claims.
        std::vector<int> order = {0, 1, 2, 3};  // release here, release there, claim here, claim there
        do {
            std::shuffle(order.begin(), order.end(), random);
        } while (std::find(order.begin(), order.end(), 0) > std::find(order.begin(), order.end(), 2) ||
                 std::find(order.begin(), order.end(), 1) > std::find(order.begin(), order.end(), 3));
        for (int op : order) {
            const std::string failed = op == 0 ? releaseHere() : op == 1 ? releaseThere() : op == 2 ? claimHere() : claimThere();
            ASSERT_EQ(failed, "") << "round " << round << ", step " << op;
        }
    }
    const double perRoundMs = Seconds(Clock::now() - start) * 1000.0 / counts.shared;
    char line[160];
    std::snprintf(line, sizeof line, "%d rounds, %d labels, nothing lost or crossed, %.0f ms per round",
                  counts.shared, sent, perRoundMs);
    PrintFigures("two processes", line);
    EXPECT_EQ(releaseThere(), "");
}

}  // namespace
}  // namespace end_to_end
