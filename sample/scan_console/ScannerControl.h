// The OPOS Scanner control as a POS application sees it: plain calls, each one dispatch call.
#pragma once

#include <string>

#include "platform/com/ComPtr.h"
#include "sample/scan_console/ControlDispids.h"

namespace scan_console {

class ScannerControl {
public:
    // Creates "OPOS.Scanner"; check with IsCreated.
    ScannerControl();
    bool IsCreated() const noexcept { return static_cast<bool>(control_); }
    HRESULT CreationResult() const noexcept { return creation_; }
    IDispatch* Dispatch() const noexcept { return control_.Get(); }

    long Method(ControlDispid id);
    long Method(ControlDispid id, long argument);
    long Method(ControlDispid id, const std::wstring& argument);
    long GetNumber(ControlDispid id);
    bool GetBool(ControlDispid id);
    std::wstring GetString(ControlDispid id);
    void SetNumber(ControlDispid id, long value);
    void SetBool(ControlDispid id, bool value);

private:
    platform::com::ComPtr<IDispatch> control_;
    HRESULT creation_ = E_FAIL;
};

}  // namespace scan_console
