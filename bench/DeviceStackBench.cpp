// Figures of the device stack under Wine against the virtual scanner in this process:
//   - one request/response round trip (the exchange alone, lock already held);
//   - how long a command waits for the connection lock while the reader idles;
//   - labels per second the reader hands over while the scanner scans as fast as it can.
// A program that prints figures; run it by hand: wine64 bench_device_stack.exe
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchScanner.h"
#include "bench/LabelCounter.h"
#include "device/win/BarcodeScanner.h"
#include "platform/hid/HidApi.h"
#include "virtual_scanner/VirtualScanner.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kVendor = 0xB3D0;  // this program's own
constexpr uint16_t kProduct = 0x0E01;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Print(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples) sum += s;
    std::printf("%-44s n=%3zu  mean %7.2f ms  median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", what, samples.size(),
                sum / samples.size(), samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back());
}

}  // namespace

int main() {
    auto virtualScanner = bench::StartBenchScanner(kVendor, kProduct);
    if (!virtualScanner) return 1;
    MorvanHardware::BarcodeScanner scanner(platform::hid::VirtualHidApi(), kVendor, kProduct);
    const auto openStart = Clock::now();
    if (!scanner.Open()) {
        std::fprintf(stderr, "cannot open the scanner\n");
        return 1;
    }
    std::printf("Open (discovery, 200 ms settle, handshake, 7 properties, reader): %.1f ms\n",
                Ms(Clock::now() - openStart));

    // The exchange alone: take the lock first (recursive), so that no waiting is counted.
    Transmission::ConnIf& connection = *scanner.GetConnection();
    std::vector<double> roundTrips;
    for (int i = 0; i < 40; ++i) {
        bool ok;
        {
            Transmission::CommandLockGuard hold(connection);
            std::string version;
            const auto start = Clock::now();
            ok = scanner.GetControl()->GetVersion(version);
            roundTrips.push_back(Ms(Clock::now() - start));
        }
        if (!ok) std::fprintf(stderr, "round trip %d failed\n", i);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Print("request/response round trip (GetVersion)", roundTrips);

    // A command issued at a random moment while the reader idles in its read, which ends for
    // it.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 260);
    std::vector<double> waits;
    std::vector<double> commands;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const auto start = Clock::now();
        {
            // As a command takes it: announced, so that the reader's idle read ends.
            Transmission::CommandLockGuard hold(connection);
            waits.push_back(Ms(Clock::now() - start));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const auto commandStart = Clock::now();
        scanner.CheckAlive();
        commands.push_back(Ms(Clock::now() - commandStart));
    }
    Print("lock wait of a command, reader idle", waits);
    Print("whole command (lock wait + exchange)", commands);

    // The scanner scans back to back for a while; the reader hands texts over in batches.
    bench::LabelCounter counter;
    if (!scanner.Enable(&bench::LabelCounter::Callback, &counter)) {
        std::fprintf(stderr, "cannot enable the scanner\n");
        return 1;
    }
    const auto duration = std::chrono::seconds(5);
    size_t sent = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < duration) {
        if (virtualScanner->Execute("scan 001" + std::to_string(100000000 + sent)) == "ok") ++sent;
    }
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    counter.WaitForAll(sent);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t labelLength = std::string("001100000000").size();
    std::printf("scanner sending back to back (%zu-character labels, 65-byte reports): %zu labels in %.2f s "
                "(%.0f per second)\n",
                labelLength, sent, sendSeconds, sent / sendSeconds);
    std::printf("reader handing over: %zu labels in %.2f s (%.0f per second), %zu batches (%.1f labels each)%s\n",
                counter.labels.load(), seconds, counter.labels / seconds, counter.batches.load(),
                counter.batches ? double(counter.labels) / counter.batches : 0.0,
                counter.labels == sent ? "" : "  ** labels missing **");
    const auto closeStart = Clock::now();
    scanner.Close();
    std::printf("Close (scanning off, reader stopped, device closed): %.1f ms\n", Ms(Clock::now() - closeStart));
    return counter.labels == sent ? 0 : 2;
}
