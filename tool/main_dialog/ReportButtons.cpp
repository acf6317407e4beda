// Clear Report and Save to File.
#include "platform/com/ComError.h"
#include "platform/ui/DialogItems.h"
#include "platform/ui/MessageBox.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/main_dialog/ReportFile.h"
#include "tool/main_dialog/ScanvettaDlg.h"

namespace tool {

void CScanvettaDlg::OnBnClickedClearReport() { platform::ui::SetItemText(Handle(), IDC_REPORT, L""); }

void CScanvettaDlg::OnBnClickedSaveToFile() {
    const std::wstring report = platform::ui::ItemText(Handle(), IDC_REPORT);

    platform::ui::SaveFileRequest request;
    request.filter = L"Text Files (*.txt)|*.txt||";
    // A new file name must be accepted (the report is appended to a file that is created when
    // missing), and an existing one is not overwritten, so neither "must exist" nor an overwrite
    // prompt applies.
    request.flags = OFN_HIDEREADONLY;
    const std::optional<std::wstring> path = settings_.saveFileDialog->AskSavePath(Handle(), request);
    if (!path) return;

    const DWORD error = AppendReportToFile(*path, report);
    if (error != ERROR_SUCCESS) {
        // The tester must not believe the report saved; it stays in the box for another try.
        platform::ui::ShowMessageBox(Handle(),
                                     L"The report could not be saved to \"" + *path + L"\".\r\n\r\n" +
                                         platform::com::ComError::SystemText(static_cast<HRESULT>(error)),
                                     L"Save to File", MB_OK | MB_ICONERROR);
    }
}

}  // namespace tool
