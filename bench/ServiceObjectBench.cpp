// Figures of the whole stack under Wine, as a POS application meets it: MorvantixOposSO.dll
// driven through our control object ("OPOS.Scanner") against MorvantixVirtualScanner.exe.
//   - the floor, from a host of our own on the link (LinkProbe.h): one data message across
//     the link to a read already waiting, a request/response round trip, and the scanner
//     program's own label rate flat out;
//   - ClaimDevice and enabling (DeviceEnabled := true), each timed on its own, right after the
//     claim and at random moments on an idle claimed scanner; CheckHealth on an idle enabled one;
//   - scan-to-DataEvent latency: from the moment the scanner is told to scan to the
//     application's handler (median, 99th percentile), labels at random moments;
//   - labels per second delivered when the application re-enables DataEventEnabled inside its
//     handler while the scanner scans back to back, in rounds each set against the scanner's
//     flat-out rate measured right before it; the backlog (sent, not yet delivered) as the
//     run goes on, and the CPU time per label of this process, the Wine server and the rest of
//     the prefix;
//   - ReleaseDevice while the scanner streams flat out;
//   - CPU time over an idle stretch of a claimed, enabled service object, next to the same
//     stretch with the device only opened: this process and the Wine server of the prefix,
//     read from /proc (WinePrefixCpu.h), and GetProcessTimes.
// A program that prints figures; it registers the DLLs in its Wine prefix, so do not run it
// beside the Windows tests of the same build tree.
//   cmake/wine-run build/win64/bench/bench_service_object.exe [--labels N] [--latency N]
//                  [--claims N] [--idle SECONDS] [--rounds N] [--only PART]
// PART (one of link, claim, enable, latency, throughput, release, idle) runs that part alone.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/LinkProbe.h"
#include "bench/WinePrefixCpu.h"
#include "opos/OposConstants.h"
#include "platform/com/ComApartment.h"
#include "service_object/com/tests/end_to_end/PosApplication.h"
#include "bench/BenchStack.h"
#include "service_object/com/tests/stress/ProcessFigures.h"
#include "virtual_scanner/VirtualScannerProcess.h"

namespace {

using end_to_end::AppEvent;
using end_to_end::PosApplication;
using Clock = std::chrono::steady_clock;

// This program's own IDs, so that it never meets the tests' scanners.
const wchar_t* const kVendor = L"C6EB";
const wchar_t* const kProduct = L"0E0B";
const wchar_t* const kPathIds = L"vid_c6eb&pid_0e0b";

struct Options {
    int labels = 1000;   // throughput run
    int rounds = 3;      // throughput runs, each after its own flat-out reference
    int latency = 200;   // latency samples
    int claims = 20;     // claim/enable timings
    int idleSeconds = 10;
    std::string only;  // empty: every part
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--only")) {
            options.only = argv[i + 1];
            continue;
        }
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--labels")) options.labels = value;
        if (!std::strcmp(argv[i], "--rounds")) options.rounds = value;
        if (!std::strcmp(argv[i], "--latency")) options.latency = value;
        if (!std::strcmp(argv[i], "--claims")) options.claims = value;
        if (!std::strcmp(argv[i], "--idle")) options.idleSeconds = value;
    }
    return options;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()));
    return samples[at];
}

void PrintSpread(const char* what, const std::vector<double>& samples) {
    std::printf("%-40s n=%4zu  median %7.1f ms  p90 %7.1f ms  p99 %7.1f ms  min %7.1f ms  max %7.1f ms\n", what,
                samples.size(), Percentile(samples, 0.5), Percentile(samples, 0.9), Percentile(samples, 0.99),
                Percentile(samples, 0.0), Percentile(samples, 1.0));
    std::fflush(stdout);
}

std::string Label(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "L%07d", index);
    return text;
}

// The index of a label this program made, from the ScanData the application read.
int IndexOf(const std::wstring& scanData) {
    if (scanData.size() != 8 || scanData[0] != L'L') return -1;
    return static_cast<int>(std::wcstol(scanData.c_str() + 1, nullptr, 10));
}

