/*
 * Gives the pages their shared reporting: a click runs a stored source, and its text, if there is
 * one, goes to the report.
 */
#include "tool/pages/PropertyPage.h"

namespace tool {

// A null module name means the running executable, so the dialog templates must be among its
// resources.
PropertyPage::PropertyPage(UINT templateId, opos_client::COposScanner& scanner, TestReport& report)
    : Dialog(::GetModuleHandleW(nullptr), templateId), scanner_(scanner), report_(report) {}

void PropertyPage::ReportOnClick(int id, LineSource line) {
    OnCommand(id, BN_CLICKED, [this, line = std::move(line)] {
        if (std::optional<std::wstring> text = line()) report_.AddLine(*text);
    });
}

void PropertyPage::AddLineWithResult(const std::wstring& text) {
    report_.AddLineWithResult(text, scanner_.GetResultCode());
}

}  // namespace tool
