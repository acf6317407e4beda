// The five property pages in the main dialog's tab control: the tab labels, the pages made from
// their templates as children of the tab control, placed inside it, one shown at a time.
#pragma once

#include "platform/ui/TabPages.h"
#include "tool/pages/CDeviceCapDlg.h"
#include "tool/pages/CDeviceHealthDlg.h"
#include "tool/pages/CDeviceInfoDlg.h"
#include "tool/pages/CDeviceStateDlg.h"
#include "tool/pages/CStatisticsDlg.h"

namespace tool {

class PropertyPages {
public:
    PropertyPages(opos_client::COposScanner& scanner, TestReport& report);

    // Inserts the tabs "Device Health", "Device State", "Device Capabilities", "Device
    // Information", "Statistics"; creates their pages (106, 107, 108, 105, 112) in that order;
    // places them inside the tab's client area below the labels; shows the first and selects its
    // tab. False when a page could not be created.
    bool Create(HWND tab);
    // For the tab control's TCN_SELCHANGE: shows the page of the selected tab, hides the others.
    void ShowSelected() { tabs_.ShowSelected(); }
    // The pages' part of the main dialog's reset after a successful Close: level "Internal",
    // statistics input buffer empty. Nothing is written to the control.
    void ResetAfterClose();

    platform::ui::TabPages& Tabs() noexcept { return tabs_; }
    CDeviceHealthDlg& Health() noexcept { return health_; }
    CStatisticsDlg& Statistics() noexcept { return statistics_; }

private:
    CDeviceHealthDlg health_;
    CDeviceStateDlg state_;
    CDeviceCapDlg capabilities_;
    CDeviceInfoDlg information_;
    CStatisticsDlg statistics_;
    platform::ui::TabPages tabs_;
};

}  // namespace tool
