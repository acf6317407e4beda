/*
 * Wires the dialog's commands, notifications and messages to their handlers, fills the window at
 * start and keeps the status panes current. The constructor registers the handlers; OnInitDialog
 * then creates the control, and after it the logo, report box, pages, combo box and status bar,
 * with the timer last. Timer ticks pass through OnTimer to UpdateStatusPane, which reads the
 * control afresh. The flag refreshing_ stops one refresh from starting inside another, and
 * OnDestroy ends the timer before it gives up the control.
 */
#include "tool/main_dialog/ScanvettaDlg.h"

#include "platform/com/ComError.h"
#include "platform/diag/Log.h"
#include "platform/ui/DialogItems.h"
#include "platform/ui/MessageBox.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/report/PaneTexts.h"

namespace tool {

namespace {

constexpr UINT_PTR kStatusTimer = 0;
constexpr UINT kStatusTimerPeriodMs = 500;
constexpr int kStatusBarId = 0xE801;  // the usual ID of a window's status bar

struct BinaryConversionItem {
    const wchar_t* text;
    long value;  // OPOS_BC_*
};
// Each text is handed to the combo box together with its value; InitBinaryConversionBox then
// selects index 0, None.
constexpr BinaryConversionItem kBinaryConversions[] = {{L"None", 0}, {L"Nibble", 1}, {L"Decimal", 2}};

}  // namespace

// Members are initialized in the order the class declares them, and several take references to
// earlier ones: m_scanner comes out of host_, report_ uses reportBox_, and pages_ uses both
// m_scanner and report_. Moving a declaration in the class can therefore break this. The clock is
// dereferenced here, so it must not be null.
CScanvettaDlg::CScanvettaDlg(const MainDialogSettings& settings)
    : Dialog(::GetModuleHandleW(nullptr), IDD_SCANVETTA_DIALOG),
      settings_(settings),
      host_(settings.controlFactory),
      m_scanner(host_.Scanner()),
      report_(reportBox_, *settings.clock),
      pages_(m_scanner, report_) {
    BindHandlers();
}

CScanvettaDlg::~CScanvettaDlg() = default;

void CScanvettaDlg::BindHandlers() {
    const std::pair<int, void (CScanvettaDlg::*)()> buttons[] = {
        {IDC_OPEN, &CScanvettaDlg::OnBnClickedOpen},
        {IDC_CLOSE, &CScanvettaDlg::OnBnClickedClose},
        {IDC_CLAIM, &CScanvettaDlg::OnBnClickedClaim},
        {IDC_RELEASE, &CScanvettaDlg::OnBnClickedRelease},
        {IDC_ENABLE_DEVICE, &CScanvettaDlg::OnBnClickedEnableDevice},
        {IDC_DISABLE_DEVICE, &CScanvettaDlg::OnBnClickedDisableDevice},
        {IDC_ALWAYS_ENABLE_DATA_EVENT, &CScanvettaDlg::OnBnClickedAlwaysEnableDataEvent},
        {IDC_BINARY_CONVERSION, &CScanvettaDlg::OnBnClickedBinaryConversion},
        {IDC_DATA_COUNT, &CScanvettaDlg::OnBnClickedDataCount},
        {IDC_CLEAR_INPUT, &CScanvettaDlg::OnBnClickedClearInput},
        {IDC_CLEAR_INPUT_PROPERTIES, &CScanvettaDlg::OnBnClickedClearInputProperties},
        {IDC_SCAN_DATA, &CScanvettaDlg::OnBnClickedScanData},
        {IDC_SCAN_DATA_LABEL, &CScanvettaDlg::OnBnClickedScanDataLabel},
        {IDC_SCAN_DATA_TYPE, &CScanvettaDlg::OnBnClickedScanDataType},
        {IDC_GET_PROPERTIES, &CScanvettaDlg::OnBnClickedGetProperties},
        {IDC_CLEAR_REPORT, &CScanvettaDlg::OnBnClickedClearReport},
        {IDC_SAVE_TO_FILE, &CScanvettaDlg::OnBnClickedSaveToFile},
    };
    // The init-capture copies the member pointer: the table is a local array that is gone when a
    // click arrives, and C++17 does not let a lambda capture a structured binding by its plain
    // name.
    for (const auto& [id, handler] : buttons) OnCommand(id, BN_CLICKED, [this, handler = handler] { (this->*handler)(); });
    // These five boxes share one handler, which learns from the captured ID which box was clicked.
    for (int id : {IDC_ENABLE_DATA_EVENT, IDC_DECODE_DATA, IDC_AUTO_DISABLE, IDC_FREEZE_EVENTS, IDC_POWER_NOTIFY})
        OnCommand(id, BN_CLICKED, [this, id] { OnPropertyCheckBox(id); });

    OnNotify(IDC_PAGES_TAB, TCN_SELCHANGE, [this](NMHDR&) -> LRESULT {
        pages_.ShowSelected();
        return 0;
    });
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (id == kStatusTimer) OnTimer();
        return std::nullopt;  // every timer message also gets the default handling
    });
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return OnPaint(); });
    OnMessage(WM_QUERYDRAGICON, [this](WPARAM, LPARAM) -> std::optional<LRESULT> {
        return reinterpret_cast<LRESULT>(icon_);
    });
    OnMessage(WM_SIZE, [this](WPARAM, LPARAM) { return OnSize(); });
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) -> std::optional<LRESULT> {
        OnDestroy();
        return std::nullopt;
    });
}

