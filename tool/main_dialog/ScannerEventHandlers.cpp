// The control's events: data events fill the three data boxes and the report; the others are
// logged by name only, and their by-reference arguments are left as the control passed them.
#include "platform/ui/DialogItems.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/main_dialog/ScanvettaDlg.h"
#include "tool/names/NameTables.h"

namespace tool {

void CScanvettaDlg::OnDataEvent(long) {
    Guarded([this] {
        using namespace platform::ui;
        const std::wstring data = m_scanner.GetScanData();
        const std::wstring type = ScanDataTypeToText(m_scanner.GetScanDataType());
        const std::wstring label = m_scanner.GetScanDataLabel();
        SetItemText(Handle(), IDC_SCAN_DATA_BOX, data);
        AddReportLine(L"Scanner: Scan Data : " + data);
        SetItemText(Handle(), IDC_SCAN_DATA_LABEL_BOX, label);
        AddReportLine(L"Scanner: Scan Data Label : " + label);
        SetItemText(Handle(), IDC_SCAN_DATA_TYPE_BOX, type);
        AddReportLine(L"Scanner: Scan Data Type : " + type);

        if (IsChecked(Handle(), IDC_ALWAYS_ENABLE_DATA_EVENT)) {
            SetChecked(Handle(), IDC_ENABLE_DATA_EVENT, true);
            m_scanner.SetDataEventEnabled(TRUE);
            AddReportLineWithResult(L"Scanner: Set Data Event Enabled : True");
        } else {
            // The control switched data events off to deliver this one.
            SetChecked(Handle(), IDC_ENABLE_DATA_EVENT, false);
        }
        UpdateStatusPane(ID_INDICATOR_DATA_EVENT);
    });
}

void CScanvettaDlg::OnDirectIOEvent(long, long&, std::wstring_view) {
    Guarded([this] { AddReportLine(L"Scanner: Direct IO Event"); });
}

void CScanvettaDlg::OnErrorEvent(long, long, long, long&) {
    Guarded([this] { AddReportLine(L"Scanner: Error Event"); });
}

void CScanvettaDlg::OnStatusUpdateEvent(long) {
    Guarded([this] { AddReportLine(L"Scanner: Status Update Event"); });
}

}  // namespace tool
