// Open, Close, Claim, Release, Enable Device, Disable Device, and the reset after a successful
// Close.
#include "platform/ui/DialogItems.h"
#include "tool/chooser/COpenSODlg.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/main_dialog/ScanvettaDlg.h"

namespace tool {

namespace {
// The handler waits for ClaimDevice to return before it reports, so a larger value can hold up the
// dialog for longer.
constexpr long kClaimTimeoutMs = 6000;
}

void CScanvettaDlg::OnBnClickedOpen() {
    COpenSODlg chooser(settings_.serviceObjectsKey);
    // Cancelling the chooser leaves before the control is touched, so no line is added and the
    // status pane stays as it is.
    if (chooser.DoModal(Handle()) != IDOK) return;
    m_scanner.Open(chooser.ServiceObjectName());
    AddReportLineWithResult(L"Scanner: Open");
    UpdateStatusPane(ID_INDICATOR_STATE);
}

void CScanvettaDlg::OnBnClickedClose() {
    // The reset depends on the return value: after a refused Close the boxes keep their settings.
    // The report line is written in both cases.
    if (m_scanner.Close() == 0) ResetAfterClose();
    AddReportLineWithResult(L"Scanner: Close");
    UpdateStatusPane(ID_INDICATOR_STATE);
}

void CScanvettaDlg::OnBnClickedClaim() {
    m_scanner.ClaimDevice(kClaimTimeoutMs);
    AddReportLineWithResult(L"Scanner: Claim");
    UpdateStatusPane(ID_INDICATOR_STATE);
}

void CScanvettaDlg::OnBnClickedRelease() {
    m_scanner.ReleaseDevice();
    AddReportLineWithResult(L"Scanner: Release");
    UpdateStatusPane(ID_INDICATOR_STATE);
}

void CScanvettaDlg::OnBnClickedEnableDevice() {
    m_scanner.SetDeviceEnabled(TRUE);
    AddReportLineWithResult(L"Scanner: Set Device Enabled : True");
    UpdateStatusPane(ID_INDICATOR_STATE);
}

void CScanvettaDlg::OnBnClickedDisableDevice() {
    m_scanner.SetDeviceEnabled(FALSE);
    AddReportLineWithResult(L"Scanner: Set Device Enabled : False");
    UpdateStatusPane(ID_INDICATOR_STATE);
}

// Puts the dialog items and the pages back to their starting state; this method itself writes
// nothing to m_scanner.
void CScanvettaDlg::ResetAfterClose() {
    using namespace platform::ui;
    SetChecked(Handle(), IDC_ENABLE_DATA_EVENT, false);
    // "Always Enable Data Event" disables this box while it is on. Its click handler is not called
    // here, so without this line the box could stay disabled after a Close.
    EnableItem(Handle(), IDC_ENABLE_DATA_EVENT, true);
    for (int id : {IDC_ALWAYS_ENABLE_DATA_EVENT, IDC_AUTO_DISABLE, IDC_FREEZE_EVENTS, IDC_POWER_NOTIFY, IDC_DECODE_DATA})
        SetChecked(Handle(), id, false);
    // Index 0 is the entry that the Binary Conversion button reports as OPOS_BC_NONE.
    SetComboSelection(Handle(), IDC_BINARY_CONVERSION_BOX, 0);
    for (int id : {IDC_SCAN_DATA_BOX, IDC_SCAN_DATA_LABEL_BOX, IDC_SCAN_DATA_TYPE_BOX}) SetItemText(Handle(), id, L"");
    pages_.ResetAfterClose();
}

}  // namespace tool
