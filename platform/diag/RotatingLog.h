// Appends lines to a LogFile, keeping the file under a size cap: a line that would take it past
// the cap first moves the file to its one older copy (replacing the copy before it) and starts
// an empty one. So the log takes at most twice the cap on disk. Where the move fails (another
// process holds the older copy open without letting it be replaced) the current file grows on,
// but never past twice the cap: lines beyond that are refused and counted like any refused line,
// and each later write tries the move again. Used by one thread only.
#pragma once

#include "platform/diag/LogFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::diag {

inline constexpr uint64_t kDefaultMaxFileBytes = 10ull * 1024 * 1024;

class RotatingLog {
public:
    RotatingLog(std::unique_ptr<LogFile> file, uint64_t maxBytes);

    // Appends whole lines, in order. Returns how many could not be written (the file could
    // not be opened, moved or written); the next call tries again from the start.
    size_t Write(const std::vector<std::string>& lines);

    void Close();
    unsigned long LastError() const { return file_->LastError(); }

private:
    bool EnsureOpen();
    bool Rotate();
    bool AppendChunk(std::string& chunk);

    std::unique_ptr<LogFile> file_;
    const uint64_t maxBytes_;
    uint64_t size_ = 0;  // of the open file, as far as this log has written it
};

}  // namespace platform::diag
