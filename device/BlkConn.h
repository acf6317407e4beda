// Wraps a report connection and carries transfers longer than one report in blocks: a write
// goes out as consecutive reports, a read joins the reports that arrive back to back.
// Portable: it sees its inner connection only through ConnIf.
#pragma once

#include <cstdint>
#include <memory>

#include "protocol/ConnIf.h"

namespace Transmission {

class BlkConn : public ConnIf {
public:
    // After the first block, later ones wait only this long for the next report.
    static constexpr uint32_t kNextBlockTimeoutMs = 10;

    // Owns inner.
    BlkConn(std::unique_ptr<ConnIf> inner, uint64_t writeBlockSize, uint64_t readBlockSize);
    ~BlkConn() override = default;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override { return inner_->IsOpen(); }
    bool Lock() override { return inner_->Lock(); }
    bool Unlock() override { return inner_->Unlock(); }
    bool LockForReading() override { return inner_->LockForReading(); }
    // Both return the message bytes carried (the inner connection counts payload, not
    // report framing), at most length / capacity.
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override;
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override;
    // As Read, but it joins a further report only after a full one, and only if it is there
    // already; none once a command waits.
    uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) override;
    void ReaderWakeChanged(bool wake) override { inner_->ReaderWakeChanged(wake); }

    ConnIf& GetInner() noexcept { return *inner_; }

private:
    // Transfers block after block while each moves something and more remains; a block after
    // the first waits kNextBlockTimeoutMs.
    template <typename Transfer>
    uint64_t InBlocks(uint64_t size, uint64_t blockSize, uint32_t timeoutMs, Transfer transfer);

    std::unique_ptr<ConnIf> inner_;
    const uint64_t writeBlockSize_;
    const uint64_t readBlockSize_;
};

}  // namespace Transmission