class Bench {
public:
    Bench(const Options& options, virtual_scanner::VirtualScannerProcess& scanner)
        : options_(options), scanner_(scanner) {}

    // Before any claim: the device is ours alone meanwhile.
    bool LinkFloor() {
        const bench::LinkFigures link = bench::MeasureLink(scanner_, kPathIds, 40, options_.labels);
        if (!link.failure.empty()) {
            std::fprintf(stderr, "link probe: %s\n", link.failure.c_str());
            return false;
        }
        PrintSpread("link: one data message to a waiting read", link.messageMs);
        PrintSpread("link: request/response round trip", link.roundTripMs);
        std::printf("link: scanner flat out, host reading      %d labels in %.2f s: %.0f labels/s\n", link.labels,
                    link.sendSeconds, link.labels / link.sendSeconds);
        std::fflush(stdout);
        return true;
    }

    // An application that enables per transaction: the scanner claimed and idle, the reader
    // in whatever phase of its idle wait the moment falls on.
    bool EnableAndHealthWhileIdle() {
        app_.ClearEvents();
        if (app_.Claim() != OPOS_SUCCESS) return Fail("ClaimDevice");
        std::mt19937 random(5);
        std::uniform_int_distribution<int> pause(0, 300);
        std::vector<double> enables, disables, health;
        for (int i = 0; i < options_.claims; ++i) {
            app_.Pump(static_cast<DWORD>(pause(random)));
            auto start = Clock::now();
            if (app_.SetDeviceEnabled(true) != OPOS_SUCCESS) return Fail("DeviceEnabled := true");
            enables.push_back(Ms(Clock::now() - start));
            app_.Pump(static_cast<DWORD>(pause(random)));
            start = Clock::now();
            if (app_.CheckHealth(OPOS_CH_INTERNAL) != OPOS_SUCCESS) return Fail("CheckHealth");
            health.push_back(Ms(Clock::now() - start));
            app_.Pump(static_cast<DWORD>(pause(random)));
            start = Clock::now();
            if (app_.SetDeviceEnabled(false) != OPOS_SUCCESS) return Fail("DeviceEnabled := false");
            disables.push_back(Ms(Clock::now() - start));
        }
        PrintSpread("DeviceEnabled := true, idle claimed", enables);
        PrintSpread("CheckHealth (internal), idle enabled", health);
        PrintSpread("DeviceEnabled := false, idle enabled", disables);
        return Release();
    }

    bool ClaimAndEnableTimes() {
        std::vector<double> claims, enables;
        for (int i = 0; i < options_.claims; ++i) {
            auto start = Clock::now();
            if (app_.Claim() != OPOS_SUCCESS) return Fail("ClaimDevice");
            claims.push_back(Ms(Clock::now() - start));
            start = Clock::now();
            if (app_.SetDeviceEnabled(true) != OPOS_SUCCESS) return Fail("DeviceEnabled := true");
            enables.push_back(Ms(Clock::now() - start));
            if (app_.Release() != OPOS_SUCCESS) return Fail("ReleaseDevice");
        }
        std::printf("ClaimDevice (first, cold)                %7.1f ms\n", claims.front());
        PrintSpread("ClaimDevice", claims);
        PrintSpread("DeviceEnabled := true", enables);
        return true;
    }

