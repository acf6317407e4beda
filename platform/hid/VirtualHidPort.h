// The device end of one virtual HID device: publishes it in the virtual device directory
// (VirtualHidDirectory.h), serves its pipe to one host at a time, and plugs and unplugs it.
//
// Reports travel as pipe messages of the declared length: byte 0 the report ID, then the
// payload, zero-filled. Input reports go out only while a host has the device open; with
// nobody listening they are dropped, as a HID device's are. Output reports from the host are
// handed to the handler whole, report ID included, on the port's own I/O thread.
#pragma once

#include "platform/hid/HidSettings.h"
#include "platform/hid/VirtualDevicePath.h"
#include "platform/hid/VirtualHidDirectory.h"
#include "platform/win/UniqueHandle.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::hid {

struct VirtualDeviceDescription {
    uint16_t vendorId = kDefaultVendorId;  // the IDs written into the interface path
    uint16_t productId = kDefaultProductId;
    // What HidD_GetAttributes reports; the path's IDs unless set.
    std::optional<uint16_t> attributesVendorId;
    std::optional<uint16_t> attributesProductId;
    uint16_t versionNumber = 0x0100;
    std::wstring serialNumber;  // HID's serial-number string; empty: the device has none
    std::wstring instance;  // the instance part of the path; empty: one is made up
    PathCase pathCase = PathCase::Lower;
    VirtualDeviceCaps caps;
};

class VirtualHidPort {
public:
    using OutputReportHandler = std::function<void(const std::vector<uint8_t>& report)>;
    enum class SendResult { Sent, Unplugged, NotOpen, Failed };

    // Publishes the device, plugged in (registered windows hear of its arrival).
    // nullptr, and *why, when the description is unusable or publication fails.
    static std::unique_ptr<VirtualHidPort> Publish(const VirtualDeviceDescription& description,
                                                   OutputReportHandler onOutputReport, std::wstring* why);
    // Unplugs (with a removal notice) and withdraws the device.
    ~VirtualHidPort();

    VirtualHidPort(const VirtualHidPort&) = delete;
    VirtualHidPort& operator=(const VirtualHidPort&) = delete;

    // Plug closes nothing and unplug is idempotent. Unplugging ends the host's open handle:
    // its pending and later I/O fail. Plugging in opens a fresh pipe at the same path.
    bool Plug(std::wstring* why = nullptr);
    void Unplug();
    bool IsPlugged() const;
    bool HasHost() const;  // a host has the device open
    // Waits until HasHost() == present, at most timeout; returns HasHost() == present.
    bool WaitForHost(bool present, std::chrono::milliseconds timeout) const;

    // One input report carrying payload (at most inputReportLength - 1 bytes; longer is Failed).
    // Waits up to timeoutMs for the host's side of the pipe to take it.
    SendResult SendInputReport(const uint8_t* payload, size_t length, DWORD timeoutMs = 2000);

    const std::wstring& InterfacePath() const { return record_.interfacePath; }
    const std::wstring& InstanceId() const { return record_.instanceId; }
    const VirtualDeviceCaps& Caps() const { return record_.caps; }

private:
    VirtualHidPort(VirtualDeviceRecord record, OutputReportHandler onOutputReport);
    void ServePipe(HANDLE pipe, HANDLE stop);
    bool SetHost(bool connected);

    VirtualDeviceRecord record_;  // fixed after Publish but for pipeName and present
    const OutputReportHandler onOutputReport_;
    platform::win::UniqueKernelHandle alive_;  // keeps the directory record alive

    // Plug and Unplug are serialised by plugMutex_ (taken first), so that their directory
    // updates and notices come out in order.
    std::mutex plugMutex_;
    uint32_t plugCount_ = 0;  // guarded by plugMutex_
    std::thread ioThread_;   // serves the pipe while plugged; started and joined under plugMutex_
    platform::win::UniqueKernelHandle stop_;  // tells ioThread_ to end; guarded by plugMutex_

    // The pipe and the host flag: read by senders, changed by Plug/Unplug and the I/O thread.
    // Senders hold it for the whole write, so the pipe is never closed under a write.
    mutable std::mutex pipeMutex_;
    mutable std::condition_variable hostChanged_;  // with pipeMutex_: pipe_ or hostConnected_ changed
    platform::win::UniqueFileHandle pipe_;
    bool hostConnected_ = false;
};

}  // namespace platform::hid
