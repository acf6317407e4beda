// What the control object's tests share: paths of the build outputs, the control driven by
// DISPID as an application drives it, an application-side event sink, a service object of the
// test's own that can be made to misbehave, and a message loop.
#pragma once

#include "opos_client/ControlDispids.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchCall.h"
#include "platform/com/Variant.h"

#include <oaidl.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace control_testing {

std::wstring SoDllPath();
std::wstring ControlDllPath();
std::wstring InstallScript(const wchar_t* name);  // install\<name> in the source tree

// cmd /c install\<script> <device>; returns the exit code.
long RunInstallScript(const wchar_t* script, const std::wstring& device);

// Calls a DLL's registration export; loads the DLL for the process's lifetime.
HRESULT CallExport(const std::wstring& dll, const char* name);

// ---- the control, as an application drives it: by DISPID ----------------------------------------

class ControlDriver {
public:
    ControlDriver();  // creates "OPOS.Scanner"
    IDispatch* Get() const { return control_.Get(); }
    bool Created() const { return static_cast<bool>(control_); }
    void Release() { control_.Reset(); }

    LONG Number(DISPID property);
    bool Flag(DISPID property);  // VT_BOOL, true for any non-zero
    std::wstring Text(DISPID property);
    HRESULT Put(DISPID property, platform::com::UniqueVariant value);
    LONG Method(DISPID method, platform::com::DispatchArguments& arguments);
    LONG Method(DISPID method);
    LONG Open(const std::wstring& deviceName);

    // Connects sink to the control's events; false when the control refuses.
    bool Advise(IUnknown* sink);


private:
    platform::com::UniqueVariant Get(DISPID property);
    platform::com::ComPtr<IDispatch> control_;
    DWORD cookie_ = 0;
};


// ---- the application's event sink ----------------------------------------------------------------

struct ReceivedEvent {
    DISPID id;
    std::vector<LONG> numbers;  // the by-value numbers, in declared order
    DWORD thread;
};

class EventSink final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return --references_; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    std::vector<ReceivedEvent> events;  // the control's thread only
    LONG errorResponse = 0;             // written into ErrorEvent's pErrorResponse when non-zero
    LONG directIoData = 0;              // written into DirectIOEvent's pData when non-zero
    std::function<void()> onEvent;      // runs inside the handler
    HRESULT answer = S_OK;              // what the handler returns

private:
    std::atomic<ULONG> references_{1};
};

// ---- a service object of the test's own ----------------------------------------------------------------

// How the next fake service object behaves (set before Open).
struct FakeBehaviour {
    std::set<std::wstring> missingMethods;
    LONG openServiceResult = 0;
    LONG version = 1014002;
    LONG openResult = 0;
    std::function<void(IDispatch* control)> onClaim;  // runs inside ClaimDevice
    std::map<LONG, HRESULT> failingReads;  // property index: what its read returns
};

class FakeServiceObject final : public IDispatch {
public:
    static FakeBehaviour next;
    static std::atomic<int> live;
    static std::atomic<int> closeCalls;
    static IDispatch* lastControl;  // what the last OpenService was given (not a reference)

    FakeServiceObject();
    ~FakeServiceObject();
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override;

private:
    FakeBehaviour behaviour_;
    platform::com::ComPtr<IDispatch> control_;
    LONG resultCode_ = 0;
    std::atomic<ULONG> references_{1};
};

// Registers the fake's class for this process and its ProgID and device names in the registry.
class FakeServiceObjectInstallation {
public:
    static constexpr const wchar_t* kDevice = L"MorvantixTestFake";
    static constexpr const wchar_t* kNoProgIdDevice = L"MorvantixTestNoProgId";
    static constexpr const wchar_t* kBadProgIdDevice = L"MorvantixTestBadProgId";
    static constexpr const wchar_t* kUncreatableDevice = L"MorvantixTestUncreatable";
    FakeServiceObjectInstallation();
    ~FakeServiceObjectInstallation();

private:
    DWORD cookie_ = 0;
};

// ---- threads -----------------------------------------------------------------------------------------------

// Runs this thread's message loop (dispatching every message) until event is signalled or
// timeoutMs has passed; true when it was signalled.
bool RunMessageLoopUntil(HANDLE event, DWORD timeoutMs = 10000);

// Calls a method of the service-object side of the control by name, with numbers and a
// by-reference number as the last argument when byReference is not null.
HRESULT CallControlByName(IDispatch* control, const wchar_t* name, std::vector<LONG> numbers, LONG* byReference);

}  // namespace control_testing
