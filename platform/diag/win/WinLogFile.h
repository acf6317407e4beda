// The log file on Windows: appended through a handle that lets others read it, write to it and
// move it meanwhile (support can open the file while a POS application runs, and a second
// process logging to the same file can rotate it). The older copy is the same name with ".old"
// before the extension: Scanner.log -> Scanner.old.log.
#pragma once

#include "platform/diag/LogFile.h"
#include "platform/win/UniqueHandle.h"

#include <string>

namespace platform::diag {

class WinLogFile : public LogFile {
public:
    explicit WinLogFile(std::wstring path);

    bool Open() override;
    void Close() override { file_.reset(); }
    bool IsOpen() const override { return file_.valid(); }
    uint64_t Size() override;
    bool Append(std::string_view bytes) override;
    bool MoveToOlder() override;
    unsigned long LastError() const override { return lastError_; }

    const std::wstring& path() const { return path_; }
    static std::wstring OlderCopyPath(const std::wstring& path);

private:
    bool Failed();
    void CreateFolders();

    const std::wstring path_;
    platform::win::UniqueFileHandle file_;
    unsigned long lastError_ = 0;
};

}  // namespace platform::diag
