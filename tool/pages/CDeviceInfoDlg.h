// "Device Information" (dialog 105): device, service object and control object names,
// descriptions and versions as the control reports them.
#pragma once

#include "tool/pages/PropertyPage.h"

namespace tool {

class CDeviceInfoDlg final : public PropertyPage {
public:
    CDeviceInfoDlg(opos_client::COposScanner& scanner, TestReport& report);
};

}  // namespace tool
