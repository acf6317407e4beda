/*
 * Drives the control from above as an automation client would and stands in for the service object
 * below it. ControlDriver creates the control by ProgID and works it through IDispatch; Open makes
 * the control create a FakeServiceObject through registry entries and a class factory set up here.
 * Calls back into the control go through CallControlByName, and EventSink records what then
 * reaches the application. Tests steer and watch the fake through its static members, and next
 * must be filled before Open because each fake copies it when constructed. RunMessageLoopUntil
 * lets the control's thread serve calls made on other threads.
 */
#include "control_object/tests/ControlTestSupport.h"

#include "control_object/MorvantixScannerControl_i.h"
#include "platform/com/Bstr.h"
#include "platform/com/testing/ComTestSupport.h"
#include "platform/win/UniqueHandle.h"

#include <map>

namespace control_testing {

using platform::com::ComPtr;
using platform::com::DispatchArguments;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;
using platform::com::testing::DeleteKeyTree;
using platform::com::testing::WinePath;

std::wstring SoDllPath() { return WinePath(MORVANTIX_SO_DLL); }
std::wstring ControlDllPath() { return WinePath(MORVANTIX_CONTROL_DLL); }
std::wstring InstallScript(const wchar_t* name) { return WinePath(MORVANTIX_INSTALL_DIR) + L"\\" + name; }

long RunInstallScript(const wchar_t* script, const std::wstring& device) {
    // cmd drops the first and the last quote of what follows /c: the whole command is quoted once more.
    return platform::com::testing::RunProgram(L"cmd.exe /c \"\"" + InstallScript(script) + L"\" \"" + device +
                                              L"\"\"");
}

HRESULT CallExport(const std::wstring& dll, const char* name) {
    HMODULE module = ::LoadLibraryW(dll.c_str());  // kept loaded: objects of it may still live
    if (!module) return HRESULT_FROM_WIN32(::GetLastError());
    // GCC and Clang accept void (*)() as a go-between for function pointer casts without a
    // warning. A missing export ends as E_NOTIMPL, a DLL that does not load as the Win32 error.
    auto function = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    return function ? function() : E_NOTIMPL;
}

// ---- ControlDriver ------------------------------------------------------------------------------------------

ControlDriver::ControlDriver() {
    CLSID clsid{};
    // A failed lookup or creation is not reported here but leaves control_ empty. The methods
    // below dereference it, so a test asserts Created() first.
    if (SUCCEEDED(::CLSIDFromProgID(L"OPOS.Scanner", &clsid)))
        ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control_.PutVoid());
}

UniqueVariant ControlDriver::Get(DISPID property) {
    DISPPARAMS none{};
    UniqueVariant value;
    control_->Invoke(property, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.Put(), nullptr,
                     nullptr);
    return value;
}

LONG ControlDriver::Number(DISPID property) {
    UniqueVariant value = Get(property);
    // The type is checked before the union is read. A property of another type gives -99999, which
    // fails a comparison with an expected value instead of passing by chance.
    return value->vt == VT_I4 ? value->lVal : -99999;
}

bool ControlDriver::Flag(DISPID property) {
    UniqueVariant value = Get(property);
    // False also stands for a value that is not a VT_BOOL, so only a true result proves the
    // property's type.
    return value->vt == VT_BOOL && value->boolVal != VARIANT_FALSE;
}

std::wstring ControlDriver::Text(DISPID property) {
    UniqueVariant value = Get(property);
    return value->vt == VT_BSTR ? std::wstring(UniqueBstr::ViewOf(value->bstrVal)) : L"<not a text>";
}

HRESULT ControlDriver::Put(DISPID property, UniqueVariant value) {
    // IDispatch wants the new value of a property put passed as an argument named
    // DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = value.Get();
    params.cArgs = 1;
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
    return control_->Invoke(property, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                            nullptr);
}

LONG ControlDriver::Method(DISPID method, DispatchArguments& arguments) {
    UniqueVariant result;
    // Two markers keep the failures apart: -88888 when the call itself failed, -99999 when it
    // succeeded but returned something other than a VT_I4.
    if (FAILED(platform::com::InvokeMethod(control_.Get(), method, arguments, result.Put()))) return -88888;
    return result->vt == VT_I4 ? result->lVal : -99999;
}

