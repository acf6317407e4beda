// Appending the test report to a text file: UTF-16 little-endian code units, no byte-order mark,
// no terminating zero, after whatever the file already holds (a missing file is created), so
// repeated saves to one file keep one report after the other.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tool {

// ERROR_SUCCESS, or the system error of the open, the seek or the write that failed. A write
// that stops short without an error of its own gives ERROR_WRITE_FAULT.
DWORD AppendReportToFile(const std::wstring& path, std::wstring_view report);

}  // namespace tool
