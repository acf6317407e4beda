#include "tool/pages/CDeviceHealthDlg.h"

#include "platform/ui/DialogItems.h"
#include "tool/dump/PropertyLines.h"
#include "tool/pages/PageTexts.h"
#include "tool/resources/PageResources.h"

namespace tool {

CDeviceHealthDlg::CDeviceHealthDlg(opos_client::COposScanner& scanner, TestReport& report)
    : PropertyPage(IDD_DEVICE_HEALTH, scanner, report) {
    OnCommand(IDC_CHECK_HEALTH, BN_CLICKED, [this] { OnBnClickedCheckHealth(); });
    ReportOnClick(IDC_CHECK_HEALTH_TEXT,
                  [this] { return PropertyLine(labels::kCheckHealthText, scanner_.GetCheckHealthText()); });
}

BOOL CDeviceHealthDlg::OnInitDialog() {
    for (const HealthLevel& level : kHealthLevels)
        platform::ui::AddComboItem(Handle(), IDC_HEALTH_LEVEL, level.text, level.level);
    ResetLevel();
    return TRUE;
}

void CDeviceHealthDlg::ResetLevel() { platform::ui::SetComboSelection(Handle(), IDC_HEALTH_LEVEL, 0); }

void CDeviceHealthDlg::OnBnClickedCheckHealth() {
    // With a typed text nothing is selected: the box answers -1 for both, and -1 is what the
    // control is asked for; the report then gets no entry.
    const int index = platform::ui::ComboSelection(Handle(), IDC_HEALTH_LEVEL);
    const long level = static_cast<long>(platform::ui::ComboItemData(Handle(), IDC_HEALTH_LEVEL, index));
    scanner_.CheckHealth(level);
    if (std::optional<std::wstring> entry = CheckHealthEntry(index)) AddLineWithResult(*entry);
}

}  // namespace tool
