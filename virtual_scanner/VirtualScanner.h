// A virtual barcode scanner on a virtual HID port: what MorvantixVirtualScanner.exe runs, and
// what a test links to publish a scripted scanner in its own process.
//
// It answers the host's requests as the scanner does (ScannerModel.h), sends scans as data
// messages, and misbehaves on command (ScannerCommand.h). Everything it sends, answers
// included, goes out whole and in order: a message is never interleaved with another. A
// response is due when its request arrived plus the set delay; a command's message is due at
// once, so a scan can overtake a delayed answer, as it can on the real link.
#pragma once

#include "platform/hid/VirtualHidPort.h"
#include "virtual_scanner/ScannerMessages.h"
#include "virtual_scanner/ScannerModel.h"
#include "virtual_scanner/ScannerOptions.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace virtual_scanner {

struct VirtualScannerSetup {
    platform::hid::VirtualDeviceDescription device;
    DeviceInformation information;
};

VirtualScannerSetup SetupFromOptions(const ScannerOptions& options);

class VirtualScanner {
public:
    // Publishes the device, plugged in and ready to be opened. nullptr and *why on failure.
    static std::unique_ptr<VirtualScanner> Start(const VirtualScannerSetup& setup, std::string* why);
    // Stops sending, then unplugs (with a removal notice) and withdraws the device.
    ~VirtualScanner();

    VirtualScanner(const VirtualScanner&) = delete;
    VirtualScanner& operator=(const VirtualScanner&) = delete;

    // How long a command waits for its message to go out. A message split over many reports far
    // apart can take hours (split 1000 60000); past this bound its command is answered with an
    // error and the rest of the message is withdrawn, so that nobody who sent the command (the
    // console, the command pipe's thread) waits longer.
    static constexpr std::chrono::milliseconds kCommandBound{5000};

    // Carries out one command line and returns its one-line answer: "ok", "ok VALUE" or
    // "error: <why>". A command that sends returns once its last report has gone out (or failed),
    // within kCommandBound. "quit" answers "ok" and does nothing more: the owner then destroys
    // the scanner. Safe to call from any thread.
    std::string Execute(const std::string& line);

    // Ends every command's wait at once and refuses further commands ("error: the scanner is
    // stopping"): what the owner calls before it ends, so that no caller of Execute holds it up.
    // Safe from any thread; the device stays published until the scanner is destroyed.
    void Stop();

    const std::wstring& InterfacePath() const { return port_->InterfacePath(); }
    const std::wstring& InstanceId() const { return port_->InstanceId(); }

private:
    using Clock = std::chrono::steady_clock;
    // A command waiting for its message.
    struct CommandWait {
        std::promise<std::string> result;  // set by the sender, under mutex_
        bool withdrawn = false;            // the command gave up waiting; guarded by mutex_
    };
    struct Outgoing {
        std::string bytes;
        Clock::time_point due;
        uint64_t order = 0;
        unsigned parts = 1;
        unsigned gapMs = 0;
        std::shared_ptr<CommandWait> done;  // a command waits on it; answers have none
    };

    VirtualScanner(const DeviceInformation& information, const platform::hid::VirtualDeviceCaps& caps);
    void OnOutputReport(const std::vector<uint8_t>& report);
    void Enqueue(std::string bytes, Clock::time_point due, std::shared_ptr<CommandWait> done);
    std::string SendFromCommand(std::string bytes, std::unique_lock<std::mutex>& lock);
    void SenderLoop();
    std::string Transmit(const Outgoing& item);
    void DropQueued(const std::string& reason);
    std::string Unplug();
    std::string Plug();

    const platform::hid::VirtualDeviceCaps caps_;  // as declared; read by every thread, never changed

    // Guards everything below it up to port_: the model, the assembler, the queue and the
    // settings. Never held while a report is written or while the port plugs or unplugs.
    std::mutex mutex_;
    std::condition_variable wake_;  // the queue or stopping_ changed
    ScannerModel model_;
    RequestAssembler assembler_;
    std::vector<Outgoing> queue_;
    uint64_t nextOrder_ = 0;
    unsigned splitParts_ = 1;
    unsigned splitGapMs_ = 0;
    unsigned delayMs_ = 0;
    bool stopping_ = false;

    std::thread sender_;  // sends the queue in due order; joined by the destructor
    // Declared last, so that it is torn down first: its I/O thread calls OnOutputReport.
    std::unique_ptr<platform::hid::VirtualHidPort> port_;
};

}  // namespace virtual_scanner
