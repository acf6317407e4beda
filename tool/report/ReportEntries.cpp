/*
 * Composes entries in layers: the statistics entry extends the result entry, which extends the
 * plain one, so a change to the stamp's brackets reaches all three.
 */
#include "tool/report/ReportEntries.h"

namespace tool {

std::wstring PlainEntry(std::wstring_view stamp, std::wstring_view text) {
    std::wstring entry;
    // The 3 counts the opening bracket, the closing bracket and the space.
    entry.reserve(stamp.size() + text.size() + 3);
    entry.append(L"[").append(stamp).append(L"] ").append(text);
    return entry;
}

std::wstring ResultEntry(std::wstring_view stamp, std::wstring_view text, std::wstring_view resultName) {
    return PlainEntry(stamp, text).append(L" , Result Code : ").append(resultName);
}

std::wstring StatisticsReportEntry(std::wstring_view stamp, std::wstring_view resultName, std::wstring_view statistics) {
    return ResultEntry(stamp, L"Scanner: Retrieve Statistics : Success", resultName).append(L"\r\n").append(statistics);
}

}  // namespace tool
