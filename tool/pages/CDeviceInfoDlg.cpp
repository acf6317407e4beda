/*
 * Ties six buttons to the identity properties of the device, the service object and the control
 * object; each click reads one property and adds it to the report as a line.
 */
#include "tool/pages/CDeviceInfoDlg.h"

#include "tool/dump/PropertyLines.h"
#include "tool/resources/PageResources.h"

namespace tool {

CDeviceInfoDlg::CDeviceInfoDlg(opos_client::COposScanner& scanner, TestReport& report)
    : PropertyPage(IDD_DEVICE_INFO, scanner, report) {
    ReportOnClick(IDC_DEVICE_NAME, [this] { return PropertyLine(labels::kDeviceName, scanner_.GetDeviceName()); });
    ReportOnClick(IDC_DEVICE_DESCRIPTION,
                  [this] { return PropertyLine(labels::kDeviceDescription, scanner_.GetDeviceDescription()); });
    // Versions come from the control as numbers, so they take NumberLine, whereas names and
    // descriptions are text and take PropertyLine.
    ReportOnClick(IDC_SERVICE_VERSION,
                  [this] { return NumberLine(labels::kServiceObjectVersion, scanner_.GetServiceObjectVersion()); });
    ReportOnClick(IDC_SERVICE_DESCRIPTION, [this] {
        return PropertyLine(labels::kServiceObjectDescription, scanner_.GetServiceObjectDescription());
    });
    ReportOnClick(IDC_CONTROL_VERSION,
                  [this] { return NumberLine(labels::kControlObjectVersion, scanner_.GetControlObjectVersion()); });
    ReportOnClick(IDC_CONTROL_DESCRIPTION, [this] {
        return PropertyLine(labels::kControlObjectDescription, scanner_.GetControlObjectDescription());
    });
}

}  // namespace tool
