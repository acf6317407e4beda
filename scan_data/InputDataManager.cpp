/*
 * Holds parsed labels between the thread that offers them and the one that takes them. Offer
 * parses the text, checks both limits and appends; TakeNext removes from the front, so labels
 * leave in arrival order. The byte total moves with the queue under one mutex, while the good-scan
 * count only grows with accepted labels or is set outright.
 */
#include "scan_data/InputDataManager.h"

#include "scan_data/InputDataParser.h"

InputDataManager::AddResult InputDataManager::Offer(const char* text) {
    if (text == nullptr) {
        return AddResult::NoCode;
    }
    // Parsing touches nothing shared, so it stays outside the lock; the queue, its size and the
    // count change together under it.
    auto record = InputDataParser(std::string(text)).Parse();
    if (!record) {
        return AddResult::NoCode;
    }
    const std::size_t size = record->GetData().size();
    std::lock_guard<std::mutex> lock(mutex_);
    // Subtracting from the limit avoids overflow in a sum, and cannot wrap because bytes_ never
    // exceeds kByteLimit. With 1048000 bytes held, 576 remain: a 576-byte label is queued, a
    // 577-byte one is Full.
    if (queue_.size() >= kLabelLimit || size > kByteLimit - bytes_) {
        return AddResult::Full;
    }
    queue_.push_back(std::move(record));
    bytes_ += size;
    ++goodScanCount_;
    return AddResult::Queued;
}

bool InputDataManager::Add(const char* text) {
    return Offer(text) == AddResult::Queued;
}

uint64_t InputDataManager::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

uint64_t InputDataManager::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

std::unique_ptr<InputData> InputDataManager::TakeNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) {
        return nullptr;
    }
    // Moving out leaves a null pointer at the front, so the pop must follow under the same lock.
    auto record = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= record->GetData().size();
    return record;
}

void InputDataManager::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
        queue_.pop_front();
    }
    bytes_ = 0;
}

uint64_t InputDataManager::GetGoodScanCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return goodScanCount_;
}

void InputDataManager::SetGoodScanCount(uint64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    goodScanCount_ = value;
}
