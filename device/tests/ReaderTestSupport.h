// Collects what the reader hands over, and waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace MorvanHardware::Testing {

// One mutex guards the batches, so the thread that delivers and the test that waits can share a
// sink.
class BatchSink {
public:
    static void Callback(const std::vector<std::string>& texts, void* context) {
        // The cast is unchecked: context must point to a BatchSink that is still alive whenever a
        // callback arrives.
        static_cast<BatchSink*>(context)->Add(texts);
    }

    void Add(const std::vector<std::string>& texts) {
        std::lock_guard<std::mutex> guard(lock_);
        batches_.push_back(texts);
        changed_.notify_all();
    }

    // Waits until at least count texts in all have arrived.
    bool WaitForTexts(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        std::unique_lock<std::mutex> guard(lock_);
        // The wait gives up the lock while it sleeps, which lets Add in. The count is tested
        // before sleeping too, so texts that came earlier satisfy it at once; at the limit the
        // result is that of a last test.
        return changed_.wait_for(guard, limit, [&] { return CountLocked() >= count; });
    }

    std::vector<std::vector<std::string>> Batches() const {
        std::lock_guard<std::mutex> guard(lock_);
        return batches_;
    }

    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> all;
        for (const auto& batch : batches_) all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

private:
    // Takes no lock, because the wait runs it with lock_ already held and std::mutex cannot be
    // locked twice by one thread.
    size_t CountLocked() const {
        size_t count = 0;
        for (const auto& batch : batches_) count += batch.size();
        return count;
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::string>> batches_;  // guarded by lock_
};

}  // namespace MorvanHardware::Testing
