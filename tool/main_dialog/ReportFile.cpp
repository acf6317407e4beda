/*
 * Opens or creates the file, moves to its end and writes the report's raw bytes in a loop, leaving
 * at the first failure.
 */
#include "tool/main_dialog/ReportFile.h"

#include "platform/win/UniqueHandle.h"

namespace tool {

DWORD AppendReportToFile(const std::wstring& path, std::wstring_view report) {
    static_assert(sizeof(wchar_t) == 2, "the report is written as the UTF-16 code units it is held in");
    platform::win::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError();
    LARGE_INTEGER end{};
    // The error code is fetched before the handle's destructor runs on return.
    if (!::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) return ::GetLastError();

    const auto* bytes = reinterpret_cast<const BYTE*>(report.data());
    size_t left = report.size() * sizeof(wchar_t);
    while (left > 0) {
        // WriteFile counts in a DWORD, so a longer report goes out in pieces of at most 1 GiB.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes, chunk, &written, nullptr)) return ::GetLastError();
        // Without progress the loop would never end.
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes += written;
        left -= written;
    }
    return ERROR_SUCCESS;
}

}  // namespace tool
