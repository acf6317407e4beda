// What the page and chooser tests share: a COM apartment, the scripted fake control behind a
// COposScanner, and a test report kept in a string at a fixed time.
#pragma once

#include "opos_client/COposScanner.h"
#include "opos_client/testing/FakeScannerControl.h"
#include "platform/com/ComApartment.h"
#include "tool/report/ReportClock.h"
#include "tool/report/TestReport.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace tool::testing {

// The report box of the main dialog, as a string.
class StringReportView final : public ReportView {
public:
    void InsertAtTop(std::wstring_view text) override { text_.insert(0, text); }
    const std::wstring& Text() const noexcept { return text_; }

private:
    std::wstring text_;
};

// Keystrokes into a drop-down combo box's edit field as the keyboard sends them, replacing its
// whole text (the box then selects the item of that text, or none).
inline void TypeIntoCombo(HWND combo, const wchar_t* text) {
    HWND edit = ::GetWindow(combo, GW_CHILD);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    for (const wchar_t* c = text; *c; ++c) ::SendMessageW(edit, WM_CHAR, *c, 1);
}

struct ScannerUnderTest {
    platform::com::ComApartment apartment;
    opos_client::testing::FakeControlPtr fake = opos_client::testing::FakeScannerControl::Create();
    opos_client::COposScanner scanner{platform::com::ComPtr<IDispatch>(static_cast<IDispatch*>(fake.Get()))};
    StringReportView view;
    ManualClock clock{14, 3, 27};
    TestReport report{view, clock};
};

}  // namespace tool::testing
