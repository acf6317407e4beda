// Several scanners with the same IDs at full speed, under Wine, at the device stack (where the
// connections' locks are): up to four virtual scanners published by this program, each opened
// and enabled as a claim does.
//   - each scanner's delivered rate when 1, 2 and 4 of them stream flat out at once, as a
//     fraction of its rate alone, with every scanner opened in this process, and again with half
//     of them opened by a second process (this program started with --child);
//   - the time of one command (CheckAlive, the request CheckHealth sends) on a scanner that does
//     not stream while the other three do: median, against the round trip of the same command
//     on a quiet machine measured in the same run.
// A program that prints figures; run by scripts/bench: wine64 bench_multi_scanner.exe [--seconds S]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/LabelCounter.h"
#include "device/win/BarcodeScanner.h"
#include "platform/hid/HidApi.h"
#include "virtual_scanner/VirtualScanner.h"
#include "virtual_scanner/VirtualScannerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kVendor = 0xB3D4;  // this program's own
constexpr uint16_t kProduct = 0x0E04;
constexpr size_t kScanners = 4;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A scanner opened and enabled, with what it has handed over.
struct Opened {
    std::unique_ptr<MorvanHardware::BarcodeScanner> scanner;
    bench::LabelCounter counter;
};

// Opens count scanners of the IDs (each takes the first free one); false when one does not open.
bool OpenScanners(std::vector<std::unique_ptr<Opened>>& opened, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        auto one = std::make_unique<Opened>();
        one->scanner = std::make_unique<MorvanHardware::BarcodeScanner>(platform::hid::VirtualHidApi(), kVendor, kProduct);
        if (!one->scanner->Open() || !one->scanner->Enable(&bench::LabelCounter::Callback, &one->counter)) return false;
        opened.push_back(std::move(one));
    }
    return true;
}

