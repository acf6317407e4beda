// Data Count, Clear Input, Clear Input Properties, the three scan data buttons, Binary
// Conversion and Get Properties.
#include "platform/ui/DialogItems.h"
#include "tool/dump/PropertyDump.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/main_dialog/ScanvettaDlg.h"
#include "tool/names/NameTables.h"

namespace tool {

// Reads the count at the moment of the click; no dialog item is changed.
void CScanvettaDlg::OnBnClickedDataCount() {
    AddReportLine(L"Scanner: Data Count : " + std::to_wstring(m_scanner.GetDataCount()));
}

void CScanvettaDlg::OnBnClickedClearInput() {
    m_scanner.ClearInput();
    AddReportLineWithResult(L"Scanner: Clear Input");
}

void CScanvettaDlg::OnBnClickedClearInputProperties() {
    m_scanner.ClearInputProperties();
    AddReportLineWithResult(L"Scanner: Clear Input Properties");
    // The boxes hold text copied by earlier clicks, so clearing the control's properties does not
    // empty them; that has to be done here.
    for (int id : {IDC_SCAN_DATA_BOX, IDC_SCAN_DATA_LABEL_BOX, IDC_SCAN_DATA_TYPE_BOX})
        platform::ui::SetItemText(Handle(), id, L"");
}

void CScanvettaDlg::OnBnClickedScanData() {
    // One read serves both the box and the report, so the two show the same text even if the
    // control's data changes meanwhile.
    const std::wstring data = m_scanner.GetScanData();
    platform::ui::SetItemText(Handle(), IDC_SCAN_DATA_BOX, data);
    AddReportLine(L"Scanner: Scan Data : " + data);
}

void CScanvettaDlg::OnBnClickedScanDataLabel() {
    const std::wstring label = m_scanner.GetScanDataLabel();
    platform::ui::SetItemText(Handle(), IDC_SCAN_DATA_LABEL_BOX, label);
    AddReportLine(L"Scanner: Scan Data Label : " + label);
}

void CScanvettaDlg::OnBnClickedScanDataType() {
    // The number is turned into its name once, and the box and the report both get that text.
    const std::wstring type = ScanDataTypeToText(m_scanner.GetScanDataType());
    platform::ui::SetItemText(Handle(), IDC_SCAN_DATA_TYPE_BOX, type);
    AddReportLine(L"Scanner: Scan Data Type : " + type);
}

void CScanvettaDlg::OnBnClickedBinaryConversion() {
    static const wchar_t* const kEntries[] = {L"Scanner: Set Binary Conversion : OPOS_BC_NONE",
                                              L"Scanner: Set Binary Conversion : OPOS_BC_NIBBLE",
                                              L"Scanner: Set Binary Conversion : OPOS_BC_DECIMAL"};
    // With text typed into the box nothing is selected: index and item data are both -1 (CB_ERR),
    // and -1 is written as it is.
    const int index = platform::ui::ComboSelection(Handle(), IDC_BINARY_CONVERSION_BOX);
    // The item data is what gets written, while the index picks the report text. The box's entries
    // must therefore stay in the order of kEntries: index 1 reports OPOS_BC_NIBBLE whatever its
    // item data holds.
    const LPARAM data = platform::ui::ComboItemData(Handle(), IDC_BINARY_CONVERSION_BOX, index);
    m_scanner.SetBinaryConversion(static_cast<long>(data));
    // An index of -1 has no entry in kEntries, so that write adds no line.
    if (index >= 0 && index < 3) AddReportLineWithResult(kEntries[index]);
}

// The block goes straight into report_ and not through AddReportLine. An exception from a failed
// read passes through this handler.
void CScanvettaDlg::OnBnClickedGetProperties() { DumpProperties(m_scanner, report_); }

}  // namespace tool
