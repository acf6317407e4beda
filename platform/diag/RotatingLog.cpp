/*
 * Gathers log lines into chunks, so that a batch costs one append unless the size cap cuts it.
 * Write opens the file if needed, adds lines to the chunk, and has Rotate move the full file away.
 * size_ is read from the file on opening and then grows by successful appends alone, so the cap
 * checks never ask the file again.
 */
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
    if (!file_->MoveToOlder()) return false;  // still open: it grows on up to the hard cap
    file_->Close();
    return EnsureOpen();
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
        // With a cap of 100, size_ 60, 30 bytes in the chunk and a line of 20, 110 is too much:
        // the chunk goes into the old file before the move, which keeps the order. An empty file
        // takes even an oversized line.
        if (open && mayRotate && size_ + chunk.size() + line.size() > maxBytes_ && size_ + chunk.size() > 0) {
            appendChunk();
            // After one failed move the rest of this batch does not try again.
            mayRotate = Rotate();
            open = file_->IsOpen();
        }
        const bool pastHardCap = size_ + chunk.size() > 0 && size_ + chunk.size() + line.size() > 2 * maxBytes_;
        if (!open || pastHardCap) {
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
