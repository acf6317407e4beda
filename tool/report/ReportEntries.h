// The texts of test report entries. An entry goes to the top of the report followed by one empty
// line, so the newest entry always comes first.
#pragma once

#include <string>
#include <string_view>

namespace tool {

// What follows every entry in the report.
inline constexpr std::wstring_view kEntryEnd = L"\r\n\r\n";

// "[stamp] text"
std::wstring PlainEntry(std::wstring_view stamp, std::wstring_view text);
// "[stamp] text , Result Code : resultName"
std::wstring ResultEntry(std::wstring_view stamp, std::wstring_view text, std::wstring_view resultName);
// The retrieved statistics: a result line for "Scanner: Retrieve Statistics : Success", then the
// document on the following lines.
std::wstring StatisticsReportEntry(std::wstring_view stamp, std::wstring_view resultName, std::wstring_view statistics);

}  // namespace tool
