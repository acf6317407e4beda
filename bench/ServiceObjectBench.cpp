// Figures of the whole stack under Wine, as a POS application meets it: MorvantixOposSO.dll
// driven through our control object ("OPOS.Scanner") against MorvantixVirtualScanner.exe.
//   - ClaimDevice and enabling (DeviceEnabled := true), each timed on its own;
//   - scan-to-DataEvent latency: from the moment the scanner is told to scan to the
//     application's handler (median, 99th percentile), labels at random moments;
//   - labels per second delivered when the application re-enables DataEventEnabled inside its
//     handler while the scanner scans back to back;
//   - ReleaseDevice while the scanner streams flat out;
//   - CPU time over an idle stretch of a claimed, enabled service object (GetProcessTimes),
//     next to the same stretch with the device only opened.
// A program that prints figures; it registers the DLLs in its Wine prefix, so do not run it
// beside the Windows tests of the same build tree.
//   cmake/wine-run build/win64/bench/bench_service_object.exe [--labels N] [--latency N]
//                  [--claims N] [--idle SECONDS]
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
#include <vector>

#include "opos/OposConstants.h"
#include "platform/com/ComApartment.h"
#include "service_object/com/tests/end_to_end/PosApplication.h"
#include "service_object/com/tests/end_to_end/StackInstallation.h"
#include "service_object/com/tests/stress/ProcessFigures.h"
#include "virtual_scanner/VirtualScannerProcess.h"

namespace {

using end_to_end::AppEvent;
using end_to_end::PosApplication;
using Clock = std::chrono::steady_clock;

// This program's own IDs, so that it never meets the tests' scanners.
const wchar_t* const kVendor = L"C6EB";
const wchar_t* const kProduct = L"0E0B";

struct Options {
    int labels = 1000;   // throughput run
    int latency = 200;   // latency samples
    int claims = 20;     // claim/enable timings
    int idleSeconds = 10;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--labels")) options.labels = value;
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
    // the event thread's 100 ms poll; each label's handler time is set against its own send time.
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

    // Back to back; the application re-enables inside its handler.
    bool Throughput() {
        if (!ClaimEnable()) return false;
        const int count = options_.labels;
        int received = 0;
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
        const Clock::time_point start = Clock::now();
        std::thread sender([&] {
            for (int i = 0; i < count; ++i) {
                if (scanner_.Command("scan 110" + Label(i)) != "ok") break;
                ++sentCount;
            }
            sendDone = Clock::now();
        });
        app_.WaitUntil([&] { return received >= count; }, static_cast<DWORD>(count) * 100 + 20000);
        sender.join();
        const double seconds = Ms(last - start) / 1000.0;
        std::printf("delivered, re-enabling in the handler     %d labels in %.2f s: %.0f labels/s "
                    "(the scanner sent %.0f labels/s)%s\n",
                    received, seconds, received / seconds, sentCount / (Ms(sendDone - start) / 1000.0),
                    received == count && outOfOrder == 0 ? "" : "  ** labels missing or out of order **");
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
        const double openOnly = CpuOver(stretch);
        if (!ClaimEnable()) return false;
        app_.SetDataEventEnabled(true);
        app_.Pump(500);  // the enable's own work is done
        const double claimed = CpuOver(stretch);
        // The application's own message loop costs the same in both; the difference is the
        // service object's reader, event thread and monitor.
        std::printf("CPU over %d s, claimed, enabled, idle     %7.1f ms (%.2f %% of one core); opened only %.1f ms; "
                    "the claim's share %.1f ms (%.2f %%)\n",
                    options_.idleSeconds, claimed, claimed / stretch * 100.0, openOnly, claimed - openOnly,
                    (claimed - openOnly) / stretch * 100.0);
        return Release();
    }

    bool Open() { return app_.Created() && app_.Open() == OPOS_SUCCESS; }

private:
    double CpuOver(DWORD ms) {
        const double before = stress::ProcessCpuMs();
        app_.Pump(ms);
        return stress::ProcessCpuMs() - before;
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
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    platform::com::ComApartment apartment;  // single-threaded: the control raises events on this thread
    end_to_end::StackInstallation installation(kVendor, kProduct);
    if (!installation.Installed()) {
        std::fprintf(stderr, "cannot install the stack: %s\n", installation.Why().c_str());
        return 1;
    }
    std::string why;
    auto scanner = virtual_scanner::VirtualScannerProcess::Start(
        {L"--vid", kVendor, L"--pid", kProduct, L"--model", L"MX-BENCH"}, &why);
    if (!scanner) {
        std::fprintf(stderr, "cannot start the virtual scanner: %s\n", why.c_str());
        return 1;
    }
    int result = 0;
    {
        Bench bench(options, *scanner);
        if (!bench.Open()) {
            std::fprintf(stderr, "cannot open \"MorvantixScanner\" through OPOS.Scanner\n");
            return 1;
        }
        const bool ok = bench.ClaimAndEnableTimes() && bench.Latency() && bench.Throughput() &&
                        bench.ReleaseWhileStreaming() && bench.IdleCpu();
        result = ok ? 0 : 2;
    }
    scanner.reset();
    return result;
}
