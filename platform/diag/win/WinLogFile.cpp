#include "platform/diag/win/WinLogFile.h"

#include "platform/diag/Log.h"
#include "platform/diag/LogFolderPolicy.h"
#include "platform/diag/win/LogFolder.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace platform::diag {
namespace {

std::wstring FolderOf(const std::wstring& path) {
    const size_t name = path.find_last_of(L"\\/");
    return name == std::wstring::npos ? L"." : path.substr(0, name);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

WinLogFile::WinLogFile(std::wstring path) : path_(std::move(path)), folderPath_(FolderOf(path_)) {}

bool WinLogFile::Failed() {
    lastError_ = ::GetLastError();
    return false;
}

bool WinLogFile::Refused(unsigned long error, const std::string& why) {
    Close();
    lastError_ = error;
    // The log cannot tell this itself: standard error is where a developer or a service's
    // output log sees it.
    if (why != lastRefusal_) {
        std::fprintf(stderr, "diagnostics log: not writing %s: %s; running without a log\n", Utf8(path_).c_str(),
                     why.c_str());
        std::fflush(stderr);
        lastRefusal_ = why;
    }
    return false;
}

std::wstring WinLogFile::OlderCopyPath(const std::wstring& path) {
    const size_t name = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name) || dot == name + 1)
        return path + L".old";
    return path.substr(0, dot) + L".old" + path.substr(dot);
}

void WinLogFile::CreateFolders() {
    if (::GetFileAttributesW(folderPath_.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    // Every folder on the way, from the top; those that exist already fail harmlessly, and one
    // that truly cannot be made shows as the folder's own failure to open. The log's own folder
    // gets the kit's access list.
    for (size_t at = folderPath_.find_first_of(L"\\/", 1); at != std::wstring::npos;
         at = folderPath_.find_first_of(L"\\/", at + 1)) {
        ::CreateDirectoryW(folderPath_.substr(0, at).c_str(), nullptr);
    }
    CreateLogFolder(folderPath_);
}

bool WinLogFile::OpenFolder() {
    // No FILE_SHARE_DELETE: while the log is open nobody renames the folder or swaps it for a link.
    folder_.reset(::CreateFileW(folderPath_.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder_) return Failed();
    const std::optional<FolderSecurity> security = ReadFolderSecurity(folder_.get());
    if (!security) return Refused(::GetLastError(), "its folder's owner and access list cannot be read");
    const FolderVerdict verdict = JudgeLogFolder(*security, ProcessUserSid());
    if (verdict != FolderVerdict::Safe) return Refused(ERROR_ACCESS_DENIED, Describe(verdict));
    if (!ReachedWithoutLinks(folder_.get(), folderPath_))
        return Refused(ERROR_ACCESS_DENIED, "the folder is reached through a link");
    return true;
}

bool WinLogFile::OpenFile() {
    // The link itself is opened, not what it points to: so that a link is seen and refused.
    file_.reset(::CreateFileW(path_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file_) return Failed();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file_.get(), &information))
        return Refused(::GetLastError(), "what the file is cannot be read");
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Refused(ERROR_ACCESS_DENIED, "the file is a link (symbolic link or junction)");
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Refused(ERROR_ACCESS_DENIED, "it is a folder");
    if (information.nNumberOfLinks > 1)
        return Refused(ERROR_ACCESS_DENIED, "the file has more than one name (a hard link)");
    if (!ReachedWithoutLinks(file_.get(), path_)) return Refused(ERROR_ACCESS_DENIED, "the file is reached through a link");
    return true;
}

bool WinLogFile::Open() {
    CreateFolders();
    if (!OpenFolder() || !OpenFile()) {
        Close();
        return false;
    }
    lastRefusal_.clear();
    return true;
}

void WinLogFile::Close() {
    file_.reset();
    folder_.reset();
}

uint64_t WinLogFile::Size() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size)) return Failed();
    return static_cast<uint64_t>(size.QuadPart);
}

bool WinLogFile::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr) || written == 0) return Failed();
        bytes.remove_prefix(written);
    }
    return true;
}

bool WinLogFile::MoveToOlder() {
    // Renamed through the open file, so that what is renamed is the file this log wrote, even if
    // its name has been made to point elsewhere since. The handle that may delete is opened from
    // the open one (not by name) only now: a reader that does not share deletion can still open
    // the file while it is merely being appended to.
    platform::win::UniqueFileHandle renamer(
        ::ReOpenFile(file_.get(), DELETE | SYNCHRONIZE, kShareAll, 0));
    if (!renamer) return Failed();
    const std::wstring target = OlderCopyPath(path_);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    return ::SetFileInformationByHandle(renamer.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) ||
           Failed();
}

}  // namespace platform::diag
