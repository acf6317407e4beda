// COposScanner: an OPOS Scanner control object as plain calls. One member per member of the
// control that applications use; each is exactly one IDispatch::Invoke by DISPID, and nothing
// else: no checking, no caching, no conversion beyond the calling convention below.
//
// Calling convention:
//   - VT_I4 values are long.
//   - VT_BOOL arguments come from a BOOL: 0 is sent as VARIANT_FALSE, any other value as
//     VARIANT_TRUE. VT_BOOL results come back as a BOOL that is 1 for any non-zero VARIANT_BOOL,
//     else 0.
//   - VT_BSTR arguments are copied from the caller's text; VT_BSTR results are owned by the
//     returned std::wstring (the control's BSTR is freed inside the call).
//   - RetrieveStatistics passes the caller's BSTR by reference: the control may free it and put
//     another in its place, which the caller then owns (inside its UniqueBstr).
//   - Writes (Set...) return nothing; methods return the control's long result.
//
// Failures: OPOS outcomes are results, never failures. A call that fails at the COM level
// (Invoke returns a failure, or the control raises an exception, or a result cannot be converted
// to the member's type) throws platform::com::ComError with the HRESULT and the control's
// description (from EXCEPINFO, else from IErrorInfo). A scanner without a control throws
// ComError(E_POINTER). In a dialog handler platform::ui's dispatch layer catches it (Dialog.h).
//
// Threads: the control is an apartment object; call only on the thread that created it.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

#include <oaidl.h>

#include <string>
#include <string_view>

namespace opos_client {

class COposScanner {
public:
    COposScanner() = default;
    explicit COposScanner(platform::com::ComPtr<IDispatch> control) noexcept : control_(std::move(control)) {}

    void Attach(platform::com::ComPtr<IDispatch> control) noexcept { control_ = std::move(control); }
    void Detach() noexcept { control_.Reset(); }
    IDispatch* Dispatch() const noexcept { return control_.Get(); }
    bool IsAttached() const noexcept { return static_cast<bool>(control_); }

    // Properties, in DISPID order.
    BOOL GetAutoDisable();                     // 10
    void SetAutoDisable(BOOL value);
    long GetBinaryConversion();                // 11
    void SetBinaryConversion(long value);
    long GetCapPowerReporting();               // 12
    std::wstring GetCheckHealthText();         // 13
    BOOL GetClaimed();                         // 14
    long GetDataCount();                       // 15
    BOOL GetDataEventEnabled();                // 16
    void SetDataEventEnabled(BOOL value);
    BOOL GetDeviceEnabled();                   // 17
    void SetDeviceEnabled(BOOL value);
    BOOL GetFreezeEvents();                    // 18
    void SetFreezeEvents(BOOL value);
    long GetPowerNotify();                     // 20
    void SetPowerNotify(long value);
    long GetPowerState();                      // 21
    long GetResultCode();                      // 22
    long GetResultCodeExtended();              // 23
    long GetState();                           // 24
    std::wstring GetControlObjectDescription();  // 25
    long GetControlObjectVersion();            // 26
    std::wstring GetServiceObjectDescription();  // 27
    long GetServiceObjectVersion();            // 28
    std::wstring GetDeviceDescription();       // 29
    std::wstring GetDeviceName();              // 30

    // Methods.
    long CheckHealth(long level);              // 31
    long ClaimDevice(long timeout);            // 32
    long ClearInput();                         // 33
    long Close();                              // 35
    long Open(std::wstring_view deviceName);   // 37
    long ReleaseDevice();                      // 38

    BOOL GetCapStatisticsReporting();          // 39
    BOOL GetCapUpdateStatistics();             // 40
    long ResetStatistics(std::wstring_view statisticsBuffer);   // 41
    // buffer goes in and comes back as the control left it (possibly another BSTR).
    long RetrieveStatistics(platform::com::UniqueBstr& buffer);  // 42
    long UpdateStatistics(std::wstring_view statisticsBuffer);  // 43
    BOOL GetCapCompareFirmwareVersion();       // 44
    BOOL GetCapUpdateFirmware();               // 45
    long ClearInputProperties();               // 48
    long GetOpenResult();                      // 49
    BOOL GetDecodeData();                      // 50
    void SetDecodeData(BOOL value);
    std::wstring GetScanData();                // 51
    std::wstring GetScanDataLabel();           // 52
    long GetScanDataType();                    // 53

private:
    platform::com::ComPtr<IDispatch> control_;
};

}  // namespace opos_client
