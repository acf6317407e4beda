// What the Windows tests of MorvantixOposSO.dll share: where the DLL is, its fixed names and
// GUIDs, and a late-bound driver that calls it through IDispatch as a control object does.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/DispatchCall.h"
#include "platform/com/Variant.h"
#include "platform/com/testing/ComTestSupport.h"

#include <oaidl.h>

#include <string>

namespace so_testing {

inline std::wstring DllPath() { return platform::com::testing::WinePath(MORVANTIX_SO_DLL); }

constexpr const wchar_t* kProgId = L"Morvantix.OPOS.ScannerSO";
constexpr const wchar_t* kClsidText = L"{2E8C6A14-5707-4CB4-914F-0153DDCA0047}";
constexpr const wchar_t* kLibIdText = L"{52B1019D-C118-4290-AE7A-EAA44CD7329A}";
constexpr const wchar_t* kIidText = L"{3BD9AE27-E5B7-4CF2-8B12-679AA808EC09}";
constexpr const wchar_t* kAppIdText = L"{C721D270-0D0A-419F-A0FE-99D858F4E801}";

struct CallResult {
    // Starts as a failure, so a result that no call has filled in cannot pass for success.
    HRESULT hr = E_FAIL;
    platform::com::UniqueVariant result;
    // Reads the union only when it holds a VT_I4. Anything else gives -99999, so a call that
    // returned no number fails a comparison with an expected code instead of yielding stray bytes.
    LONG Number() const { return result.Get()->vt == VT_I4 ? result.Get()->lVal : -99999; }
};

// Calls a service object by name with VARIANT arguments, as a control object must.
class Driver {
public:
    explicit Driver(platform::com::ComPtr<IDispatch> so) : so_(std::move(so)) {}

    // Resolves the name on each call and then invokes by its ID. An unknown name returns
    // DISP_E_UNKNOWNNAME without invoking anything. The arguments are a non-const reference, which
    // is why the overloads below build a named local first.
    CallResult Call(const wchar_t* name, platform::com::DispatchArguments& arguments) {
        CallResult call;
        const DISPID id = platform::com::LookUpName(so_.Get(), name);
        if (id == DISPID_UNKNOWN) {
            call.hr = DISP_E_UNKNOWNNAME;
            return call;
        }
        call.hr = platform::com::InvokeMethod(so_.Get(), id, arguments, call.result.Put());
        return call;
    }
    CallResult Call(const wchar_t* name) {
        platform::com::DispatchArguments none;
        return Call(name, none);
    }
    CallResult Call(const wchar_t* name, LONG value) {
        platform::com::DispatchArguments arguments;
        arguments.Add(platform::com::UniqueVariant::Int32(value));
        return Call(name, arguments);
    }

    // Takes the same by-name path as the other calls, so a failure on the way shows as -99999 and
    // not as a result code.
    LONG ResultCode() { return Call(L"GetPropertyNumber", 6).Number(); }
    // Passes the device class, the device name and a dispatch pointer, in that order. The pointer
    // is typed VT_DISPATCH but null, so no control object stands behind this driver.
    LONG Open() {
        platform::com::DispatchArguments arguments;
        arguments.Add(platform::com::UniqueVariant::String(L"Scanner"))
            .Add(platform::com::UniqueVariant::String(L"MorvantixScanner"));
        platform::com::UniqueVariant control;
        control->vt = VT_DISPATCH;
        control->pdispVal = nullptr;
        arguments.Add(std::move(control));
        return Call(L"OpenService", arguments).Number();
    }
    // The pointer is borrowed: the Driver keeps its own reference, and a caller who outlives it
    // needs another.
    IDispatch* Get() const { return so_.Get(); }

private:
    platform::com::ComPtr<IDispatch> so_;
};

}  // namespace so_testing
