// Bytes a command exchange read from the connection that were not its response (a scan that
// arrived in front of it, bytes behind it). They are kept here until the reader thread takes
// them, so that no scan is lost to an exchange. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Transmission {

class PendingInput {
public:
    // More than the reader's whole receive buffer is never kept; what does not fit is dropped
    // and counted, so that the reader reports the gap.
    static constexpr size_t kCapacity = 8192;

    // Appends length bytes; returns how many were kept.
    size_t Put(const uint8_t* data, size_t length);
    // Moves up to capacity of the oldest bytes into buffer; returns how many.
    size_t Take(uint8_t* buffer, size_t capacity);
    // Bytes dropped since the last call, once everything kept in front of them has been taken
    // (the gap lies behind the kept bytes); 0 otherwise.
    size_t TakeLost();
    void Clear();
    size_t Size() const;

private:
    // Normally both sides already hold the connection lock; this lock keeps the buffer sound
    // also when the connection lock could not be created and users go on without it.
    mutable std::mutex lock_;
    std::deque<uint8_t> bytes_;  // guarded by lock_
    size_t lost_ = 0;            // guarded by lock_
};

}  // namespace Transmission
