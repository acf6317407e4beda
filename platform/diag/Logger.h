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
    // How long the destructor waits for the writer to finish. A file on a share that stalls
    // must not hang the application's last Release: past this the writer is left to finish on
    // its own (it owns what it still uses), and the code it runs stays loaded.
    std::chrono::milliseconds closeLimit{2000};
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
    // What the writer thread uses: shared, so that a writer stuck in the file outlives the
    // Logger it was left behind by.
    struct Shared {
        Shared(std::unique_ptr<LogFile> file, LoggerLimits limits) : limits(limits), file(std::move(file), limits.maxFileBytes) {}

        const LoggerLimits limits;
        RotatingLog file;  // owned by the writer thread (and the constructor before it starts)

        mutable std::mutex lock;  // guards everything below
        std::condition_variable wake;     // the writer: lines queued, or stop
        std::condition_variable written;  // flushers and the destructor: a batch is done, or the writer ended
        std::vector<std::string> queue;
        size_t queuedBytes = 0;
        uint64_t accepted = 0;   // lines ever queued
        uint64_t processed = 0;  // of those, lines written or refused
        uint64_t droppedUnreported = 0;  // lines dropped since the last notice of it
        Counts counts;
        bool stop = false;
        bool writerEnded = false;  // the writer thread failed and is gone
        bool writerDone = false;   // the writer thread has closed the file and is leaving
    };

    // Whatever the level: the log's own first and last lines go in at every level.
    void Write(Level level, std::string_view subsystem, std::string_view text) noexcept;
    static void Enqueue(Shared& shared, std::string line) noexcept;
    // The writer thread's body: nothing leaves it; an exception ends the writing (told on
    // standard error) and later lines are dropped and counted.
    static void Run(const std::shared_ptr<Shared>& shared) noexcept;
    static void WriteUntilStopped(Shared& shared);
    static void WriterEnded(Shared& shared, const char* why) noexcept;

    const Level level_;
    const WireMode wire_;
    const std::shared_ptr<Shared> shared_;
    std::thread writer_;  // started last, joined (or, when it takes too long, let go) by the destructor
};

}  // namespace platform::diag