LONG ControlDriver::Method(DISPID method) {
    DispatchArguments none;
    return Method(method, none);
}

LONG ControlDriver::Open(const std::wstring& deviceName) {
    DispatchArguments arguments;
    arguments.Add(UniqueVariant::String(deviceName));
    return Method(opos_client::kOpen, arguments);
}

bool ControlDriver::Advise(IUnknown* sink) {
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(control_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()))) return false;
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(DIID__IOPOSScannerEvents, point.Put()))) return false;
    return SUCCEEDED(point->Advise(sink, &cookie_));
}

// ---- EventSink ------------------------------------------------------------------------------------------------

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__IOPOSScannerEvents)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    ReceivedEvent event{id, {}, ::GetCurrentThreadId()};
    // A by-reference number is recorded before it is overwritten, so numbers holds what was sent.
    // A direct I/O event with 12, a reference to 5 and a string gives {12, 5}, and with
    // directIoData at 99 the caller then finds 99. Zero in errorResponse or directIoData leaves
    // the caller's value alone.
    for (UINT i = params->cArgs; i-- > 0;) {  // declared order is the reverse of rgvarg
        VARIANT& argument = params->rgvarg[i];
        if (argument.vt == VT_I4) event.numbers.push_back(argument.lVal);
        if (argument.vt == (VT_BYREF | VT_I4)) {
            event.numbers.push_back(*argument.plVal);
            if (id == 3 && errorResponse) *argument.plVal = errorResponse;
            if (id == 2 && directIoData) *argument.plVal = directIoData;
        }
    }
    // Stored before the handler runs, so onEvent already finds its own event in the list. A
    // failing answer does not undo the record.
    events.push_back(event);
    if (onEvent) onEvent();
    return answer;
}

// ---- FakeServiceObject ------------------------------------------------------------------------------------------

FakeBehaviour FakeServiceObject::next;
// Atomic because a fake may be released or called on a thread other than the one reading the
// counts.
std::atomic<int> FakeServiceObject::live{0};
std::atomic<int> FakeServiceObject::closeCalls{0};
// A plain pointer without a reference. A test that uses it after the control's release has to hold
// a ComPtr of its own.
IDispatch* FakeServiceObject::lastControl = nullptr;