// Every step after the control's creation may fail without ending the dialog: a failure is logged
// and the next step runs. Returning TRUE lets the dialog manager set the initial focus.
BOOL CScanvettaDlg::OnInitDialog() {
    // The control first: without it nothing else of the dialog is of use.
    const HRESULT created = host_.Create(Item(IDC_SCANNER_CONTROL), *this);
    if (FAILED(created)) {
        platform::diag::Error("scanvetta", "the OPOS Scanner control object cannot be created: 0x%08lX",
                              static_cast<unsigned long>(created));
        platform::ui::ShowMessageBox(
            Handle(),
            L"Cannot create the OPOS Scanner control object.\r\n\r\n" + platform::com::ComError(created, L"").Text(),
            L"Scanvetta", MB_OK | MB_ICONERROR);
        EndDialog(-1);
        // EndDialog only marks the dialog for closing; the window is destroyed after this handler
        // has returned. The early return keeps the steps below from reading a control that was not
        // created.
        return TRUE;
    }

    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    icon_ = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED));
    ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    InitLogo();

    reportBox_.Attach(Item(IDC_REPORT));
    if (!pages_.Create(Item(IDC_PAGES_TAB))) {
        // The rest of the dialog works without them.
        platform::diag::Error("scanvetta", "the property pages could not be created");
    }
    InitBinaryConversionBox();
    // Comes before the first pane texts, which are written into this bar.
    InitStatusBar();
    UpdateStatusPane(ID_INDICATOR_STATE);
    UpdateStatusPane(ID_INDICATOR_DATA_EVENT);
    statusBar_.SetText(2, DataCountPaneText(m_scanner.GetDataCount()));
    // Without it the status panes only change on a button's click: the dialog still works.
    if (!::SetTimer(Handle(), kStatusTimer, kStatusTimerPeriodMs, nullptr))
        platform::diag::Error("scanvetta", "no status timer (error %lu): the panes refresh only on actions",
                              ::GetLastError());
    return TRUE;
}

