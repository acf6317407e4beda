// The scanner's side of the claim tests: scanners over in-memory connections answered by a
// scripted peer, that can be unplugged (no scanner found) and plugged in again, and a hot-plug
// monitor the test fires by hand.
#pragma once

#include "device/MorvanDevice.h"
#include "protocol/testing/FakeConnection.h"
#include "service_object/claim/HotPlugMonitor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ClaimTesting {

using Transmission::Testing::FakeConnection;

inline const std::string kScanningOn = "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>";
inline const std::string kScanningOff = "<MX><MType>6</MType><Exec>0</Exec><Param1>0</Param1></MX>";

// A data message whose length field does not match its content: the reader hands in an
// empty text for it.
inline std::string BrokenMessage() {
    return "<MX><MType>2</MType><DLen>3</DLen><DMain>110abcd</DMain></MX>";
}

class ScannerBench {
public:
    ScannerBench();

    // Settings read at each request (set them while no exchange runs).
    Transmission::Testing::ScannerPeer peer;
    std::string model = "MV200";  // device information 0

    std::atomic<bool> plugged{true};
    // The device path its scanners report (empty: none); set before a scanner opens.
    std::string devicePath;

    // Makes a new, unopened scanner: the factory the session is given.
    std::function<std::unique_ptr<MorvanHardware::MorvanDevice>()> Factory();

    // The connection of the latest scanner that was found.
    std::shared_ptr<FakeConnection> Latest() const;
    // Every connection made so far, in order.
    std::vector<std::shared_ptr<FakeConnection>> Connections() const;
    int OpenConnections() const;
    // How often the request was sent, over all connections.
    int Count(const std::string& request) const;
    // How many requests held the fragment.
    int CountContaining(const std::string& fragment) const;
    // Times a scanner tried to find its device, plugged in or not.
    int Attempts() const;
    // The thread that sends this request waits, once it has let go of the connection lock
    // entirely, until the reader has had a turn with the lock: what the reader hands in then
    // comes before whatever that thread does next. Empty: nobody waits.
    void YieldToReaderAfter(const std::string& request);
    // Bytes sent in the same read right behind every answer to scanning-on (a label scanned the
    // moment scanning came on). Empty: none.
    void SendBehindScanningOn(const std::string& bytes);

    // Sends the texts as data messages in one read of the latest connection.
    void Scan(const std::vector<std::string>& texts) const;
    void Send(const std::string& bytes) const;

private:
    friend class BenchScanner;
    friend class KeptConnection;
    std::shared_ptr<FakeConnection> Connect();
    bool YieldsAfter(const std::string& request) const;
    std::string BehindScanningOn() const;

    std::atomic<int> attempts_{0};
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<FakeConnection>> connections_;  // guarded by lock_
    std::string yieldAfter_;                                    // guarded by lock_
    std::string behindScanningOn_;                              // guarded by lock_
};

// Shared between a fake monitor and the test that fires it; outlives the monitor.
class MonitorHub {
public:
    // As the monitor thread would: calls the callback while the monitor runs. devicePath: the
    // device the notice is for (a bench scanner's own path is empty unless the bench sets one).
    void Notify(bool arrived, const std::string& devicePath = {});
    int Started() const;

private:
    friend class FakeMonitor;
    mutable std::mutex lock_;  // held across a callback, so Stop waits for it
    HotPlugMonitor::Callback callback_ = nullptr;
    void* context_ = nullptr;
    bool running_ = false;
    int started_ = 0;
};

class FakeMonitor : public HotPlugMonitor {
public:
    explicit FakeMonitor(std::shared_ptr<MonitorHub> hub) : hub_(std::move(hub)) {}
    ~FakeMonitor() override { Stop(); }
    void SetCallback(Callback callback, void* context) override;
    bool Start() override;
    void Stop() override;

private:
    std::shared_ptr<MonitorHub> hub_;
    Callback callback_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace ClaimTesting
