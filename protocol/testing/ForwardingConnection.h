// A connection that forwards every call to a FakeConnection the test keeps, so that the fake
// and its log outlive the owner that deletes this one. Tests derive from it to step in
// around a call.
#pragma once

#include <memory>
#include <utility>

#include "protocol/testing/FakeConnection.h"

namespace Transmission::Testing {

class ForwardingConnection : public ConnIf {
public:
    explicit ForwardingConnection(std::shared_ptr<FakeConnection> kept) : kept_(std::move(kept)) {}

    bool Open() override { return kept_->Open(); }
    bool Close() override { return kept_->Close(); }
    bool IsOpen() override { return kept_->IsOpen(); }
    bool Lock() override { return kept_->Lock(); }
    bool Unlock() override { return kept_->Unlock(); }
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override {
        return kept_->Write(data, length, timeoutMs);
    }
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override {
        return kept_->Read(buffer, capacity, timeoutMs);
    }
    uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) override {
        return kept_->ReaderRead(buffer, capacity, timeoutMs, wakeForCommand);
    }
    // Commands announce themselves to this connection; the fake's reads must hear of it.
    void ReaderWakeChanged(bool wake) override { kept_->ReaderWakeChanged(wake); }

protected:
    std::shared_ptr<FakeConnection> kept_;
};

}  // namespace Transmission::Testing
