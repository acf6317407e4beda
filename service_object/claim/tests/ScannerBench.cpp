/*
 * Makes scanners whose device is an in-memory connection, and a hot-plug monitor that fires on
 * demand. A scanner opened through the factory asks the bench for a connection, and gets one only
 * while the bench is plugged. The bench keeps that connection beside a forwarding wrapper, so
 * requests can still be counted after the scanner is gone. Requests pass through the wrapper to a
 * responder that builds the answers. Notices take a separate path: a started monitor places its
 * callback in the shared hub, which calls it on the notifying thread.
 */
#include "service_object/claim/tests/ScannerBench.h"

#include "protocol/MXMessage.h"
#include "protocol/testing/ForwardingConnection.h"

#include <thread>

namespace ClaimTesting {

using Transmission::Testing::DataMessage;
using Transmission::Testing::ScannerPeer;

namespace {

// The connection whose next full release the calling thread must follow with a wait for
// the reader's turn (it sent the request the bench yields after).
thread_local FakeConnection* yieldArmed = nullptr;

}  // namespace

// Forwards to a connection the bench keeps, so that its log outlives the scanner.
class KeptConnection : public Transmission::Testing::ForwardingConnection {
public:
    KeptConnection(ScannerBench& bench, std::shared_ptr<FakeConnection> kept)
        : ForwardingConnection(std::move(kept)), bench_(bench) {}
    // The release count is read before letting go, so this thread's own release is the one that
    // brings it to before + 1, and the wait looks for a turn beyond that. With nested locking the
    // inner unlocks leave the lock held and do not wait. Disarming first limits the wait to one
    // release per matching request.
    bool Unlock() override {
        const uint64_t before = kept_->Releases();
        const bool unlocked = kept_->Unlock();
        if (yieldArmed == kept_.get() && !kept_->HeldByThisThread()) {
            yieldArmed = nullptr;
            kept_->WaitForTurnOfAnotherThread(before + 1);
        }
        return unlocked;
    }
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override {
        // Armed before the bytes go out, and per thread, so another thread's unlock never waits on
        // account of this request.
        if (bench_.YieldsAfter(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)))) {
            yieldArmed = kept_.get();
        }
        return kept_->Write(data, length, timeoutMs);
    }

private:
    ScannerBench& bench_;
};

class BenchScanner : public MorvanHardware::MorvanDevice {
public:
    explicit BenchScanner(ScannerBench& bench) : bench_(bench) {}
    // Closes while this class's overrides still exist; in the base destructor virtual calls would
    // no longer reach them.
    ~BenchScanner() override { Close(); }

    std::string DevicePath() const override { return bench_.devicePath; }

protected:
    std::unique_ptr<Transmission::ConnIf> CreateConnection() override {
        // Counted before the plugged check, so a failed try raises Attempts() but adds no
        // connection.
        ++bench_.attempts_;
        if (!bench_.plugged) return nullptr;
        return std::make_unique<KeptConnection>(bench_, bench_.Connect());
    }
    std::unique_ptr<Communication::OPOS::OPOSControl> CreateControl(Transmission::ConnIf& connection) override {
        return Communication::OPOS::CreateMXControl(connection);
    }

private:
    ScannerBench& bench_;
};

ScannerBench::ScannerBench() = default;

void ScannerBench::YieldToReaderAfter(const std::string& request) {
    std::lock_guard<std::mutex> guard(lock_);
    yieldAfter_ = request;
}

bool ScannerBench::YieldsAfter(const std::string& request) const {
    std::lock_guard<std::mutex> guard(lock_);
    return !yieldAfter_.empty() && request == yieldAfter_;
}

std::function<std::unique_ptr<MorvanHardware::MorvanDevice>()> ScannerBench::Factory() {
    // The factory and its scanners refer to this bench, which must outlive them.
    return [this] { return std::make_unique<BenchScanner>(*this); };
}

