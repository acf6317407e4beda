// The test report: time-stamped entries, newest first, in a view that holds the text (the
// report box of the main dialog; a string in tests of the report itself).
#pragma once

#include <string>
#include <string_view>

#include "tool/report/ReportClock.h"

namespace tool {

class ReportView {
public:
    // Puts text in front of everything the view holds and shows the top.
    virtual void InsertAtTop(std::wstring_view text) = 0;

protected:
    ~ReportView() = default;
};

// Builds the entries and hands them to the view. Result codes are read by the caller right after
// its call (so the code is that call's) and named here; the time is taken after that.
class TestReport {
public:
    TestReport(ReportView& view, ReportClock& clock) noexcept : view_(view), clock_(clock) {}

    void AddLine(std::wstring_view text);
    void AddLineWithResult(std::wstring_view text, long resultCode);
    void AddStatistics(long resultCode, std::wstring_view statistics);
    // Any ready-made entry (the property block): text and the entry end, at the top.
    void InsertText(std::wstring_view text);

private:
    std::wstring Stamp();

    ReportView& view_;
    ReportClock& clock_;
};

}  // namespace tool
