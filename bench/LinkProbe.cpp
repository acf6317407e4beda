#include "bench/LinkProbe.h"

#include "platform/hid/HidApi.h"
#include "platform/hid/testing/HidHost.h"
#include "protocol/MXMessage.h"
#include "virtual_scanner/ScannerMessages.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
namespace hid = platform::hid;

constexpr uint8_t kReportId = 2;        // the scanner program's default
constexpr size_t kReportLength = 65;    // its default report lengths, ID byte included
constexpr DWORD kReadSliceMs = 60000;   // the waiting read's own limit; it is re-posted at once

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string Request(int32_t type, int32_t exec = -1, const char* param = nullptr) {
    Communication::OPOS::MXMessage message;
    message.AddIntField("MType", type);
    if (exec >= 0) message.AddIntField("Exec", exec);
    if (param) message.AddField("Param1", param);
    return message.ToString();
}

// The host: a thread with a read always posted; what arrives is queued with its arrival time.
// Its reads share one event, as the service object's reader's do, so that the floor carries no
// cost the reader does not have.
class WaitingHost {
public:
    explicit WaitingHost(platform::win::UniqueFileHandle device)
        : device_(std::move(device)), readDone_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~WaitingHost() {
        stop_ = true;
        // The read may be posted again just after a cancel: cancel until the thread has seen stop_.
        while (!finished_) {
            ::CancelIoEx(device_.get(), nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
    }

    struct Arrival {
        Clock::time_point at;
        std::string payload;
    };

    std::optional<Arrival> Next(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [this] { return !queue_.empty() || failed_; })) return std::nullopt;
        if (queue_.empty()) return std::nullopt;
        Arrival arrival = std::move(queue_.front());
        queue_.pop_front();
        return arrival;
    }

    // The reports that make up one message of this length (a message longer than a report's
    // payload comes in several), joined; the arrival time is the last one's.
    std::optional<Arrival> NextMessage(size_t length, std::chrono::milliseconds timeout) {
        Arrival whole;
        while (whole.payload.size() < length) {
            auto piece = Next(timeout);
            if (!piece) return std::nullopt;
            whole.payload += piece->payload;
            whole.at = piece->at;
        }
        return whole;
    }

    bool Write(const std::string& message) {
        return hid::testing::WriteReport(device_.get(), hid::testing::Frame(kReportId, message, kReportLength));
    }

private:
    void Run() {
        while (!stop_) {
            DWORD error = 0;
            auto report = hid::testing::ReadReport(device_.get(), kReportLength, kReadSliceMs, &error, readDone_.get());
            const Clock::time_point at = Clock::now();
            std::lock_guard<std::mutex> lock(mutex_);
            if (report) {
                queue_.push_back(Arrival{at, hid::testing::Payload(*report)});
            } else if (error != ERROR_OPERATION_ABORTED && error != WAIT_TIMEOUT) {
                failed_ = true;  // the device went away
            }
            arrived_.notify_all();
            if (failed_) break;
        }
        finished_ = true;
    }

    platform::win::UniqueFileHandle device_;
    platform::win::UniqueKernelHandle readDone_;  // the read thread's; null: each read makes its own
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;  // guards queue_ and failed_
    std::condition_variable arrived_;
    std::deque<Arrival> queue_;
    bool failed_ = false;
    std::thread thread_;
};

// The answer to a request of this type, from as many reports as it takes.
std::optional<Clock::time_point> NextAnswer(WaitingHost& host, int32_t type) {
    std::string text;
    for (int piece = 0; piece < 8; ++piece) {
        const auto arrival = host.Next(std::chrono::seconds(5));
        if (!arrival) return std::nullopt;
        text += arrival->payload;
        Communication::OPOS::MXMessage message;
        if (message.Parse(text) != 0) {
            if (message.GetIntField("MType") != type || !message.HasField("Err")) return std::nullopt;
            return arrival->at;
        }
    }
    return std::nullopt;
}

}  // namespace

LinkFigures MeasureLink(virtual_scanner::VirtualScannerProcess& scanner, const std::wstring& pathContains,
                        int samples, int labels) {
    LinkFigures figures;
    const hid::HidApi& api = hid::VirtualHidApi();
    const auto paths = hid::testing::HidInterfacePaths(api, pathContains);
    if (paths.empty()) {
        figures.failure = "the scanner's device is not published";
        return figures;
    }
    DWORD error = 0;
    auto device = hid::testing::OpenHidDevice(api, paths.front(), &error);
    if (!device) {
        figures.failure = "cannot open the scanner's device (error " + std::to_string(error) + ")";
        return figures;
    }
    WaitingHost host(std::move(device));
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pause(20, 60);  // long enough for the read to be posted again

    // One data message of the benchmark's own label form, sent as raw report bytes
    // (scanning need not be on for that).
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        char label[16];
        std::snprintf(label, sizeof label, "110L%07d", i);
        const std::string message = virtual_scanner::DataMessage(label);
        const Clock::time_point start = Clock::now();
        if (scanner.Command("raw " + Hex(message)) != "ok") {
            figures.failure = "the scanner did not send a raw report";
            return figures;
        }
        const auto arrival = host.NextMessage(message.size(), std::chrono::seconds(5));
        if (!arrival || arrival->payload != message) {
            figures.failure = "a report did not arrive whole";
            return figures;
        }
        figures.messageMs.push_back(Ms(arrival->at - start));
    }

    // Request and answer: the version request.
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const Clock::time_point start = Clock::now();
        if (!host.Write(Request(0))) {
            figures.failure = "cannot write a request";
            return figures;
        }
        const auto answered = NextAnswer(host, 0);
        if (!answered) {
            figures.failure = "no answer to the version request";
            return figures;
        }
        figures.roundTripMs.push_back(Ms(*answered - start));
    }

    // Flat out: scanning on, labels back to back, scanning off.
    if (!host.Write(Request(6, 0, "1")) || !NextAnswer(host, 6)) {
        figures.failure = "cannot switch scanning on";
        return figures;
    }
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < labels; ++i) {
        char command[32];
        std::snprintf(command, sizeof command, "scan 110F%07d", i);
        if (scanner.Command(command) != "ok") break;
        ++figures.labels;
    }
    figures.sendSeconds = Ms(Clock::now() - start) / 1000.0;
    while (figures.labelsReceived < figures.labels) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "110F%07d", figures.labelsReceived);
        const std::string message = virtual_scanner::DataMessage(expected);
        const auto arrival = host.NextMessage(message.size(), std::chrono::seconds(5));
        if (!arrival || arrival->payload != message) break;
        ++figures.labelsReceived;
    }
    if (!host.Write(Request(6, 0, "0")) || !NextAnswer(host, 6)) figures.failure = "cannot switch scanning off";
    if (figures.labelsReceived != figures.labels) figures.failure = "labels of the flat-out run went missing";
    return figures;
}

}  // namespace bench
