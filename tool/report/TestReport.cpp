/*
 * Turns each reported event into one finished string, with the stamp and result name filled in,
 * and passes it to the view. The Add methods all end in InsertText, the single place where the
 * entry end is added.
 */
#include "tool/report/TestReport.h"

#include "tool/names/NameTables.h"
#include "tool/report/ReportEntries.h"

namespace tool {

void TestReport::AddLine(std::wstring_view text) { InsertText(PlainEntry(Stamp(), text)); }

void TestReport::AddLineWithResult(std::wstring_view text, long resultCode) {
    const std::wstring name = ResultCodeToText(resultCode);
    InsertText(ResultEntry(Stamp(), text, name));
}

void TestReport::AddStatistics(long resultCode, std::wstring_view statistics) {
    const std::wstring name = ResultCodeToText(resultCode);
    InsertText(StatisticsReportEntry(Stamp(), name, statistics));
}

void TestReport::InsertText(std::wstring_view text) {
    std::wstring entry;
    entry.reserve(text.size() + kEntryEnd.size());
    entry.append(text).append(kEntryEnd);
    view_.InsertAtTop(entry);
}

// An unreadable clock gives an empty stamp, so the entry begins with "[]".
std::wstring TestReport::Stamp() { return FormatStamp(clock_.Now()); }

}  // namespace tool
