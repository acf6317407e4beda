/*
 * Ties five buttons to the scanner's capability properties; each click reads its property afresh
 * and yields one report line. Four are yes/no values, while power reporting is looked up in a list
 * of permitted values.
 */
#include "tool/pages/CDeviceCapDlg.h"

#include "tool/dump/PropertyLines.h"
#include "tool/resources/PageResources.h"

namespace tool {

CDeviceCapDlg::CDeviceCapDlg(opos_client::COposScanner& scanner, TestReport& report)
    : PropertyPage(IDD_DEVICE_CAP, scanner, report) {
    // A power-reporting value outside the OPOS list adds nothing.
    ReportOnClick(IDC_CAP_POWER_REPORTING, [this] {
        return ListedLine(labels::kCapPowerReporting, ValueList::kCapPowerReporting, scanner_.GetCapPowerReporting());
    });
    // The comparison with 0 makes any nonzero answer count as true, 1 and -1 alike; the three
    // buttons below do the same.
    ReportOnClick(IDC_CAP_STATISTICS_REPORTING, [this] {
        return TrueFalseLine(labels::kCapStatisticsReporting, scanner_.GetCapStatisticsReporting() != 0);
    });
    ReportOnClick(IDC_CAP_UPDATE_STATISTICS, [this] {
        return TrueFalseLine(labels::kCapUpdateStatistics, scanner_.GetCapUpdateStatistics() != 0);
    });
    ReportOnClick(IDC_CAP_UPDATE_FIRMWARE, [this] {
        return TrueFalseLine(labels::kCapUpdateFirmwarePage, scanner_.GetCapUpdateFirmware() != 0);
    });
    ReportOnClick(IDC_CAP_COMPARE_FW_VERSION, [this] {
        return TrueFalseLine(labels::kCapCompareFirmwareVersion, scanner_.GetCapCompareFirmwareVersion() != 0);
    });
}

}  // namespace tool
