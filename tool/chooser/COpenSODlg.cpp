#include "tool/chooser/COpenSODlg.h"

#include "platform/ui/DialogItems.h"
#include "tool/resources/PageResources.h"

namespace tool {

COpenSODlg::COpenSODlg(RegistryKeyPath key)
    : Dialog(::GetModuleHandleW(nullptr), IDD_OPEN_SO), key_(std::move(key)) {
    OnCommand(IDOK, BN_CLICKED, [this] { OnOK(); });
}

BOOL COpenSODlg::OnInitDialog() {
    platform::ui::SetItemText(Handle(), IDC_SO_NAME, m_strServiceObjectName);
    for (const std::wstring& name : ListServiceObjectNames(key_))
        platform::ui::AddComboItem(Handle(), IDC_SO_NAME, name, 0);
    // The list is sorted, so this is the alphabetically first name (none when the list is empty).
    platform::ui::SetComboSelection(Handle(), IDC_SO_NAME, 0);
    return TRUE;
}

void COpenSODlg::OnOK() {
    m_strServiceObjectName = platform::ui::ItemText(Handle(), IDC_SO_NAME);
    EndDialog(IDOK);
}

}  // namespace tool
