// What the five property pages share: a child dialog from its template whose buttons each read
// the scanner control or call one of its methods, and write the outcome into the test report.
// A page keeps no device state; every button asks the control when it is pressed.
//
// The scanner and the report are the main dialog's, handed in when the pages are made (rather
// than found from the page's top-level window), so a page needs nothing of the main dialog's class.
//
// Threads: the user-interface thread, like the dialog and the control.
#pragma once

#include "opos_client/COposScanner.h"
#include "platform/ui/Dialog.h"
#include "tool/report/TestReport.h"

#include <functional>
#include <optional>
#include <string>

namespace tool {

class PropertyPage : public platform::ui::Dialog {
public:
    PropertyPage(UINT templateId, opos_client::COposScanner& scanner, TestReport& report);

protected:
    using LineSource = std::function<std::optional<std::wstring>()>;
    // A button that adds one plain report line, or nothing when the source gives none.
    void ReportOnClick(int id, LineSource line);
    // A report line with the control's ResultCode as read now (right after the caller's call).
    void AddLineWithResult(const std::wstring& text);

    opos_client::COposScanner& scanner_;
    TestReport& report_;
};

}  // namespace tool