void CScanvettaDlg::InitLogo() {
    const HRESULT loaded = logo_.Load(::GetModuleHandleW(nullptr), IDB_LOGO_PNG);
    if (FAILED(loaded)) {
        // The dialog works without its logo.
        platform::diag::Error("scanvetta", "the logo could not be decoded: 0x%08lX", static_cast<unsigned long>(loaded));
        return;
    }
    // The item shows the bitmap that logo_ owns, so logo_ must keep it as long as the picture is
    // on screen. The size is set after the image because a static item may resize itself when it
    // is given a bitmap.
    HWND picture = Item(IDC_LOGO);
    ::SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_.Bitmap()));
    ::SetWindowPos(picture, nullptr, 0, 0, 125, 62, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CScanvettaDlg::InitBinaryConversionBox() {
    for (const auto& item : kBinaryConversions)
        platform::ui::AddComboItem(Handle(), IDC_BINARY_CONVERSION_BOX, item.text, item.value);
    platform::ui::SetComboSelection(Handle(), IDC_BINARY_CONVERSION_BOX, 0);
}

void CScanvettaDlg::InitStatusBar() {
    if (!statusBar_.Create(*this, kStatusBarId, 3)) {
        // The panes are then not shown; the rest works.
        platform::diag::Error("scanvetta", "the status bar could not be created");
    }
}

void CScanvettaDlg::AddReportLineWithResult(std::wstring_view text) {
    report_.AddLineWithResult(text, m_scanner.GetResultCode());
}

// Each indicator maps to one pane: state to 0, data event to 1, data count to 2; other values
// change nothing. The flags count as true for any nonzero value, not just VARIANT_TRUE. State 2
// with both flags set, for example, gives "Idle, Claimed, Enabled".
void CScanvettaDlg::UpdateStatusPane(int indicator) {
    switch (indicator) {
    case ID_INDICATOR_STATE: {
        const long state = m_scanner.GetState();
        const bool claimed = m_scanner.GetClaimed() != 0;
        const bool enabled = m_scanner.GetDeviceEnabled() != 0;
        statusBar_.SetText(0, StatePaneText(state, claimed, enabled));
        break;
    }
    case ID_INDICATOR_DATA_EVENT:
        statusBar_.SetText(1, DataEventPaneText(m_scanner.GetDataEventEnabled() != 0));
        break;
    case ID_INDICATOR_DATA_COUNT:
        statusBar_.SetText(2, DataCountPaneText(m_scanner.GetDataCount()));
        break;
    default:
        break;
    }
}

void CScanvettaDlg::OnTimer() {
    // A failing control would otherwise stack one failure box per tick: while a refresh (and its
    // box) runs, further ticks are let go.
    if (refreshing_) return;
    refreshing_ = true;
    // The data event pane is left out of the timed refresh; it changes only when a handler asks
    // for it.
    platform::ui::RunGuarded(Handle(), FailureCaption(), [this] {
        UpdateStatusPane(ID_INDICATOR_STATE);
        UpdateStatusPane(ID_INDICATOR_DATA_COUNT);
    });
    // Also reached after a failed refresh, once its box is closed, so the next tick tries again.
    refreshing_ = false;
}

// Only a minimized window is painted here. The test comes before BeginPaint, which would validate
// the update region and leave the default handling nothing to paint.
std::optional<LRESULT> CScanvettaDlg::OnPaint() {
    if (!::IsIconic(Handle())) return std::nullopt;
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(Handle(), &paint);
    ::SendMessageW(Handle(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(Handle(), &client);
    // Centres the icon, with an odd pixel rounded up: a client width of 37 and an icon width of 32
    // give (37 - 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, icon_);
    ::EndPaint(Handle(), &paint);
    return 0;
}

// Takes the vertical scroll bar style off again whenever a size message finds it set; the default
// handling of the message follows in either case.
std::optional<LRESULT> CScanvettaDlg::OnSize() {
    const LONG_PTR style = ::GetWindowLongPtrW(Handle(), GWL_STYLE);
    if (style & WS_VSCROLL) ::SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VSCROLL));
    return std::nullopt;
}

// Also runs when the control could not be created and the dialog ends early; no timer exists then,
// and KillTimer just reports failure. Stopping the timer first means no new tick is produced for a
// control that is gone.
void CScanvettaDlg::OnDestroy() {
    ::KillTimer(Handle(), kStatusTimer);
    host_.Destroy();  // the control goes with the window; nothing is called on it
}

// Gives the event handlers the same failure handling as the timer's refresh, with this dialog as
// the owner of the box.
void CScanvettaDlg::Guarded(const std::function<void()>& body) {
    platform::ui::RunGuarded(Handle(), FailureCaption(), body);
}

}  // namespace tool
