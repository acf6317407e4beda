#include "scan_data/InputDataManager.h"

#include "scan_data/InputDataParser.h"

bool InputDataManager::Add(const char* text) {
    if (text == nullptr) {
        return false;
    }
    // Parsing touches nothing shared, so it stays outside the lock; the queue and the count
    // change together under it.
    auto record = InputDataParser(std::string(text)).Parse();
    if (!record) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(record));
    ++goodScanCount_;
    return true;
}

uint64_t InputDataManager::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::unique_ptr<InputData> InputDataManager::TakeNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) {
        return nullptr;
    }
    auto record = std::move(queue_.front());
    queue_.pop_front();
    return record;
}

void InputDataManager::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
        queue_.pop_front();
    }
}

uint64_t InputDataManager::GetGoodScanCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return goodScanCount_;
}

void InputDataManager::SetGoodScanCount(uint64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    goodScanCount_ = value;
}
