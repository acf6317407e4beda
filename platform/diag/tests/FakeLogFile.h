// A log file in memory, whose state outlives the log that writes it; it can refuse to open or
// write, and hold the writer inside Append until released.
#pragma once

#include "platform/diag/LogFile.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform::diag::testing {

struct FakeFiles {
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::string current;
    std::string older;
    bool hasOlder = false;
    bool refuse = false;      // Open and Append fail
    bool refuseMove = false;  // MoveToOlder fails, as when the older copy is held open
    bool throwFromLastError = false;  // the platform failing where the log does not expect it
    bool gateClosed = false;
    bool insideAppend = false;

    std::string All() {
        std::lock_guard<std::mutex> guard(lock);
        return older + current;
    }
};

class FakeLogFile : public LogFile {
public:
    explicit FakeLogFile(std::shared_ptr<FakeFiles> files) : files_(std::move(files)) {}

    bool Open() override {
        std::lock_guard<std::mutex> guard(files_->lock);
        open_ = !files_->refuse;
        return open_;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    uint64_t Size() override {
        std::lock_guard<std::mutex> guard(files_->lock);
        return files_->current.size();
    }
    bool Append(std::string_view bytes) override {
        std::unique_lock<std::mutex> guard(files_->lock);
        files_->insideAppend = true;
        files_->changed.notify_all();
        files_->changed.wait(guard, [&] { return !files_->gateClosed; });
        files_->insideAppend = false;
        if (files_->refuse) return false;
        files_->current.append(bytes);
        files_->changed.notify_all();
        return true;
    }
    bool MoveToOlder() override {
        std::lock_guard<std::mutex> guard(files_->lock);
        if (!open_ || files_->refuseMove) return false;
        files_->older = std::move(files_->current);
        files_->current.clear();
        files_->hasOlder = true;
        return true;
    }
    unsigned long LastError() const override {
        std::lock_guard<std::mutex> guard(files_->lock);
        if (files_->throwFromLastError) throw std::runtime_error("no error code");
        return 5;
    }

private:
    std::shared_ptr<FakeFiles> files_;
    bool open_ = false;
};

}  // namespace platform::diag::testing
