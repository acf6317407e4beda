// One log: a level filter, a queue and a writer thread that appends the queued lines to a
// RotatingLog. Submitting formats the line on the caller's thread and holds the queue's lock
// only to move it in, so a reader or event thread never waits for the disk. The queue is
// bounded: past maxQueuedBytes lines are dropped and counted, and the count is written as soon
// as there is room, as is the count of lines the file refused.
#pragma once

#include "platform/diag/Log.h"
#include "platform/diag/LogFile.h"
#include "platform/diag/RotatingLog.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::diag {

struct LoggerLimits {
    uint64_t maxFileBytes = kDefaultMaxFileBytes;
    size_t maxQueuedBytes = 1024 * 1024;
};

class Logger {
public:
    // Writes a first line naming the level, the wire mode and what about tells (who logs); level
    // must not be Off.
    Logger(Level level, std::unique_ptr<LogFile> file, LoggerLimits limits = {}, std::string_view about = {},
           WireMode wire = WireMode::Off);
    // Writes what is queued and a last line, then closes the file.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    Level level() const noexcept { return level_; }
    WireMode wire() const noexcept { return wire_; }
    void Submit(Level level, std::string_view subsystem, std::string_view text) noexcept;
    // Waits until every line submitted before the call has been written (or refused by the
    // file); false when that took longer than limit.
    bool Flush(std::chrono::milliseconds limit);

    struct Counts {
        uint64_t written = 0;  // lines in the file, notices included
        uint64_t dropped = 0;  // the queue was full
        uint64_t failed = 0;   // the file refused them
    };
    Counts counts() const;

private:
    // Whatever the level: the log's own first and last lines go in at every level.
    void Write(Level level, std::string_view subsystem, std::string_view text) noexcept;
    void Enqueue(std::string line) noexcept;
    // The writer thread's body: nothing leaves it; an exception ends the writing (told on
    // standard error) and later lines are dropped and counted.
    void Run() noexcept;
    void WriteUntilStopped();
    void WriterEnded(const char* why) noexcept;

    const Level level_;
    const WireMode wire_;
    const LoggerLimits limits_;
    RotatingLog file_;  // owned by the writer thread (and the constructor before it starts)

    mutable std::mutex lock_;  // guards everything below
    std::condition_variable wake_;     // the writer: lines queued, or stop
    std::condition_variable written_;  // flushers: a batch is done
    std::vector<std::string> queue_;
    size_t queuedBytes_ = 0;
    uint64_t accepted_ = 0;   // lines ever queued
    uint64_t processed_ = 0;  // of those, lines written or refused
    uint64_t droppedUnreported_ = 0;  // lines dropped since the last notice of it
    Counts counts_;
    bool stop_ = false;
    bool writerEnded_ = false;  // the writer thread failed and is gone

    std::thread writer_;  // started last, joined by the destructor
};

}  // namespace platform::diag
