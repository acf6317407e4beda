/*
 * Passes the text of the input buffer to the scanner's three statistics methods and reports how
 * each call went. Retrieval has its own path because it brings a document back; reset and update
 * share one handler.
 */
#include "tool/pages/CStatisticsDlg.h"

#include "platform/com/Bstr.h"
#include "platform/ui/DialogItems.h"
#include "tool/resources/PageResources.h"

#include <new>

namespace tool {

CStatisticsDlg::CStatisticsDlg(opos_client::COposScanner& scanner, TestReport& report)
    : PropertyPage(IDD_STATISTICS, scanner, report) {
    OnCommand(IDC_RETRIEVE_STATISTICS, BN_CLICKED, [this] { OnBnClickedRetrieveStatistics(); });
    OnCommand(IDC_RESET_STATISTICS, BN_CLICKED, [this] { OnStatisticsMethod(StatisticsAction::kReset); });
    OnCommand(IDC_UPDATE_STATISTICS, BN_CLICKED, [this] { OnStatisticsMethod(StatisticsAction::kUpdate); });
}

void CStatisticsDlg::ClearBuffer() { platform::ui::SetItemText(Handle(), IDC_STATISTICS_BUFFER, L""); }

void CStatisticsDlg::OnBnClickedRetrieveStatistics() {
    platform::com::UniqueBstr buffer(platform::ui::ItemText(Handle(), IDC_STATISTICS_BUFFER));
    if (!buffer.Get()) throw std::bad_alloc();  // even an empty text is a (zero-length) string
    // The control may free the string and put its document in its place.
    const long returned = scanner_.RetrieveStatistics(buffer);
    // On success the document goes to the report and the input box keeps its text. On failure the
    // buffer is ignored and a plain outcome line is written.
    if (returned == 0)
        report_.AddStatistics(scanner_.GetResultCode(), buffer.View());
    else
        AddLineWithResult(StatisticsEntry(StatisticsAction::kRetrieve, returned));
}

void CStatisticsDlg::OnStatisticsMethod(StatisticsAction action) {
    const std::wstring buffer = platform::ui::ItemText(Handle(), IDC_STATISTICS_BUFFER);
    // Anything but kReset ends up in UpdateStatistics, so kRetrieve must not be passed here; the
    // constructor binds just kReset and kUpdate.
    const long returned = action == StatisticsAction::kReset ? scanner_.ResetStatistics(buffer)
                                                             : scanner_.UpdateStatistics(buffer);
    AddLineWithResult(StatisticsEntry(action, returned));
}

}  // namespace tool
