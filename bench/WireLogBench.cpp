// What the wire log costs while scanning, LogWire 1 (labels masked) beside 0, both at LogLevel 2
// into a file, under Wine:
//   - the reader's share: one scan report through a connection's tap;
//   - the device stack as a whole: labels per second the reader hands over while the scanner
//     (in this process) scans back to back, and this process's CPU time per label.
// A program that prints figures, run by scripts/bench:
//   cmake/wine-run build/win64/bench/bench_wire_log.exe [--labels 3000]
#include "bench/BenchScanner.h"
#include "bench/LabelCounter.h"
#include "device/win/BarcodeScanner.h"
#include "device/wire/WireTap.h"
#include "platform/diag/ProcessLog.h"
#include "platform/diag/win/LogSettings.h"
#include "platform/hid/HidApi.h"
#include "virtual_scanner/VirtualScanner.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::diag::WireMode;
constexpr uint16_t kVendor = 0xB3D1;  // this program's own
constexpr uint16_t kProduct = 0x0E01;

std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& time) {
        return ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// One scan report through a tap: median and p99 in microseconds.
void TapFigures(WireMode mode, const char* name) {
    device::wire::ConnectionTap tap;
    device::wire::OpenedDevice device;
    device.path = "\\\\?\\hid#vid_b3d1&pid_0e01#1&bench#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    device.inputReportLength = device.outputReportLength = 65;
    tap.Opened(device);
    std::string report = std::string("\x02<MX><MType>2</MType><DLen>16</DLen><DMain>1044006381146221</DMain></MX>");
    report.resize(65, '\0');
    std::vector<double> micros;
    // Fewer than the log's queue holds, so that none is dropped.
    for (int i = 0; i < 2000; ++i) {
        const Clock::time_point start = Clock::now();
        tap.Input(reinterpret_cast<const uint8_t*>(report.data()), report.size());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    tap.Closed();
    std::sort(micros.begin(), micros.end());
    std::printf("  LogWire %s, one scan report through the tap: median %6.2f us  p99 %7.2f us\n", name,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
}

// The stack scanning back to back: labels per second handed over, and CPU time per label.
bool StackFigures(virtual_scanner::VirtualScanner& virtualScanner, size_t labels, const char* name) {
    MorvanHardware::BarcodeScanner scanner(platform::hid::VirtualHidApi(), kVendor, kProduct);
    bench::LabelCounter counter;
    if (!scanner.Open() || !scanner.Enable(&bench::LabelCounter::Callback, &counter)) {
        std::fprintf(stderr, "cannot open and enable the scanner\n");
        return false;
    }
    const double cpuStart = CpuSeconds();
    const Clock::time_point start = Clock::now();
    size_t sent = 0;
    for (size_t i = 0; i < labels; ++i) {
        if (virtualScanner.Execute("scan 104" + std::to_string(4006381146221ULL + i)) == "ok") ++sent;
    }
    counter.WaitForAll(sent);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("  LogWire %s, stack scanning back to back: %zu of %zu labels in %.2f s (%.0f per second), "
                "CPU %.0f us per label (this process, both ends)\n",
                name, counter.labels.load(), sent, seconds, counter.labels / seconds, cpu * 1e6 / std::max<size_t>(sent, 1));
    scanner.Close();
    return counter.labels == sent;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    size_t labels = 3000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], L"--labels") == 0) labels = static_cast<size_t>(std::max(1, _wtoi(argv[i + 1])));
    auto virtualScanner = bench::StartBenchScanner(kVendor, kProduct);
    if (!virtualScanner) return 1;
    bool complete = true;
    std::printf("the wire log at LogLevel 2, into a file:\n");
    for (const auto& [mode, name] : {std::pair{WireMode::Off, "0"}, std::pair{WireMode::Masked, "1"}}) {
        const std::wstring file = TempFile(L"morvantix-bench-wire.log");
        ::DeleteFileW(file.c_str());
        {
            platform::diag::LogSettings settings{platform::diag::Level::Info, file, mode};
            auto log = platform::diag::AcquireProcessLog([&] { return platform::diag::MakeLogger(settings); });
            TapFigures(mode, name);
            platform::diag::FlushProcessLog(std::chrono::seconds(60));
            const uint64_t droppedBefore = log ? log->counts().dropped : 0;
            complete = StackFigures(*virtualScanner, labels, name) && complete;
            platform::diag::FlushProcessLog(std::chrono::seconds(60));
            std::printf("  LogWire %s, log lines dropped while scanning: %llu\n", name,
                        static_cast<unsigned long long>((log ? log->counts().dropped : 0) - droppedBefore));
        }
        ::DeleteFileW(file.c_str());
    }
    return complete ? 0 : 2;
}
