/*
 * Queues finished log lines in memory and has one thread write them to the file in batches. Submit
 * and Write build a line and Enqueue puts it into Shared, whose lock guards the queue and the
 * counters; the writer swaps the queue out and does its file work with the lock released. Flush
 * and the destructor wait on written, which the writer signals after a batch and when it ends.
 * Lines lost to the bound or to missing memory are counted and told later in a notice.
 */
#include "platform/diag/Logger.h"

#include "platform/diag/CodePin.h"
#include "platform/diag/LogLine.h"
#include "platform/diag/Stamp.h"

#include <cstdio>

namespace platform::diag {
namespace {

constexpr char kSelf[] = "log";

std::string DroppedNotice(uint64_t count) {
    char text[96];
    std::snprintf(text, sizeof text, "%llu lines dropped: more came than the file could take",
                  static_cast<unsigned long long>(count));
    return FormatLine(CurrentStamp(), Level::Error, kSelf, text);
}

std::string FailedNotice(uint64_t count, unsigned long error) {
    char text[96];
    std::snprintf(text, sizeof text, "%llu lines could not be written to this file (error %lu)",
                  static_cast<unsigned long long>(count), error);
    return FormatLine(CurrentStamp(), Level::Error, kSelf, text);
}

}  // namespace

Logger::Logger(Level level, std::unique_ptr<LogFile> file, LoggerLimits limits, std::string_view about,
               WireMode wire)
    : level_(level), wire_(wire), shared_(std::make_shared<Shared>(std::move(file), limits)) {
    std::string text = "log started, level " + std::to_string(static_cast<int>(level));
    if (wire != WireMode::Off) {
        text += wire == WireMode::Masked ? ", wire (labels masked)" : ", wire (labels unmasked)";
        if (level < Level::Info) text += " not recorded below level 2";
    }
    if (!about.empty()) text.append(": ").append(about);
    Enqueue(*shared_, FormatLine(CurrentStamp(), Level::Info, kSelf, text));
    // The thread gets its own reference to Shared and not this, so a writer left behind by the
    // destructor still has its state.
    writer_ = std::thread([shared = shared_] { Run(shared); });
}

Logger::~Logger() {
    // Goes to Write and not Submit, whose level check would drop it at Level::Error.
    Write(Level::Info, kSelf, "log closed");
    bool done;
    {
        std::unique_lock<std::mutex> guard(shared_->lock);
        // Set under the lock, so the writer cannot check stop, miss it and then sleep through the
        // notify.
        shared_->stop = true;
        shared_->wake.notify_one();
        done = shared_->written.wait_for(guard, shared_->limits.closeLimit, [&] { return shared_->writerDone; });
    }
    if (done) {
        writer_.join();
        return;
    }
    // The file does not move (a share that stalls): the writer finishes whenever it returns,
    // holding what it uses; the caller goes on.
    KeepCodeLoaded();
    writer_.detach();
    std::fprintf(stderr, "diagnostics log: the file did not take the last lines within %lld ms; they are written "
                 "when it does\n", static_cast<long long>(shared_->limits.closeLimit.count()));
    std::fflush(stderr);
}

void Logger::Submit(Level level, std::string_view subsystem, std::string_view text) noexcept {
    if (level == Level::Off || level > level_) return;
    Write(level, subsystem, text);
}

void Logger::Write(Level level, std::string_view subsystem, std::string_view text) noexcept {
    try {
        Enqueue(*shared_, FormatLine(CurrentStamp(), level, subsystem, text));
    } catch (...) {
        // Enqueue is noexcept, so only building the line can lead here, and the loss is counted as
        // Enqueue would count it.
        std::lock_guard<std::mutex> guard(shared_->lock);
        ++shared_->droppedUnreported;
        ++shared_->counts.dropped;
    }
}

void Logger::Enqueue(Shared& shared, std::string line) noexcept {
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        bool queued = false;
        // With a bound of 1000 and 950 bytes waiting, a line of 50 is taken and one of 51 is
        // dropped.
        if (!shared.writerEnded && shared.queuedBytes + line.size() <= shared.limits.maxQueuedBytes) {
            try {
                // Dropped lines are told where they were lost: before the first line after them.
                if (shared.droppedUnreported > 0) {
                    // The count is cleared only after the push succeeded: if this throws, it
                    // stands and the new line adds to it.
                    shared.queue.push_back(DroppedNotice(shared.droppedUnreported));
                    shared.droppedUnreported = 0;
                    shared.queuedBytes += shared.queue.back().size();
                    ++shared.accepted;
                }
                shared.queue.push_back(std::move(line));
                queued = true;
            } catch (...) {  // no memory: dropped like a line past the bound
            }
        }
        if (!queued) {
            ++shared.droppedUnreported;
            ++shared.counts.dropped;
            return;
        }
        shared.queuedBytes += shared.queue.back().size();
        ++shared.accepted;
    }
    shared.wake.notify_one();
}

