// "Open Service Object" (dialog 103): the device name to open, picked from the names registered
// under a registry key (sorted by the combo box itself) or typed by hand. The list is read anew
// each time the dialog opens; nothing is kept between two choices.
//
// Threads: the user-interface thread.
#pragma once

#include "platform/ui/Dialog.h"
#include "tool/chooser/ServiceObjectNames.h"

#include <string>

namespace tool {

class COpenSODlg final : public platform::ui::Dialog {
public:
    // key: where the device names are registered (ScannerServiceObjectsKey() in the program).
    explicit COpenSODlg(RegistryKeyPath key);

    // After DoModal returned IDOK: the combo box's text as it stood (the chosen entry, or what the
    // user typed, exactly). Empty otherwise: Cancel transfers nothing.
    const std::wstring& ServiceObjectName() const noexcept { return m_strServiceObjectName; }

protected:
    BOOL OnInitDialog() override;

private:
    void OnOK();

    RegistryKeyPath key_;
    std::wstring m_strServiceObjectName;
};

}  // namespace tool
