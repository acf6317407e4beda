// "Device State" (dialog 107): the state, power state, result codes and open result, each named
// by the shared result-code table.
#pragma once

#include "tool/pages/PropertyPage.h"

namespace tool {

class CDeviceStateDlg final : public PropertyPage {
public:
    CDeviceStateDlg(opos_client::COposScanner& scanner, TestReport& report);
};

}  // namespace tool
