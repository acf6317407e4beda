/*
 * Writes the bytes to a ".partial" file next to the target, closes it and moves it into place;
 * each failing step goes through one lambda that words the reason.
 */
#include "tool/check/OutputFile.h"

#include "platform/com/ComError.h"
#include "platform/win/UniqueHandle.h"

#include <windows.h>

namespace tool::check {

bool WriteOutputFile(const std::wstring& path, const std::string& bytes, std::wstring* why) {
    const std::wstring temporary = path + L".partial";
    auto fail = [&](const wchar_t* step) {
        // Read before anything else, since building the text or deleting the file may change the
        // thread's last error.
        const DWORD error = ::GetLastError();
        *why = L"cannot " + std::wstring(step) + L" " + path + L": " +
               platform::com::ComError::SystemText(HRESULT_FROM_WIN32(error)) + L" (error " + std::to_wstring(error) +
               L")";
        ::DeleteFileW(temporary.c_str());
        return false;
    };
    {
        platform::win::UniqueFileHandle file(
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return fail(L"write");
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            return fail(L"write");
        }
    }
    // The block above has closed the file, which was opened without sharing; still open, it could
    // not be moved.
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(L"replace");
    }
    return true;
}

}  // namespace tool::check
