// Asking the user for a file name to save to, behind an interface a test replaces.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <optional>
#include <string>

namespace platform::ui {

struct SaveFileRequest {
    // Filter in the "Text Files (*.txt)|*.txt||" form ('|' separates description and pattern).
    std::wstring filter;
    std::wstring defaultExtension;  // without the dot; empty: none is added
    std::wstring initialName;
    DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;  // OFN_* of the common file dialog
};

class SaveFileDialog {
public:
    // The chosen path, or nullopt when the user cancelled (or the dialog failed; the real dialog
    // writes such a failure to the diagnostics log).
    virtual std::optional<std::wstring> AskSavePath(HWND owner, const SaveFileRequest& request) = 0;

protected:
    ~SaveFileDialog() = default;
};

// The common file dialog (GetSaveFileNameW, Explorer style).
class SystemSaveFileDialog final : public SaveFileDialog {
public:
    std::optional<std::wstring> AskSavePath(HWND owner, const SaveFileRequest& request) override;
};

}  // namespace platform::ui
