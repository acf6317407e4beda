/*
 * Registers the common controls, opens the settings' registry key purely as a presence test and,
 * only if that succeeds, blocks in the modal main dialog.
 */
#include "tool/app/StartUp.h"

#include <commctrl.h>

#include "platform/ui/MessageBox.h"
#include "platform/win/UniqueHandle.h"

namespace tool {

RegistryKeyPath InstalledControlKey() { return {HKEY_CLASSES_ROOT, L"OPOS.Scanner"}; }

StartUpOutcome RunScanvetta(const StartUpSettings& settings) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExW(settings.controlKey.root, settings.controlKey.path.c_str(), 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS) {
        platform::ui::ShowMessageBox(nullptr, L"Cannot find the OPOS Common Control Objects", L"Warning",
                                     MB_OK | MB_ICONWARNING);
        return StartUpOutcome::kControlNotInstalled;
    }
    // Only the key's presence matters, so the handle is not held while the dialog runs.
    key.reset();

    CScanvettaDlg dialog(settings.dialog);
    // Only -1 counts as failure; every other result is a normal close.
    return dialog.DoModal(nullptr) == -1 ? StartUpOutcome::kDialogFailed : StartUpOutcome::kDialogClosed;
}

}  // namespace tool