    // The scanner is told to scan at random moments, so that the labels fall at every phase of
    // the reader's idle wait; each label's handler time is set against its own send time.
    bool Latency() {
        if (!ClaimEnable()) return false;
        const int count = options_.latency;
        std::vector<Clock::time_point> sent(count), arrived(count);
        std::vector<bool> seen(count, false);
        int received = 0;
        app_.OnEvent([&](const AppEvent& event, LONG*) {
            const Clock::time_point now = Clock::now();
            if (event.kind != AppEvent::Kind::Data) return;
            const int index = IndexOf(event.scanData);
            if (index >= 0 && index < count && !seen[index]) {
                seen[index] = true;
                arrived[index] = now;
                ++received;
            }
            app_.SetDataEventEnabled(true);
            app_.ClearEvents();
        });
        app_.SetDataEventEnabled(true);
        std::atomic<int> sentCount{0};
        std::thread sender([&] {
            std::mt19937 random(7);
            std::uniform_int_distribution<int> pause(120, 320);
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
                sent[i] = Clock::now();
                if (scanner_.Command("scan 110" + Label(i)) != "ok") break;
                ++sentCount;
            }
        });
        app_.WaitUntil([&] { return received >= count; }, static_cast<DWORD>(count) * 400 + 10000);
        sender.join();
        std::vector<double> latencies;
        for (int i = 0; i < sentCount; ++i)
            if (seen[i]) latencies.push_back(Ms(arrived[i] - sent[i]));
        if (latencies.size() != static_cast<size_t>(count))
            std::printf("  ** %zu of %d labels arrived **\n", latencies.size(), count);
        PrintSpread("scan-to-DataEvent latency", latencies);
        return Release();
    }

    // Rounds of: the scanner flat out to a trivial host (the reference, taken right before,
    // since a shared machine's load drifts), then the same labels through the service object.
    bool Throughput() {
        std::vector<double> fractions;
        for (int round = 0; round < options_.rounds; ++round) {
            const bench::WinePrefixCpu::Sample cpuBefore = prefix_.Read();
            const bench::LinkFigures link = bench::MeasureLink(scanner_, kPathIds, 0, options_.labels);
            const bench::WinePrefixCpu::Sample cpuAfter = prefix_.Read();
            if (!link.failure.empty()) {
                std::fprintf(stderr, "link probe: %s\n", link.failure.c_str());
                return false;
            }
            const double flatOut = link.labels / link.sendSeconds;
            std::printf("round %d: scanner flat out, host reading   %.0f labels/s\n", round + 1, flatOut);
            PrintCpuPerLabel(cpuBefore, cpuAfter, link.labels);
            double delivered = 0;
            if (!ThroughputRound(delivered)) return false;
            fractions.push_back(delivered / flatOut);
        }
        std::sort(fractions.begin(), fractions.end());
        std::printf("delivered / flat out, by round (sorted):");
        for (double fraction : fractions) std::printf(" %.2f", fraction);
        std::printf("; median %.2f\n", fractions[fractions.size() / 2]);
        std::fflush(stdout);
        return true;
    }

    // Back to back; the application re-enables inside its handler. rate: labels/s delivered.
    bool ThroughputRound(double& rate) {
        if (!ClaimEnable()) return false;
        const int count = options_.labels;
        std::atomic<int> received{0};
        int outOfOrder = 0;
        Clock::time_point last;
        app_.OnEvent([&](const AppEvent& event, LONG*) {
            if (event.kind != AppEvent::Kind::Data) return;
            last = Clock::now();
            if (IndexOf(event.scanData) != received) ++outOfOrder;
            ++received;
            app_.SetDataEventEnabled(true);
            app_.ClearEvents();
        });
        app_.SetDataEventEnabled(true);
        std::atomic<int> sentCount{0};
        Clock::time_point sendDone;
        // Sent but not yet delivered, after each quarter of the labels has been sent.
        int backlog[4] = {0, 0, 0, 0};
        const bench::WinePrefixCpu::Sample cpuBefore = prefix_.Read();
        const Clock::time_point start = Clock::now();
        std::thread sender([&] {
            for (int i = 0; i < count; ++i) {
                if (scanner_.Command("scan 110" + Label(i)) != "ok") break;
                ++sentCount;
                for (int quarter = 0; quarter < 4; ++quarter)
                    if (i + 1 == count * (quarter + 1) / 4) backlog[quarter] = sentCount - received;
            }
            sendDone = Clock::now();
        });
        app_.WaitUntil([&] { return received >= count; }, static_cast<DWORD>(count) * 100 + 20000);
        sender.join();
        const bench::WinePrefixCpu::Sample cpuAfter = prefix_.Read();
        const double seconds = Ms(last - start) / 1000.0;
        rate = received / seconds;
        std::printf("  delivered, re-enabling in the handler   %d labels in %.2f s: %.0f labels/s "
                    "(the scanner sent %.0f labels/s)%s\n",
                    received.load(), seconds, rate, sentCount / (Ms(sendDone - start) / 1000.0),
                    received == count && outOfOrder == 0 ? "" : "  ** labels missing or out of order **");
        std::printf("  backlog (sent, not yet delivered) after each quarter sent: %d, %d, %d, %d labels\n", backlog[0],
                    backlog[1], backlog[2], backlog[3]);
        PrintCpuPerLabel(cpuBefore, cpuAfter, received);
        return Release();
    }

    // The reader keeps the connection lock while data keeps arriving; the release's
    // scanning-off command waits for it.
    bool ReleaseWhileStreaming() {
        if (!ClaimEnable()) return false;
        int received = 0;
        app_.OnEvent([&](const AppEvent& event, LONG*) {
            if (event.kind != AppEvent::Kind::Data) return;
            ++received;
            app_.SetDataEventEnabled(true);
            app_.ClearEvents();
        });
        app_.SetDataEventEnabled(true);
        std::atomic<bool> stop{false};
        std::atomic<int> sentCount{0};
        std::thread sender([&] {
            for (int i = 0; i < 400 && !stop; ++i) {
                if (scanner_.Command("scan 110" + Label(i)) != "ok") break;
                ++sentCount;
            }
        });
        app_.WaitUntil([&] { return received >= 20; }, 20000);
        const int sentBefore = sentCount;
        const Clock::time_point start = Clock::now();
        const LONG result = app_.Release();
        const double took = Ms(Clock::now() - start);
        stop = true;
        sender.join();
        std::printf("ReleaseDevice while the scanner streams  %7.1f ms (result %ld; %d labels sent, %d delivered "
                    "before it; %d sent in all)\n",
                    took, static_cast<long>(result), sentBefore, received, sentCount.load());
        app_.OnEvent(nullptr);
        return result == OPOS_SUCCESS;
    }

    bool IdleCpu() {
        const DWORD stretch = static_cast<DWORD>(options_.idleSeconds) * 1000;
        app_.OnEvent(nullptr);
        const bench::WinePrefixCpu& prefix = prefix_;
        std::printf("CPU from /proc: %s\n", prefix.Description().c_str());
        const CpuFigures openOnly = CpuOver(prefix, stretch);
        if (!ClaimEnable()) return false;
        app_.SetDataEventEnabled(true);
        app_.Pump(500);  // the enable's own work is done
        const CpuFigures claimed = CpuOver(prefix, stretch);
        // The application's own message loop costs the same in both; the difference is the
        // service object's reader, event thread and monitor, and the server's work for them.
        const double seconds = stretch / 1000.0;
        auto share = [&](double ms) { return ms / stretch * 100.0; };
        std::printf("CPU over %.0f s idle (ms; %% of one core)       opened only   claimed+enabled   the claim's share\n",
                    seconds);
        std::printf("  this process (GetProcessTimes, 10 ms ticks) %8.1f       %8.1f          %8.1f (%.3f %%)\n",
                    openOnly.processTimes, claimed.processTimes, claimed.processTimes - openOnly.processTimes,
                    share(claimed.processTimes - openOnly.processTimes));
        if (prefix.Found()) {
            const double ownClaim = claimed.self - openOnly.self;
            const double serverClaim = claimed.server - openOnly.server;
            std::printf("  this process (/proc)                        %8.1f       %8.1f          %8.1f (%.3f %%)\n",
                        openOnly.self, claimed.self, ownClaim, share(ownClaim));
            std::printf("  Wine server (/proc)                         %8.1f       %8.1f          %8.1f (%.3f %%)\n",
                        openOnly.server, claimed.server, serverClaim, share(serverClaim));
            std::printf("  process + Wine server                       %8.1f       %8.1f          %8.1f (%.3f %%)\n",
                        openOnly.self + openOnly.server, claimed.self + claimed.server, ownClaim + serverClaim,
                        share(ownClaim + serverClaim));
            std::printf("  every process of the prefix                 %8.1f       %8.1f          %8.1f (%.3f %%)\n",
                        openOnly.prefix, claimed.prefix, claimed.prefix - openOnly.prefix,
                        share(claimed.prefix - openOnly.prefix));
        }
        std::fflush(stdout);
        return Release();
    }

    bool Open() { return app_.Created() && app_.Open() == OPOS_SUCCESS; }

    // The sender's commands (and in the flat-out run the trivial host) are in this process's
    // figure; the scanner program is in the rest of the prefix.
    void PrintCpuPerLabel(const bench::WinePrefixCpu::Sample& before, const bench::WinePrefixCpu::Sample& after,
                          int labels) const {
        if (!prefix_.Found() || labels <= 0) return;
        auto perLabel = [&](double ms) { return ms * 1000.0 / labels; };
        const double self = after.selfMs - before.selfMs;
        const double server = after.serverMs - before.serverMs;
        std::printf("  CPU per label (us): this process %.0f, Wine server %.0f, the rest of the prefix %.0f\n",
                    perLabel(self), perLabel(server), perLabel(after.prefixMs - before.prefixMs - self - server));
    }

