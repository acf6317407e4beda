// "Device Capabilities" (dialog 108): the control's power-reporting, statistics and firmware
// capabilities.
#pragma once

#include "tool/pages/PropertyPage.h"

namespace tool {

class CDeviceCapDlg final : public PropertyPage {
public:
    CDeviceCapDlg(opos_client::COposScanner& scanner, TestReport& report);
};

}  // namespace tool