bool Logger::Flush(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(shared_->lock);
    // Only lines accepted up to now are waited for; later ones do not raise the target. A refused
    // line counts as processed too, so true does not mean that it reached the file.
    const uint64_t target = shared_->accepted;
    return shared_->written.wait_for(guard, limit, [&] { return shared_->processed >= target; });
}

Logger::Counts Logger::counts() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->counts;
}

void Logger::Run(const std::shared_ptr<Shared>& shared) noexcept {
    try {
        WriteUntilStopped(*shared);
    } catch (const std::exception& e) {
        WriterEnded(*shared, e.what());
    } catch (...) {
        WriterEnded(*shared, "an unknown exception");
    }
    try {
        // Comes before writerDone is set, so the destructor's time limit covers closing the file
        // too.
        shared->file.Close();
    } catch (...) {  // nothing is written any more either way
    }
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->writerDone = true;
    }
    shared->written.notify_all();
}

void Logger::WriterEnded(Shared& shared, const char* why) noexcept {
    // The log itself failed: standard error is the one place left to tell it.
    std::fprintf(stderr, "diagnostics log: the writer stopped on %s; no more lines are written\n", why);
    std::fflush(stderr);
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.writerEnded = true;
        // Counts the batch in hand as well as the queue: with 10 accepted and 7 processed, 3 are
        // dropped. Raising processed then releases a waiting Flush.
        shared.counts.dropped += shared.accepted - shared.processed;
        shared.processed = shared.accepted;
        shared.queue.clear();
        shared.queuedBytes = 0;
    }
    shared.written.notify_all();
}

void Logger::WriteUntilStopped(Shared& shared) {
    uint64_t failedUnreported = 0;  // owned by this thread: lines the file refused, not yet told
    std::vector<std::string> batch;
    for (;;) {
        size_t taken = 0;
        {
            std::unique_lock<std::mutex> guard(shared.lock);
            shared.wake.wait(guard, [&] { return shared.stop || !shared.queue.empty() || shared.droppedUnreported > 0; });
            // stop takes effect only once the queue is empty, so lines queued before closing are
            // still handed to the file.
            if (shared.queue.empty() && shared.droppedUnreported == 0 && shared.stop) return;
            batch.swap(shared.queue);
            shared.queuedBytes = 0;
            // Drops after the last queued line: nothing follows to carry the notice.
            if (shared.droppedUnreported > 0) {
                batch.push_back(DroppedNotice(shared.droppedUnreported));
                shared.droppedUnreported = 0;
                // The notice is part of taken and so of processed; uncounted here, processed would
                // run ahead of accepted and Flush could return early.
                ++shared.accepted;
            }
            taken = batch.size();
        }
        if (failedUnreported > 0) batch.insert(batch.begin(), FailedNotice(failedUnreported, shared.file.LastError()));
        size_t failed = 0;
        try {
            failed = shared.file.Write(batch);
        } catch (...) {
            failed = batch.size();
        }
        // The notice of refused lines leads the batch: where nothing was written its count
        // carries over, otherwise it is told and only the lines refused after it are left.
        failedUnreported = failed == batch.size() ? failedUnreported + taken : failed;
        const size_t written = batch.size() - failed;
        batch.clear();
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.processed += taken;
            shared.counts.written += written;
            // Capped at taken, so that a refused failure notice is not counted as a lost line: 6
            // refused with 5 taken add 5.
            shared.counts.failed += failed < taken ? failed : taken;
        }
        shared.written.notify_all();
    }
}

}  // namespace platform::diag
