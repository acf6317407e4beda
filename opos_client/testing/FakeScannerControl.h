// A scripted OPOS Scanner control object for tests: an in-process COM object with the 39 members
// and the four events of an OPOS Scanner control, recording every call with its arguments and
// answering with results the test sets per member. It offers what ControlHost needs of any
// control: IDispatch, IProvideClassInfo(2) from a type library of its own (FakeScannerControl.idl,
// built with widl; its event interface has its own IID, so a host that finds it has really read
// the class information), IConnectionPointContainer with one connection point, and, when asked
// for, a minimal IOleObject that records SetExtent.
//
// Nothing is registered: tests hand FakeScannerControl::Factory(...) to ControlHost in place of
// the system factory. The type library is read from the build tree (its path is compiled in).
//
// Invoke does not go through the type library: it records the raw DISPPARAMS (arguments in
// declared order, deep copies) so tests see exactly the VARTYPEs the caller sent. Answers:
//   - a failure set with Fail(dispid, ...) is returned as DISP_E_EXCEPTION with an EXCEPINFO
//     carrying that HRESULT and description (or, with viaInvokeResult, returned from Invoke
//     itself and described through IErrorInfo);
//   - reads and methods answer the value set with Set...(dispid, value), else the member's type's
//     zero (VT_I4 0, VT_BOOL VARIANT_FALSE, VT_BSTR "");
//   - RetrieveStatistics replaces the caller's by-reference BSTR with the text set by
//     SetStatisticsReply when one was set (freeing the caller's old string, as COM wants);
//   - writes store nothing by themselves; OnCall runs after each call is recorded and may change
//     any answer (for example make ResultCode follow the last write).
//   - BeforeAnswer runs once the call is recorded and before it is answered, so a test can set
//     the answer of this very call from what the call carries (a scripted control that keeps
//     state), or hold the call (one that never returns, until the test lets it).
// Unknown DISPIDs answer DISP_E_MEMBERNOTFOUND (recorded too).
//
// Threads: the test's thread (an apartment object, like a real control).
#pragma once

#include "opos_client/ControlHost.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Variant.h"

#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleidl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace opos_client::testing {

// One recorded call.
struct RecordedCall {
    DISPID id = 0;
    WORD kind = 0;                     // DISPATCH_METHOD, _PROPERTYGET or _PROPERTYPUT
    std::vector<VARTYPE> types;        // of the arguments, in declared order
    std::vector<std::shared_ptr<platform::com::UniqueVariant>> arguments;  // copies, declared order
    std::vector<DISPID> named;         // named argument DISPIDs (DISPID_PROPERTYPUT for a write)
    bool wantedResult = false;         // the caller passed a result variant

    // The argument at index (declared order) as a number or text; by-reference arguments are
    // read through their pointer as it was at the time of the call.
    long Long(size_t index) const;
    std::wstring Text(size_t index) const;
    VARIANT_BOOL Bool(size_t index) const;
};

struct FakeOptions {
    bool offerOleObject = false;      // IOleObject (records SetExtent)
    bool offerClassInfo = true;       // IProvideClassInfo / IProvideClassInfo2
    bool offerConnectionPoints = true;
};

class FakeScannerControl;

// What the fake's IDispatch is given by a test: a handle that keeps the object alive.
using FakeControlPtr = platform::com::ComPtr<FakeScannerControl>;

class FakeScannerControl final : public IDispatch,
                                 public IProvideClassInfo2,
                                 public IConnectionPointContainer,
                                 public IOleObject {
public:
    static FakeControlPtr Create(const FakeOptions& options = {});
    // A factory for ControlHost that hands out this very object (and counts how often it did).
    static ControlFactory Factory(FakeControlPtr control);
    // A factory that fails with hr.
    static ControlFactory FailingFactory(HRESULT hr);

    // ---- scripting ----------------------------------------------------------------------------
    void SetLong(DISPID id, long value);
    void SetBool(DISPID id, VARIANT_BOOL value);   // raw: VARIANT_TRUE is -1
    void SetString(DISPID id, const std::wstring& value);
    void SetResult(DISPID id, platform::com::UniqueVariant value);
    void SetStatisticsReply(const std::wstring& text);
    void Fail(DISPID id, HRESULT code, const std::wstring& description, bool viaInvokeResult = false);
    void ClearFailure(DISPID id);
    std::function<void(FakeScannerControl&, const RecordedCall&)> OnCall;
    std::function<void(FakeScannerControl&, const RecordedCall&)> BeforeAnswer;

    // ---- what happened -------------------------------------------------------------------------
    const std::vector<RecordedCall>& Calls() const noexcept { return calls_; }
    void ClearCalls() { calls_.clear(); }
    size_t SinkCount() const { return events_.Sinks().size(); }
    bool ExtentWasSet() const noexcept { return extentSet_; }
    SIZEL Extent() const noexcept { return extent_; }
    int Creations() const noexcept { return creations_; }

    // ---- events (to every advised sink; returns the first failing Invoke's HRESULT) -----------
    HRESULT FireDataEvent(long status);
    // The by-reference arguments are the test's: after the call they hold what the sinks left.
    HRESULT FireDirectIOEvent(long eventNumber, long& data, BSTR& text);
    HRESULT FireErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse);
    HRESULT FireStatusUpdateEvent(long data);
    // Any event with the test's own DISPPARAMS (arguments in Invoke's reversed order).
    HRESULT FireRaw(DISPID id, DISPPARAMS& params);

    // ---- IUnknown ------------------------------------------------------------------------------
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;

    // ---- IDispatch -----------------------------------------------------------------------------
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // ---- IProvideClassInfo2 --------------------------------------------------------------------
    STDMETHODIMP GetClassInfo(ITypeInfo** out) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* out) override;

    // ---- IConnectionPointContainer -------------------------------------------------------------
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    // ---- IOleObject (only SetExtent and GetExtent do anything) ---------------------------------
    STDMETHODIMP SetClientSite(IOleClientSite*) override { return S_OK; }
    STDMETHODIMP GetClientSite(IOleClientSite** out) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override { return S_OK; }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** out) override;
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* out) override;
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* out) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink*, DWORD* out) override;
    STDMETHODIMP Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override;
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* out) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // The fake's event interface (from its type library), for tests that check what a host found.
    static const IID& EventInterface();

private:
    explicit FakeScannerControl(const FakeOptions& options);
    ~FakeScannerControl();
    HRESULT Answer(DISPID id, WORD kind, DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception);

    struct Failure {
        HRESULT code;
        std::wstring description;
        bool viaInvokeResult;
    };

    FakeOptions options_;
    platform::com::ConnectionPoint events_;
    std::map<DISPID, std::shared_ptr<platform::com::UniqueVariant>> results_;
    std::map<DISPID, Failure> failures_;
    bool hasStatisticsReply_ = false;
    std::wstring statisticsReply_;
    std::vector<RecordedCall> calls_;
    bool extentSet_ = false;
    SIZEL extent_{0, 0};
    int creations_ = 0;
    ULONG references_ = 1;
    friend struct FakeFactoryAccess;
};

}  // namespace opos_client::testing
