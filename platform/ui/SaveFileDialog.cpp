#include "platform/ui/SaveFileDialog.h"

#include <commdlg.h>

#include "platform/diag/Log.h"

#include <vector>

namespace platform::ui {

std::optional<std::wstring> SystemSaveFileDialog::AskSavePath(HWND owner, const SaveFileRequest& request) {
    // The common dialog wants the filter as zero-separated pairs ending in two zeros.
    std::wstring filter = request.filter;
    for (wchar_t& c : filter) {
        if (c == L'|') c = L'\0';
    }
    filter.push_back(L'\0');
    filter.push_back(L'\0');

    std::vector<wchar_t> path(32768, L'\0');
    request.initialName.copy(path.data(), path.size() - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
    dialog.Flags = request.flags | OFN_EXPLORER;
    if (!::GetSaveFileNameW(&dialog)) {
        // Either way nothing is saved; only a failure (not a cancel) is worth a line.
        const DWORD error = ::CommDlgExtendedError();
        if (error != 0) platform::diag::Error("ui", "the save dialog failed: error 0x%lX", static_cast<unsigned long>(error));
        return std::nullopt;
    }
    return std::wstring(path.data());
}

}  // namespace platform::ui
