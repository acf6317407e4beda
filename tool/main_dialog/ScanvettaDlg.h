// CScanvettaDlg (dialog 102), the tool's only top-level window: one button or check box per step
// of the OPOS life cycle, the last scanned data, the property pages in a tab control, the status
// panes, and the test report (newest entry first) that can be cleared and appended to a file.
//
// Every item stays usable in every state: the dialog never decides what the device may do next,
// the control's result codes in the report tell the tester. The dialog keeps no copy of a device
// value; every text it shows is read from the control when it is shown.
//
// The control is created in WM_INITDIALOG through the host (a placeholder item 1001 holds its
// place); if it cannot be created the dialog says why (HRESULT and system text) and ends with -1.
//
// Threads: one, the user-interface thread, which is a single-threaded COM apartment running the
// message loop; the control's events and the 500 ms timer arrive as messages of that thread. No
// locks; a handler may be entered again by an event the control raises during one of its calls.
#pragma once

#include "opos_client/ControlHost.h"
#include "opos_client/ScannerEvents.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SaveFileDialog.h"
#include "platform/ui/StatusBar.h"
#include "tool/chooser/ServiceObjectNames.h"
#include "tool/main_dialog/LogoImage.h"
#include "tool/main_dialog/ReportBox.h"
#include "tool/pages/PropertyPages.h"
#include "tool/report/ReportClock.h"
#include "tool/report/TestReport.h"

#include <functional>
#include <optional>
#include <string_view>

namespace tool {

// What the dialog is given by whoever makes it: the program passes the real things, tests their
// stand-ins (a scripted control, a clock they set, a save dialog that answers by itself, a
// private registry key of device names).
struct MainDialogSettings {
    opos_client::ControlFactory controlFactory;
    ReportClock* clock;
    platform::ui::SaveFileDialog* saveFileDialog;
    RegistryKeyPath serviceObjectsKey;
};

class CScanvettaDlg final : public platform::ui::Dialog, private opos_client::ScannerEvents {
public:
    explicit CScanvettaDlg(const MainDialogSettings& settings);
    ~CScanvettaDlg() override;

    opos_client::COposScanner& Scanner() noexcept { return m_scanner; }
    TestReport& Report() noexcept { return report_; }
    PropertyPages& Pages() noexcept { return pages_; }
    platform::ui::StatusBar& StatusBar() noexcept { return statusBar_; }

    // The report operations the pages and the property dump use, as the dialog's own handlers do.
    void AddReportLine(std::wstring_view text) { report_.AddLine(text); }
    // Reads ResultCode now: call right after the control call whose outcome it reports.
    void AddReportLineWithResult(std::wstring_view text);
    void UpdateStatusPane(int indicator);

private:
    BOOL OnInitDialog() override;
    void BindHandlers();
    void InitLogo();
    void InitBinaryConversionBox();
    void InitStatusBar();

    // Life-cycle buttons.
    void OnBnClickedOpen();
    void OnBnClickedClose();
    void OnBnClickedClaim();
    void OnBnClickedRelease();
    void OnBnClickedEnableDevice();
    void OnBnClickedDisableDevice();
    void ResetAfterClose();

    // Check boxes.
    void OnPropertyCheckBox(int id);
    void OnBnClickedAlwaysEnableDataEvent();

    // Data buttons.
    void OnBnClickedDataCount();
    void OnBnClickedClearInput();
    void OnBnClickedClearInputProperties();
    void OnBnClickedScanData();
    void OnBnClickedScanDataLabel();
    void OnBnClickedScanDataType();
    void OnBnClickedBinaryConversion();
    void OnBnClickedGetProperties();

    // Report buttons.
    void OnBnClickedClearReport();
    void OnBnClickedSaveToFile();

    // Window chores.
    void OnTimer();
    std::optional<LRESULT> OnPaint();
    std::optional<LRESULT> OnSize();
    void OnDestroy();

    // ScannerEvents: each runs under the failure rule, as a button handler does.
    void OnDataEvent(long status) override;
    void OnDirectIOEvent(long eventNumber, long& data, std::wstring_view text) override;
    void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse) override;
    void OnStatusUpdateEvent(long data) override;
    void Guarded(const std::function<void()>& body);

    MainDialogSettings settings_;
    opos_client::ControlHost host_;
    opos_client::COposScanner& m_scanner;
    ReportBox reportBox_;
    TestReport report_;
    PropertyPages pages_;
    platform::ui::StatusBar statusBar_;
    LogoImage logo_;
    HICON icon_ = nullptr;      // shared resource icon: not destroyed
    bool refreshing_ = false;   // a timer refresh is running (its failure box lets more ticks in)
};

}  // namespace tool
