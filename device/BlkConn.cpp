#include "device/BlkConn.h"

#include <algorithm>

namespace Transmission {

BlkConn::BlkConn(std::unique_ptr<ConnIf> inner, uint64_t writeBlockSize, uint64_t readBlockSize)
    : inner_(std::move(inner)), writeBlockSize_(writeBlockSize), readBlockSize_(readBlockSize) {}

bool BlkConn::Open() {
    Pending().Clear();
    return inner_->Open();
}

bool BlkConn::Close() {
    // Bytes set aside for the reader belong to this session only.
    Pending().Clear();
    return inner_->Close();
}

template <typename Transfer>
uint64_t BlkConn::InBlocks(uint64_t size, uint64_t blockSize, uint32_t timeoutMs, Transfer transfer) {
    if (size == 0) return 0;
    uint64_t total = 0;
    uint64_t remaining = size;
    uint32_t timeout = timeoutMs;
    for (;;) {
        const uint64_t count = transfer(total, std::min(remaining, blockSize), timeout);
        if (count == 0 || count > remaining) break;
        total += count;
        remaining -= count;
        // The next report is taken as soon as it is there: no pause in between.
        if (remaining == 0) break;
        timeout = kNextBlockTimeoutMs;
    }
    return total;
}

uint64_t BlkConn::Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) {
    return InBlocks(
        length, writeBlockSize_, timeoutMs,
        [&](uint64_t offset, uint64_t size, uint32_t timeout) { return inner_->Write(data + offset, size, timeout); });
}

uint64_t BlkConn::Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) {
    return InBlocks(
        capacity, readBlockSize_, timeoutMs,
        [&](uint64_t offset, uint64_t size, uint32_t timeout) { return inner_->Read(buffer + offset, size, timeout); });
}

uint64_t BlkConn::ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) {
    uint64_t total = 0;
    uint32_t timeout = timeoutMs;
    bool wake = wakeForCommand;
    while (total < capacity) {
        const uint64_t size = std::min(capacity - total, readBlockSize_);
        const uint64_t count = inner_->ReaderRead(buffer + total, size, timeout, wake);
        if (count == 0 || count > size) break;
        total += count;
        // A report short of full ends what the scanner sent; after a full one (its payload is
        // one byte short of the block, which counts the report ID) the next is taken only if
        // it is there already. Waiting for one more would hold every scan back, and the reader
        // joins a message cut between reads anyway.
        if (count + 1 < size || IsCommandWaiting()) break;
        timeout = 0;
        wake = false;
    }
    return total;
}

}  // namespace Transmission