std::shared_ptr<FakeConnection> ScannerBench::Connect() {
    auto connection = std::make_shared<FakeConnection>();
    // The peer answers as the scanner does, the model name is the bench's, and a label sent
    // with the scanning-on answer comes right behind it.
    connection->SetResponder([this](const std::string& request) {
        Communication::OPOS::MXMessage in;
        // Only a healthy peer's answer is replaced: a mute peer or one with an error set answers
        // this request itself. With model "MV200" the PropSet field is "01MV200".
        if (!peer.mute && peer.err == 0 && in.Parse(request) != 0 && in.GetIntField("MType") == 3 &&
            in.GetField("PropId") == "01") {
            Communication::OPOS::MXMessage out;
            out.AddIntField("MType", 3);
            out.AddIntField("Err", 0);
            out.AddField("PropSet", "01" + model);
            return std::vector<FakeConnection::Reply>{{out.ToString()}};
        }
        std::vector<FakeConnection::Reply> answer = peer.Answer(request);
        const std::string extra = BehindScanningOn();
        // Appended to the last reply's own bytes rather than sent as another reply, so both arrive
        // together. A peer that gives no answer sends no label either.
        if (request == kScanningOn && !answer.empty() && !extra.empty()) answer.back().bytes += extra;
        return answer;
    });
    std::lock_guard<std::mutex> guard(lock_);
    connections_.push_back(connection);
    return connection;
}

void ScannerBench::SendBehindScanningOn(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    behindScanningOn_ = bytes;
}

std::string ScannerBench::BehindScanningOn() const {
    std::lock_guard<std::mutex> guard(lock_);
    return behindScanningOn_;
}

int ScannerBench::Attempts() const { return attempts_; }

std::shared_ptr<FakeConnection> ScannerBench::Latest() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_.empty() ? nullptr : connections_.back();
}

std::vector<std::shared_ptr<FakeConnection>> ScannerBench::Connections() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
}

int ScannerBench::OpenConnections() const {
    int open = 0;
    // Connections() returns a copy, so lock_ is free again before any connection is called.
    for (const auto& connection : Connections()) open += connection->IsOpen() ? 1 : 0;
    return open;
}

int ScannerBench::Count(const std::string& request) const {
    int count = 0;
    for (const auto& connection : Connections()) {
        for (const auto& sent : connection->Requests()) count += sent == request ? 1 : 0;
    }
    return count;
}

int ScannerBench::CountContaining(const std::string& fragment) const {
    int count = 0;
    for (const auto& connection : Connections()) {
        for (const auto& sent : connection->Requests()) count += sent.find(fragment) != std::string::npos ? 1 : 0;
    }
    return count;
}

void ScannerBench::Scan(const std::vector<std::string>& texts) const {
    std::string bytes;
    for (const auto& text : texts) bytes += DataMessage(text);
    Send(bytes);
}

void ScannerBench::Send(const std::string& bytes) const {
    // Needs a scanner to have been found before: until then Latest() is null.
    Latest()->Deliver(bytes);
}

void MonitorHub::Notify(bool arrived, const std::string& devicePath) {
    std::lock_guard<std::mutex> guard(lock_);
    // The callback runs under lock_, which is not recursive, so it must not call back into the hub
    // or stop the monitor. A notice sent while no monitor runs is dropped, not queued.
    if (running_ && callback_ != nullptr) callback_(arrived ? 1 : 0, devicePath, context_);
}

int MonitorHub::Started() const {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
}

void FakeMonitor::SetCallback(Callback callback, void* context) {
    // Takes effect at the next Start, which copies it to the hub.
    callback_ = callback;
    context_ = context;
}

bool FakeMonitor::Start() {
    std::lock_guard<std::mutex> guard(hub_->lock_);
    hub_->callback_ = callback_;
    hub_->context_ = context_;
    hub_->running_ = true;
    ++hub_->started_;
    return true;
}

void FakeMonitor::Stop() {
    // Waits for a callback in progress; once this returns, the hub no longer holds the context.
    // Stopping twice is harmless, as the destructor stops again.
    std::lock_guard<std::mutex> guard(hub_->lock_);
    hub_->running_ = false;
    hub_->callback_ = nullptr;
    hub_->context_ = nullptr;
}

}  // namespace ClaimTesting
