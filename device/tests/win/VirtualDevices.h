// Virtual HID devices for the device tests, published in this process through the virtual
// table. Each test program uses vendor IDs of its own, so that programs running side by side
// never see each other's devices.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/HidApi.h"
#include "platform/hid/VirtualHidPort.h"

namespace DeviceTesting {

// Output reports that reach a virtual device, whole (report ID included).
class OutputReports {
public:
    platform::hid::VirtualHidPort::OutputReportHandler Handler() {
        return [this](const std::vector<uint8_t>& report) {
            std::lock_guard<std::mutex> guard(lock_);
            reports_.push_back(report);
            arrived_.notify_all();
        };
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, limit, [&] { return reports_.size() >= count; });
    }
    std::vector<std::vector<uint8_t>> All() {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::vector<uint8_t>> reports_;  // guarded by lock_
};

struct DeviceSpec {
    uint16_t vendorId;
    uint16_t productId;
    std::wstring instance;
    platform::hid::VirtualDeviceCaps caps{};
    platform::hid::PathCase pathCase = platform::hid::PathCase::Lower;
    int attributesProductId = -1;  // when not -1, HidD_GetAttributes reports this instead
    std::wstring serialNumber;     // HID's serial-number string; empty: none
};

std::unique_ptr<platform::hid::VirtualHidPort> Publish(const DeviceSpec& spec,
                                                       platform::hid::VirtualHidPort::OutputReportHandler handler = {});

// Waits until the predicate holds (polled every 5 ms) or the limit passes.
bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// Sends one input report whose payload is text.
bool SendText(platform::hid::VirtualHidPort& port, const std::string& text);

// The table the tests reach their devices through.
inline const platform::hid::HidApi& Hid() { return platform::hid::VirtualHidApi(); }

}  // namespace DeviceTesting
