// The connection to one scanner as the device protocol, the command channel and the reader
// thread see it. The Windows HID connections implement it; tests implement it in memory.
// Portable.
#pragma once

#include <cstdint>

#include "protocol/PendingInput.h"

namespace Transmission {

class ConnIf {
public:
    virtual ~ConnIf() = default;

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;

    // The lock shared by every user of every scanner connection. Recursive: the owner may take
    // it again and must release it as often. Returns the wait result, which callers ignore.
    virtual uint32_t Lock() = 0;
    virtual bool Unlock() = 0;

    // Byte counts of the message text; the time-outs are milliseconds.
    virtual uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) = 0;
    virtual uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) = 0;

    // Input that a command exchange read but that was not its response; the reader thread
    // drains it before each read of the device. Used only under Lock().
    PendingInput& Pending() noexcept { return pending_; }

private:
    PendingInput pending_;
};

// Holds the connection's lock for one scope, so that every way out (also an exception)
// releases it.
class ConnLockGuard {
public:
    explicit ConnLockGuard(ConnIf& connection) : connection_(connection) { connection_.Lock(); }
    ~ConnLockGuard() { connection_.Unlock(); }
    ConnLockGuard(const ConnLockGuard&) = delete;
    ConnLockGuard& operator=(const ConnLockGuard&) = delete;

private:
    ConnIf& connection_;
};

}  // namespace Transmission
