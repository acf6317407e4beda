#include "platform/diag/win/WinLogFile.h"

#include <windows.h>

namespace platform::diag {

WinLogFile::WinLogFile(std::wstring path) : path_(std::move(path)) {}

bool WinLogFile::Failed() {
    lastError_ = ::GetLastError();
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
    // Every folder on the way, from the top; those that exist already fail harmlessly, and one
    // that truly cannot be made shows as the file's own failure to open.
    for (size_t at = path_.find_first_of(L"\\/", 1); at != std::wstring::npos;
         at = path_.find_first_of(L"\\/", at + 1)) {
        ::CreateDirectoryW(path_.substr(0, at).c_str(), nullptr);
    }
}

bool WinLogFile::Open() {
    CreateFolders();
    file_.reset(::CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_.valid() || Failed();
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
    return ::MoveFileExW(path_.c_str(), OlderCopyPath(path_).c_str(), MOVEFILE_REPLACE_EXISTING) || Failed();
}

}  // namespace platform::diag
