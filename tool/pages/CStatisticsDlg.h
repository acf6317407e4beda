// "Statistics" (dialog 112): retrieve, reset and update the control's statistics with the text
// of the input buffer, passed on as it is (the tool does not interpret it).
#pragma once

#include "tool/pages/PropertyPage.h"
#include "tool/pages/PageTexts.h"

namespace tool {

class CStatisticsDlg final : public PropertyPage {
public:
    CStatisticsDlg(opos_client::COposScanner& scanner, TestReport& report);
    // Empties the input buffer, as after a successful Close.
    void ClearBuffer();

private:
    void OnBnClickedRetrieveStatistics();
    void OnStatisticsMethod(StatisticsAction action);
};

}  // namespace tool