private:
    struct CpuFigures {
        double processTimes = 0;  // GetProcessTimes
        double self = 0, server = 0, prefix = 0;  // from /proc
    };

    CpuFigures CpuOver(const bench::WinePrefixCpu& prefix, DWORD ms) {
        const bench::WinePrefixCpu::Sample before = prefix.Read();
        const double processBefore = stress::ProcessCpuMs();
        app_.Pump(ms);
        const double processAfter = stress::ProcessCpuMs();
        const bench::WinePrefixCpu::Sample after = prefix.Read();
        return CpuFigures{processAfter - processBefore, after.selfMs - before.selfMs, after.serverMs - before.serverMs,
                          after.prefixMs - before.prefixMs};
    }

    bool ClaimEnable() {
        app_.ClearEvents();
        if (app_.Claim() != OPOS_SUCCESS) return Fail("ClaimDevice");
        if (app_.SetDeviceEnabled(true) != OPOS_SUCCESS) return Fail("DeviceEnabled := true");
        return true;
    }

    bool Release() {
        app_.OnEvent(nullptr);
        if (app_.Release() != OPOS_SUCCESS) return Fail("ReleaseDevice");
        app_.ClearEvents();
        return true;
    }

    bool Fail(const char* what) {
        std::fprintf(stderr, "%s failed: ResultCode %ld\n", what, static_cast<long>(app_.ResultCode()));
        return false;
    }

    const Options options_;
    virtual_scanner::VirtualScannerProcess& scanner_;
    PosApplication app_;
    const bench::WinePrefixCpu prefix_;  // the processes are all running before the Bench is made
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    platform::com::ComApartment apartment;  // single-threaded: the control raises events on this thread
    bench::BenchStack stack(kVendor, kProduct);
    if (!stack.Ready()) return 1;
    int result = 0;
    {
        Bench bench(options, stack.Scanner());
        if (!bench.Open()) {
            std::fprintf(stderr, "cannot open \"MorvantixScanner\" through OPOS.Scanner\n");
            return 1;
        }
        using Part = bool (Bench::*)();
        const std::pair<const char*, Part> parts[] = {
            {"link", &Bench::LinkFloor},        {"claim", &Bench::ClaimAndEnableTimes},
            {"enable", &Bench::EnableAndHealthWhileIdle}, {"latency", &Bench::Latency},
            {"throughput", &Bench::Throughput}, {"release", &Bench::ReleaseWhileStreaming},
            {"idle", &Bench::IdleCpu}};
        bool known = options.only.empty();
        for (const auto& [name, part] : parts) {
            if (!options.only.empty() && options.only != name) continue;
            known = true;
            if (!(bench.*part)()) {
                result = 2;
                break;
            }
        }
        if (!known) {
            std::fprintf(stderr, "--only: no part named \"%s\"\n", options.only.c_str());
            result = 1;
        }
    }
    return result;
}
