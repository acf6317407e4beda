#include "platform/diag/RotatingLog.h"

namespace platform::diag {

RotatingLog::RotatingLog(std::unique_ptr<LogFile> file, uint64_t maxBytes)
    : file_(std::move(file)), maxBytes_(maxBytes) {}

bool RotatingLog::EnsureOpen() {
    if (file_->IsOpen()) return true;
    if (!file_->Open()) return false;
    size_ = file_->Size();
    return true;
}

bool RotatingLog::Rotate() {
    file_->Close();
    // Where the move fails (another process holds the older copy open without sharing) the
    // current file grows on rather than losing lines; the next batch tries again.
    const bool moved = file_->MoveToOlder();
    return EnsureOpen() && moved;
}

size_t RotatingLog::Write(const std::vector<std::string>& lines) {
    size_t failed = 0;
    std::string chunk;  // lines that go into the current file together
    size_t chunkLines = 0;
    const auto appendChunk = [&] {
        if (chunkLines == 0) return;
        if (file_->Append(chunk))
            size_ += chunk.size();
        else
            failed += chunkLines;
        chunk.clear();
        chunkLines = 0;
    };

    bool open = EnsureOpen();
    bool mayRotate = true;
    for (const std::string& line : lines) {
        if (open && mayRotate && size_ + chunk.size() + line.size() > maxBytes_ && size_ + chunk.size() > 0) {
            appendChunk();
            mayRotate = Rotate();
            open = file_->IsOpen();
        }
        if (!open) {
            ++failed;
            continue;
        }
        chunk += line;
        ++chunkLines;
    }
    appendChunk();
    return failed;
}

void RotatingLog::Close() { file_->Close(); }

}  // namespace platform::diag
