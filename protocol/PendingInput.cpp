/*
 * Keeps bytes in arrival order up to a fixed capacity. Put appends at the back, Take removes from
 * the front, and what did not fit is only counted, until TakeLost reports it.
 */
#include "protocol/PendingInput.h"

#include <algorithm>

namespace Transmission {

size_t PendingInput::Put(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    // Cannot wrap, since no Put stores more than room. With 8190 bytes held, a Put of 5 keeps 2
    // and adds 3 to lost_.
    const size_t room = kCapacity - bytes_.size();
    const size_t kept = std::min(length, room);
    bytes_.insert(bytes_.end(), data, data + kept);
    lost_ += length - kept;
    return kept;
}

size_t PendingInput::Take(uint8_t* buffer, size_t capacity) {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t count = std::min(capacity, bytes_.size());
    std::copy_n(bytes_.begin(), count, buffer);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

size_t PendingInput::TakeLost() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!bytes_.empty()) return 0;
    const size_t lost = lost_;
    lost_ = 0;
    return lost;
}

void PendingInput::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    bytes_.clear();
    lost_ = 0;
}

size_t PendingInput::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_.size();
}

}  // namespace Transmission