namespace {

// The ids are the fake's own and must match the cases in Invoke. A name listed here without a case
// there still succeeds, through the default branch.
const std::map<std::wstring, DISPID>& FakeNames() {
    static const std::map<std::wstring, DISPID> names = {
        {L"GetPropertyNumber", 1}, {L"SetPropertyNumber", 2}, {L"GetPropertyString", 3},
        {L"SetPropertyString", 4}, {L"OpenService", 5},       {L"CloseService", 6},
        {L"ClaimDevice", 7},       {L"ReleaseDevice", 8},     {L"CheckHealth", 9},
        {L"ClearInput", 10},       {L"DirectIO", 11},         {L"COFreezeEvents", 12},
        {L"GetOpenResult", 13},    {L"ClearInputProperties", 14}, {L"RetrieveStatistics", 15},
        {L"UpdateStatistics", 16}, {L"ResetStatistics", 17},  {L"CompareFirmwareVersion", 18},
        {L"UpdateFirmware", 19}};
    return names;
}

// Must stay equal to kFakeClsidText: the factory is registered under this value, while the
// registry leads the control to the text.
const CLSID kFakeClsid = {0x7D1C2E55, 0x3A4B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
const wchar_t* kFakeClsidText = L"{7D1C2E55-3A4B-4C6D-8E9F-102132435465}";
// Differs from the fake's class in the last digit. Its InprocServer32 names a file that does not
// exist, so the ProgID resolves but creation fails.
const wchar_t* kUncreatableClsidText = L"{7D1C2E55-3A4B-4C6D-8E9F-102132435466}";
const std::wstring kDevices = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner\\";

void SetString(HKEY root, const std::wstring& path, const wchar_t* value) {
    ::RegSetKeyValueW(root, path.c_str(), nullptr, REG_SZ, value,
                      static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

void CreateKey(HKEY root, const std::wstring& path) {
    platform::win::UniqueRegKey key;
    ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr);
}

// Lives as a global for the whole process, so the reference counts are constants and nothing
// deletes it.
class FakeFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        // Attach takes over the new object's first reference. On return the caller's reference is
        // the one left, and a refused interface deletes the fake at once.
        ComPtr<IDispatch> object = ComPtr<IDispatch>::Attach(new FakeServiceObject());
        return object->QueryInterface(iid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

FakeFactory fakeFactory;

}  // namespace

// Takes a copy, so changing next later does not affect a fake that already exists.
FakeServiceObject::FakeServiceObject() : behaviour_(next) { ++live; }
FakeServiceObject::~FakeServiceObject() { --live; }

STDMETHODIMP FakeServiceObject::QueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FakeServiceObject::Release() {
    // The count is kept in a local because references_ is gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP FakeServiceObject::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

STDMETHODIMP FakeServiceObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    auto found = FakeNames().find(names[0]);
    // A name in missingMethods is refused just like an unknown one, which lets a test play a
    // service object that lacks that method.
    if (found == FakeNames().end() || behaviour_.missingMethods.count(names[0])) {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = found->second;
    return S_OK;
}

STDMETHODIMP FakeServiceObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                       UINT*) {
    auto numberResult = [&](LONG value) {
        if (result) {
            result->vt = VT_I4;
            result->lVal = value;
        }
        return S_OK;
    };
    // Arguments lie in rgvarg in reverse: of three, declared index 0 is rgvarg[2] and index 2 is
    // rgvarg[0].
    auto argument = [&](UINT declaredIndex) -> VARIANT& { return params->rgvarg[params->cArgs - 1 - declaredIndex]; };
    // Number and string reads share this table, keyed by property index. The stored result is
    // returned before the switch, with the result variant untouched.
    if ((id == 1 || id == 3) && behaviour_.failingReads.count(argument(0).lVal))
        return behaviour_.failingReads.at(argument(0).lVal);
    switch (id) {
    case 1: {  // GetPropertyNumber
        const LONG index = argument(0).lVal;
        if (index == 8) return numberResult(behaviour_.version);
        // Returns what the last OpenService left, until a close, a claim or a call handled by the
        // default branch sets it back to 0.
        if (index == 6) return numberResult(resultCode_);
        if (index == 9) return numberResult(control_ ? 2 : 1);
        return numberResult(0);
    }
    case 3:  // GetPropertyString
        if (result) {
            result->vt = VT_BSTR;
            result->bstrVal = ::SysAllocString((L"Fake " + std::to_wstring(argument(0).lVal)).c_str());
        }
        return S_OK;
    case 5:  // OpenService
        // The third argument is the control's own IDispatch, through which tests later raise
        // events.
        control_ = ComPtr<IDispatch>(argument(2).pdispVal);
        lastControl = control_.Get();
        resultCode_ = behaviour_.openServiceResult;
        return numberResult(behaviour_.openServiceResult);
    case 6:  // CloseService
        ++closeCalls;
        resultCode_ = 0;
        return numberResult(0);
    case 7:  // ClaimDevice
        // Runs on the claiming thread while the control is still inside its call, so the hook can
        // test events that arrive during a claim.
        if (behaviour_.onClaim) behaviour_.onClaim(control_.Get());
        resultCode_ = 0;
        return numberResult(0);
    case 13:
        return numberResult(behaviour_.openResult);
    // The by-reference parameters, each written from what came in, so that a test sees both
    // directions: DirectIO, RetrieveStatistics, CompareFirmwareVersion.
    case 11: {
        *argument(1).plVal = argument(0).lVal * 1000 + *argument(1).plVal;
        // With 12 and 5 coming in, the number above becomes 12 * 1000 + 5 = 12005. The temporary
        // owns the incoming string and frees it at the end of its statement, so text must be
        // replaced right after; Release passes the new string to the caller.
        BSTR& text = *argument(2).pbstrVal;
        platform::com::UniqueBstr echo(L"echo " + platform::com::UniqueBstr::Attach(text).Str());
        text = echo.Release();
        return numberResult(0);
    }
    case 15: {
        // Same change of ownership as for DirectIO: the old string is freed and the caller
        // receives the wrapped one.
        BSTR& buffer = *argument(0).pbstrVal;
        platform::com::UniqueBstr document(L"<UPOSStat>" + platform::com::UniqueBstr::Attach(buffer).Str() +
                                           L"</UPOSStat>");
        buffer = document.Release();
        return numberResult(0);
    }
    // The second parameter receives the length of the first, so "1.20" gives 4.
    case 18:
        *argument(1).plVal = static_cast<LONG>(platform::com::UniqueBstr::ViewOf(argument(0).bstrVal).size());
        return numberResult(0);
    default:
        resultCode_ = 0;
        return numberResult(0);
    }
}

// Needs the apartment to exist already. The fake's class gets no InprocServer32 entry, since COM
// finds the registered factory within the process. Of the four devices one opens; the others stop
// at a missing ProgID, an unregistered ProgID and a class that cannot be created.
FakeServiceObjectInstallation::FakeServiceObjectInstallation() {
    ::CoRegisterClassObject(kFakeClsid, &fakeFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Morvantix.Test.FakeSO\\CLSID", kFakeClsidText);
    SetString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Morvantix.Test.Uncreatable\\CLSID", kUncreatableClsidText);
    SetString(HKEY_LOCAL_MACHINE,
              std::wstring(L"Software\\Classes\\CLSID\\") + kUncreatableClsidText + L"\\InprocServer32",
              L"C:\\nowhere\\MissingServiceObject.dll");
    SetString(HKEY_LOCAL_MACHINE, kDevices + kDevice, L"Morvantix.Test.FakeSO");
    // The key exists but has no default value, unlike a device that is not installed at all.
    CreateKey(HKEY_LOCAL_MACHINE, kDevices + kNoProgIdDevice);
    SetString(HKEY_LOCAL_MACHINE, kDevices + kBadProgIdDevice, L"Morvantix.NoSuch.ProgId");
    SetString(HKEY_LOCAL_MACHINE, kDevices + kUncreatableDevice, L"Morvantix.Test.Uncreatable");
}

FakeServiceObjectInstallation::~FakeServiceObjectInstallation() {
    if (cookie_) ::CoRevokeClassObject(cookie_);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Morvantix.Test.FakeSO");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Morvantix.Test.Uncreatable");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\CLSID\\") + kUncreatableClsidText);
    for (const wchar_t* device : {kDevice, kNoProgIdDevice, kBadProgIdDevice, kUncreatableDevice})
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kDevices + device);
}

// ---- threads ---------------------------------------------------------------------------------------------------

bool RunMessageLoopUntil(HANDLE event, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100
        // gives 0x200, or 512 ms. The check that follows keeps timeoutMs - elapsed above zero.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        // The event has index 0 and wins when messages are waiting too; WAIT_OBJECT_0 + 1 means
        // messages alone.
        const DWORD wait = ::MsgWaitForMultipleObjects(1, &event, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) return true;
        if (wait != WAIT_OBJECT_0 + 1) return false;
        MSG message;
        // PeekMessageW also delivers messages sent from other threads, which is how their calls
        // into the control get served. The queue is emptied because the wait wakes for new input,
        // not for messages already seen.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// The by-reference argument is added last, so SOError with three numbers and a response passes
// four. It must stay valid until the call returns.
HRESULT CallControlByName(IDispatch* control, const wchar_t* name, std::vector<LONG> numbers, LONG* byReference) {
    const DISPID id = platform::com::LookUpName(control, name);
    if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    DispatchArguments arguments;
    for (LONG number : numbers) arguments.Add(UniqueVariant::Int32(number));
    if (byReference) arguments.Add(UniqueVariant::Int32Ref(byReference));
    return platform::com::InvokeMethod(control, id, arguments, nullptr);
}

}  // namespace control_testing
