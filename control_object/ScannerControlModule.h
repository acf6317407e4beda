// The module object of MorvantixScannerControl.dll. Its registration never replaces an OPOS
// Scanner control object that another file has registered: the official control objects, where
// they are installed, stay in charge.
#pragma once

#include "platform/com/ComModule.h"

#include <string>

class ScannerControlModule : public platform::com::ComModule {
public:
    ScannerControlModule() noexcept;

    // Refused with HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when another file holds the class.
    HRESULT RegisterServer() noexcept override;
    // Leaves another file's registration alone (S_FALSE).
    HRESULT UnregisterServer() noexcept override;
    // Window classes of a DLL outlive it unless it removes them.
    void Unload() noexcept override;
};

// held: true when the OPOS Scanner class or the "OPOS.Scanner" ProgID belongs to a file of
// another name than ours. A registration of our own file name (from any folder) is ours to
// replace. A registration that cannot be read is nobody's to replace: its error is returned.
HRESULT IsOposScannerHeldByAnotherFile(const std::wstring& ourModulePath, bool& held);

