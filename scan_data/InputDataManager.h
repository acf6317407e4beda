// The input queue of one claimed device: records in arrival order until a data event takes
// them, and the count of labels accepted. Reached from the reader thread (Add, Count), the
// event thread (TakeNext, Clear) and the application's thread (Count, Clear); every operation
// runs as a whole under mutex_. Portable.
#pragma once

#include "scan_data/InputData.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class InputDataManager {
public:
    InputDataManager() = default;
    virtual ~InputDataManager() = default;

    InputDataManager(const InputDataManager&) = delete;
    InputDataManager& operator=(const InputDataManager&) = delete;

    // text: a zero-terminated scanned-data text; bytes after its first zero never reach the
    // record. True if a record was queued (and counted as a good scan); false for a null
    // text, a text shorter than a code, or a code not in the symbology code table.
    bool Add(const char* text);

    uint64_t Count() const;

    // The oldest record, removed from the queue; nullptr when the queue is empty.
    std::unique_ptr<InputData> TakeNext();

    // Deletes every waiting record. The good-scan count is kept.
    void Clear();

    uint64_t GetGoodScanCount() const;
    void SetGoodScanCount(uint64_t value);

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<InputData>> queue_;  // guarded by mutex_
    uint64_t goodScanCount_ = 0;                    // guarded by mutex_
};