// The child: opens two scanners, says "ready", and on each "count" line answers with what each
// has handed over so far; ends at "quit" or the end of its input.
int Child() {
    std::vector<std::unique_ptr<Opened>> opened;
    if (!OpenScanners(opened, 2)) {
        std::printf("error: cannot open two scanners\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line.rfind("quit", 0) != 0) {
        std::printf("ok %zu %zu\n", opened[0]->counter.labels.load(), opened[1]->counter.labels.load());
        std::fflush(stdout);
    }
    return 0;
}

// Streams flat out on the given virtual scanners at once for the time given; returns what each
// sent.
std::vector<size_t> Stream(const std::vector<virtual_scanner::VirtualScanner*>& streaming, Clock::duration length) {
    std::vector<size_t> sent(streaming.size(), 0);
    std::vector<std::thread> threads;
    const auto end = Clock::now() + length;
    for (size_t i = 0; i < streaming.size(); ++i) {
        threads.emplace_back([&, i] {
            while (Clock::now() < end) {
                if (streaming[i]->Execute("scan 001" + std::to_string(100000000 + sent[i])) == "ok") ++sent[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !std::strcmp(argv[1], "--child")) return Child();
    int seconds = 3;
    if (argc > 2 && !std::strcmp(argv[1], "--seconds")) seconds = std::max(1, std::atoi(argv[2]));
    const auto length = std::chrono::seconds(seconds);

    std::vector<std::unique_ptr<virtual_scanner::VirtualScanner>> devices;
    for (size_t i = 0; i < kScanners; ++i) {
        virtual_scanner::VirtualScannerSetup setup;
        setup.device.vendorId = kVendor;
        setup.device.productId = kProduct;
        setup.device.instance = L"9&b3d4&0&000" + std::to_wstring(i);
        std::string why;
        auto device = virtual_scanner::VirtualScanner::Start(setup, &why);
        if (!device) {
            std::fprintf(stderr, "cannot start virtual scanner %zu: %s\n", i, why.c_str());
            return 1;
        }
        devices.push_back(std::move(device));
    }

    for (const bool twoProcesses : {false, true}) {
        std::vector<std::unique_ptr<Opened>> opened;
        std::unique_ptr<virtual_scanner::VirtualScannerProcess> child;
        if (!OpenScanners(opened, twoProcesses ? 2 : kScanners)) {
            std::fprintf(stderr, "cannot open the scanners\n");
            return 1;
        }
        if (twoProcesses) {
            wchar_t self[MAX_PATH];
            ::GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::string why;
            child = virtual_scanner::VirtualScannerProcess::Launch(self, {L"--child"}, &why);
            const auto ready = child ? child->NextLine(60000) : std::nullopt;
            if (!ready || *ready != "ready") {
                std::fprintf(stderr, "the second process did not start: %s\n", why.c_str());
                return 1;
            }
        }
        // What every scanner has handed over, this process's first, then the child's.
        auto delivered = [&] {
            std::vector<size_t> counts;
            for (const auto& one : opened) counts.push_back(one->counter.labels);
            if (child) {
                const std::string answer = child->Command("count");
                size_t first = 0, second = 0;
                std::sscanf(answer.c_str(), "ok %zu %zu", &first, &second);
                counts.push_back(first);
                counts.push_back(second);
            }
            return counts;
        };
        // Which opened scanner each virtual one feeds: one probe label each.
        std::vector<size_t> feeds(kScanners, kScanners);
        for (size_t device = 0; device < kScanners; ++device) {
            const std::vector<size_t> before = delivered();
            devices[device]->Execute("scan 001PROBE");
            for (int tries = 0; tries < 2000 && feeds[device] == kScanners; ++tries) {
                const std::vector<size_t> now = delivered();
                for (size_t k = 0; k < now.size(); ++k)
                    if (now[k] > before[k]) feeds[device] = k;
                if (feeds[device] == kScanners) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (feeds[device] == kScanners) {
                std::fprintf(stderr, "virtual scanner %zu feeds no opened scanner\n", device);
                return 1;
            }
        }

        std::printf("--- %s\n", twoProcesses ? "two processes (scanners 0-1 here, 2-3 in the other)"
                                              : "one process (all four scanners here)");
        std::vector<double> alone(kScanners, 0);
        for (const size_t streams : {size_t{1}, size_t{2}, size_t{4}}) {
            // Alone: each scanner in turn; together: the first streams ones at once.
            const size_t rounds = streams == 1 ? kScanners : 1;
            for (size_t round = 0; round < rounds; ++round) {
                std::vector<virtual_scanner::VirtualScanner*> streaming;
                std::vector<size_t> which;
                for (size_t i = 0; i < streams; ++i) {
                    const size_t device = streams == 1 ? round : i;
                    streaming.push_back(devices[device].get());
                    which.push_back(device);
                }
                const std::vector<size_t> before = delivered();
                const auto start = Clock::now();
                const std::vector<size_t> sent = Stream(streaming, length);
                // What is still on its way after the stream is counted too, up to 3 s.
                std::vector<size_t> after = delivered();
                for (auto settle = Clock::now(); Clock::now() - settle < std::chrono::seconds(3);) {
                    bool all = true;
                    for (size_t i = 0; i < which.size(); ++i)
                        all = all && after[feeds[which[i]]] - before[feeds[which[i]]] >= sent[i];
                    if (all) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    after = delivered();
                }
                const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                for (size_t i = 0; i < which.size(); ++i) {
                    const size_t got = after[feeds[which[i]]] - before[feeds[which[i]]];
                    const double rate = got / elapsed;
                    if (streams == 1) alone[which[i]] = rate;
                    std::printf("  %zu streaming: scanner %zu sent %6zu, delivered %6zu, %7.0f labels/s, %.2f of its "
                                "rate alone\n",
                                streams, which[i], sent[i], got, rate, alone[which[i]] > 0 ? rate / alone[which[i]] : 0.0);
                }
            }
        }
        std::fflush(stdout);

        if (!twoProcesses) {
            // The command on scanner 0's connection, quiet machine, then while 1-3 stream.
            MorvanHardware::BarcodeScanner* quiet = opened[feeds[0]]->scanner.get();
            std::vector<double> roundTrips;
            for (int i = 0; i < 40; ++i) {
                const auto start = Clock::now();
                quiet->CheckAlive();
                roundTrips.push_back(Ms(Clock::now() - start));
            }
            std::vector<double> underLoad;
            std::atomic<bool> done{false};
            std::thread load([&] {
                while (!done) Stream({devices[1].get(), devices[2].get(), devices[3].get()}, std::chrono::milliseconds(200));
            });
            for (int i = 0; i < 40; ++i) {
                const auto start = Clock::now();
                quiet->CheckAlive();
                underLoad.push_back(Ms(Clock::now() - start));
            }
            done = true;
            load.join();
            const double quietMedian = Median(roundTrips);
            const double loadMedian = Median(underLoad);
            std::printf("  command (CheckAlive) on a quiet machine: median %.2f ms; on one scanner while three stream: "
                        "median %.2f ms, %.2f times the round trip\n",
                        quietMedian, loadMedian, quietMedian > 0 ? loadMedian / quietMedian : 0.0);
        }
        if (child) {
            child->CloseInput();
            child->WaitForExit(20000);
        }
        for (auto& one : opened) one->scanner->Close();
    }
    return 0;
}
