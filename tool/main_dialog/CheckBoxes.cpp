// The check boxes that write one property each, and "Always Enable Data Event". A write the
// control refuses (ResultCode not 0) puts the box back as it was before the click.
#include "platform/ui/DialogItems.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/main_dialog/ScanvettaDlg.h"

namespace tool {

namespace {

struct PropertyBox {
    int id;
    const wchar_t* trueText;
    const wchar_t* falseText;
    void (*write)(opos_client::COposScanner&, bool);
};

constexpr PropertyBox kPropertyBoxes[] = {
    {IDC_ENABLE_DATA_EVENT, L"Scanner: Set Data Event Enabled : True", L"Scanner: Set Data Event Enabled : False",
     [](opos_client::COposScanner& s, bool on) { s.SetDataEventEnabled(on); }},
    {IDC_DECODE_DATA, L"Scanner: Set Decode Data : True", L"Scanner: Set Decode Data : False",
     [](opos_client::COposScanner& s, bool on) { s.SetDecodeData(on); }},
    {IDC_AUTO_DISABLE, L"Scanner: Set Auto Disable : True", L"Scanner: Set Auto Disable : False",
     [](opos_client::COposScanner& s, bool on) { s.SetAutoDisable(on); }},
    {IDC_FREEZE_EVENTS, L"Scanner: Set Freeze Events : True", L"Scanner: Set Freeze Events : False",
     [](opos_client::COposScanner& s, bool on) { s.SetFreezeEvents(on); }},
    // OPOS_PN_ENABLED 1, OPOS_PN_DISABLED 0
    {IDC_POWER_NOTIFY, L"Scanner: Set Power Notify : True", L"Scanner: Set Power Notify : False",
     [](opos_client::COposScanner& s, bool on) { s.SetPowerNotify(on ? 1 : 0); }},
};

}  // namespace

void CScanvettaDlg::OnPropertyCheckBox(int id) {
    for (const PropertyBox& box : kPropertyBoxes) {
        if (box.id != id) continue;
        const bool checked = platform::ui::IsChecked(Handle(), id);  // auto box: already the new state
        box.write(m_scanner, checked);
        AddReportLineWithResult(checked ? box.trueText : box.falseText);
        if (m_scanner.GetResultCode() != 0) platform::ui::SetChecked(Handle(), id, !checked);
        if (id == IDC_ENABLE_DATA_EVENT) UpdateStatusPane(ID_INDICATOR_DATA_EVENT);
        return;
    }
}

void CScanvettaDlg::OnBnClickedAlwaysEnableDataEvent() {
    using namespace platform::ui;
    if (IsChecked(Handle(), IDC_ALWAYS_ENABLE_DATA_EVENT)) {
        m_scanner.SetDataEventEnabled(TRUE);
        AddReportLineWithResult(L"Scanner: Set Data Event Enabled : True");
        if (m_scanner.GetResultCode() != 0) {
            SetChecked(Handle(), IDC_ALWAYS_ENABLE_DATA_EVENT, false);
        } else {
            // While the option is on, data events cannot be switched off by hand.
            SetChecked(Handle(), IDC_ENABLE_DATA_EVENT, true);
            EnableItem(Handle(), IDC_ENABLE_DATA_EVENT, false);
        }
    } else {
        EnableItem(Handle(), IDC_ENABLE_DATA_EVENT, true);
    }
    UpdateStatusPane(ID_INDICATOR_DATA_EVENT);
}

}  // namespace tool
