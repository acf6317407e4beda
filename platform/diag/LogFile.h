// The file operations the log needs, supplied by the platform (WinLogFile on Windows) and by
// tests. Called only from the log's writer thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::diag {

class LogFile {
public:
    virtual ~LogFile() = default;
    // Opens the current file for appending, creating it (and its folder) when missing.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Size of the open file in bytes.
    virtual uint64_t Size() = 0;
    virtual bool Append(std::string_view bytes) = 0;
    // The open current file -> the older copy, replacing the older copy there was. Renames the
    // file that is open, never whatever the name points to by now; the file stays open (under its
    // new name) until Close.
    virtual bool MoveToOlder() = 0;
    // The system's error code of the last failed call, for the log's own notices.
    virtual unsigned long LastError() const = 0;
};

}  // namespace platform::diag
