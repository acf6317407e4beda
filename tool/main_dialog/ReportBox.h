// The report box (edit item 1004) as the test report's view: entries go in at the top with the
// box scrolled there. The box's text limit is lifted, so no entry is cut or dropped however long
// the report grows (the default limit of 30,000 characters would silently lose new entries).
#pragma once

#include <windows.h>

#include "tool/report/TestReport.h"

namespace tool {

class ReportBox final : public ReportView {
public:
    // The edit item; lifts its limit. Before Attach, insertions go nowhere.
    void Attach(HWND edit);
    HWND Handle() const noexcept { return edit_; }

    void InsertAtTop(std::wstring_view text) override;

private:
    HWND edit_ = nullptr;  // the dialog's item: the dialog owns it
};

}  // namespace tool
