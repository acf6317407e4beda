// The input queue of one claimed device: records in arrival order until a data event takes
// them, and the count of labels accepted. Reached from the reader thread (Add, Count), the
// event thread (TakeNext, Clear) and the application's thread (Count, Clear); every operation
// runs as a whole under mutex_. Portable.
//
// The queue is bounded: while the application holds delivery back (events frozen, or
// DataEventEnabled 0) a scanner may go on sending without end, and the queue lives in the
// application's process. Past kLabelLimit labels or kByteLimit bytes of label data a new label
// is refused as Full; what to tell the application is the caller's business.
#pragma once

#include "scan_data/InputData.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class InputDataManager {
public:
    static constexpr std::size_t kLabelLimit = 1000;
    static constexpr std::size_t kByteLimit = 1024 * 1024;  // label data, codes not counted

    enum class AddResult { Queued, NoCode, Full };

    InputDataManager() = default;
    virtual ~InputDataManager() = default;

    InputDataManager(const InputDataManager&) = delete;
    InputDataManager& operator=(const InputDataManager&) = delete;

    // text: a zero-terminated scanned-data text; bytes after its first zero never reach the
    // record. Queued (and counted as a good scan); NoCode for a null text, a text shorter than
    // a code, or a code not in the symbology code table; Full when the record would take the
    // queue past either limit (nothing queued, nothing counted).
    AddResult Offer(const char* text);
    // True when Offer queued the record.
    bool Add(const char* text);

    uint64_t Count() const;
    // Label data held, in bytes.
    uint64_t Bytes() const;

    // The oldest record, removed from the queue; nullptr when the queue is empty.
    std::unique_ptr<InputData> TakeNext();

    // Deletes every waiting record. The good-scan count is kept.
    void Clear();

    uint64_t GetGoodScanCount() const;
    void SetGoodScanCount(uint64_t value);

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<InputData>> queue_;  // guarded by mutex_
    std::size_t bytes_ = 0;                         // guarded by mutex_; data of the records in queue_
    uint64_t goodScanCount_ = 0;                    // guarded by mutex_
};
