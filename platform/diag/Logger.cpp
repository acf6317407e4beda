#include "platform/diag/Logger.h"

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
    : level_(level), wire_(wire), limits_(limits), file_(std::move(file), limits.maxFileBytes) {
    std::string text = "log started, level " + std::to_string(static_cast<int>(level));
    if (wire != WireMode::Off) {
        text += wire == WireMode::Masked ? ", wire (labels masked)" : ", wire (labels unmasked)";
        if (level < Level::Info) text += " not recorded below level 2";
    }
    if (!about.empty()) text.append(": ").append(about);
    Enqueue(FormatLine(CurrentStamp(), Level::Info, kSelf, text));
    writer_ = std::thread([this] { Run(); });
}

Logger::~Logger() {
    Write(Level::Info, kSelf, "log closed");
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
    file_.Close();
}

void Logger::Submit(Level level, std::string_view subsystem, std::string_view text) noexcept {
    if (level == Level::Off || level > level_) return;
    Write(level, subsystem, text);
}

void Logger::Write(Level level, std::string_view subsystem, std::string_view text) noexcept {
    try {
        Enqueue(FormatLine(CurrentStamp(), level, subsystem, text));
    } catch (...) {
        std::lock_guard<std::mutex> guard(lock_);
        ++droppedUnreported_;
        ++counts_.dropped;
    }
}

void Logger::Enqueue(std::string line) noexcept {
    {
        std::lock_guard<std::mutex> guard(lock_);
        bool queued = false;
        if (!writerEnded_ && queuedBytes_ + line.size() <= limits_.maxQueuedBytes) {
            try {
                // Dropped lines are told where they were lost: before the first line after them.
                if (droppedUnreported_ > 0) {
                    queue_.push_back(DroppedNotice(droppedUnreported_));
                    droppedUnreported_ = 0;
                    queuedBytes_ += queue_.back().size();
                    ++accepted_;
                }
                queue_.push_back(std::move(line));
                queued = true;
            } catch (...) {  // no memory: dropped like a line past the bound
            }
        }
        if (!queued) {
            ++droppedUnreported_;
            ++counts_.dropped;
            return;
        }
        queuedBytes_ += queue_.back().size();
        ++accepted_;
    }
    wake_.notify_one();
}

bool Logger::Flush(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    const uint64_t target = accepted_;
    return written_.wait_for(guard, limit, [&] { return processed_ >= target; });
}

Logger::Counts Logger::counts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return counts_;
}

void Logger::Run() noexcept {
    try {
        WriteUntilStopped();
    } catch (const std::exception& e) {
        WriterEnded(e.what());
    } catch (...) {
        WriterEnded("an unknown exception");
    }
}

void Logger::WriterEnded(const char* why) noexcept {
    // The log itself failed: standard error is the one place left to tell it.
    std::fprintf(stderr, "diagnostics log: the writer stopped on %s; no more lines are written\n", why);
    std::fflush(stderr);
    {
        std::lock_guard<std::mutex> guard(lock_);
        writerEnded_ = true;
        counts_.dropped += accepted_ - processed_;
        processed_ = accepted_;
        queue_.clear();
        queuedBytes_ = 0;
    }
    written_.notify_all();
}

void Logger::WriteUntilStopped() {
    uint64_t failedUnreported = 0;  // owned by this thread: lines the file refused, not yet told
    std::vector<std::string> batch;
    for (;;) {
        size_t taken = 0;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [&] { return stop_ || !queue_.empty() || droppedUnreported_ > 0; });
            if (queue_.empty() && droppedUnreported_ == 0 && stop_) return;
            batch.swap(queue_);
            queuedBytes_ = 0;
            // Drops after the last queued line: nothing follows to carry the notice.
            if (droppedUnreported_ > 0) {
                batch.push_back(DroppedNotice(droppedUnreported_));
                droppedUnreported_ = 0;
                ++accepted_;
            }
            taken = batch.size();
        }
        if (failedUnreported > 0) batch.insert(batch.begin(), FailedNotice(failedUnreported, file_.LastError()));
        size_t failed = 0;
        try {
            failed = file_.Write(batch);
        } catch (...) {
            failed = batch.size();
        }
        // The notice of refused lines leads the batch: where nothing was written its count
        // carries over, otherwise it is told and only the lines refused after it are left.
        failedUnreported = failed == batch.size() ? failedUnreported + taken : failed;
        const size_t written = batch.size() - failed;
        batch.clear();
        {
            std::lock_guard<std::mutex> guard(lock_);
            processed_ += taken;
            counts_.written += written;
            counts_.failed += failed < taken ? failed : taken;
        }
        written_.notify_all();
    }
}

}  // namespace platform::diag
