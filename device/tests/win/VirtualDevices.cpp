/*
 * Builds virtual HID ports from a DeviceSpec, polls for conditions with a time limit, and sends
 * text to a port as input reports.
 */
#include <gtest/gtest.h>

#include "device/tests/win/VirtualDevices.h"

#include <thread>

namespace DeviceTesting {

std::unique_ptr<platform::hid::VirtualHidPort> Publish(const DeviceSpec& spec,
                                                       platform::hid::VirtualHidPort::OutputReportHandler handler) {
    platform::hid::VirtualDeviceDescription description;
    description.vendorId = spec.vendorId;
    description.productId = spec.productId;
    description.instance = spec.instance;
    description.caps = spec.caps;
    description.pathCase = spec.pathCase;
    description.serialNumber = spec.serialNumber;
    // Any negative value leaves the description's default in place; a value above 65535 would lose
    // its high bits in the cast.
    if (spec.attributesProductId >= 0) description.attributesProductId = static_cast<uint16_t>(spec.attributesProductId);
    std::wstring why;
    auto port = platform::hid::VirtualHidPort::Publish(description, std::move(handler), &why);
    // A failed publish marks the test as failed but does not end it, so the caller still receives
    // the empty pointer.
    EXPECT_TRUE(port) << std::string(why.begin(), why.end());
    return port;
}

bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The predicate is tested before the clock, so even a zero limit gives it one try.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SendText(platform::hid::VirtualHidPort& port, const std::string& text) {
    // The length comes from size(), so embedded null characters are passed on and no terminator is
    // added.
    return port.SendInputReport(reinterpret_cast<const uint8_t*>(text.data()), text.size()) ==
           platform::hid::VirtualHidPort::SendResult::Sent;
}

}  // namespace DeviceTesting
