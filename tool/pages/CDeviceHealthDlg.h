// "Device Health" (dialog 106): a health check at the level chosen in the level box, and the
// control's health text.
#pragma once

#include "tool/pages/PropertyPage.h"

namespace tool {

class CDeviceHealthDlg final : public PropertyPage {
public:
    CDeviceHealthDlg(opos_client::COposScanner& scanner, TestReport& report);
    // Back to "Internal", as after a successful Close.
    void ResetLevel();

protected:
    BOOL OnInitDialog() override;

private:
    void OnBnClickedCheckHealth();
};

}  // namespace tool
