/*
 * Ties five buttons to the control's state and result properties, each read at the moment of the
 * click and written as a named code.
 */
#include "tool/pages/CDeviceStateDlg.h"

#include "tool/dump/PropertyLines.h"
#include "tool/resources/PageResources.h"

namespace tool {

CDeviceStateDlg::CDeviceStateDlg(opos_client::COposScanner& scanner, TestReport& report)
    : PropertyPage(IDD_DEVICE_STATE, scanner, report) {
    ReportOnClick(IDC_STATE, [this] { return ResultCodeLine(labels::kState, scanner_.GetState()); });
    ReportOnClick(IDC_POWER_STATE, [this] { return ResultCodeLine(labels::kPowerState, scanner_.GetPowerState()); });
    // This shows the outcome the control holds at the click, so a method called from another page
    // in between changes what is reported.
    ReportOnClick(IDC_RESULT_CODE, [this] { return ResultCodeLine(labels::kResultCode, scanner_.GetResultCode()); });
    ReportOnClick(IDC_RESULT_CODE_EXTENDED,
                  [this] { return ResultCodeLine(labels::kResultCodeExtended, scanner_.GetResultCodeExtended()); });
    ReportOnClick(IDC_OPEN_RESULT, [this] { return ResultCodeLine(labels::kOpenResult, scanner_.GetOpenResult()); });
}

}  // namespace tool
