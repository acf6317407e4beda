// The log file on Windows: appended through a handle that lets others read it, write to it and
// move it meanwhile (support can open the file while a POS application runs, and a second
// process logging to the same file can rotate it). The older copy is the same name with ".old"
// before the extension: Scanner.log -> Scanner.old.log.
//
// The log must not become a way to write or rename a file of someone else's choice, so Open
// refuses (says why on standard error, once for each reason, and fails: the program runs on
// without its log) a folder that LogFolderPolicy.h does not accept, and a file that is a link,
// a directory, has more than one name, or is reached through a link anywhere on its path. The
// log folder, made when missing, gets the kit's access list (LogFolder.h). The folder is held
// open, without letting it be renamed or deleted, while the file is open; rotation renames the
// open file through its handle.
#pragma once

#include "platform/diag/LogFile.h"
#include "platform/win/UniqueHandle.h"

#include <string>

namespace platform::diag {

class WinLogFile : public LogFile {
public:
    explicit WinLogFile(std::wstring path);

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return file_.valid(); }
    uint64_t Size() override;
    bool Append(std::string_view bytes) override;
    bool MoveToOlder() override;
    unsigned long LastError() const override { return lastError_; }

    const std::wstring& path() const { return path_; }
    static std::wstring OlderCopyPath(const std::wstring& path);

private:
    bool Failed();
    bool Refused(unsigned long error, const std::string& why);
    void CreateFolders();
    bool OpenFolder();
    bool OpenFile();

    const std::wstring path_;
    const std::wstring folderPath_;
    platform::win::UniqueFileHandle folder_;
    platform::win::UniqueFileHandle file_;
    unsigned long lastError_ = 0;
    std::string lastRefusal_;  // told on standard error already
};

}  // namespace platform::diag
