// The application's side of the control's event interface: an IDispatch that the control calls
// with the event DISPIDs (DataEvent 1, DirectIOEvent 2, ErrorEvent 3, StatusUpdateEvent 5) and
// that hands each call to a ScannerEvents handler. It answers QueryInterface for IUnknown,
// IDispatch and the control's event interface (whose IID the host found in the control's class
// information), as a connection point asks.
//
// Arguments are read without changing them: by-value numbers are converted into copies, and the
// by-reference ones (VT_BYREF|VT_I4, or VT_BYREF|VT_VARIANT holding VT_I4) are handed to the
// handler as references to the control's storage. An argument of another shape reaches the
// handler as a copy (0 when it cannot be converted), so the control's variant is never touched.
// Unknown DISPIDs answer DISP_E_MEMBERNOTFOUND.
//
// Lifetime: reference-counted (atomic count); the handler must outlive every call the control
// can make, which ControlHost ensures by unadvising before it lets the handler go.
#pragma once

#include "opos_client/ScannerEvents.h"
#include "platform/com/ComPtr.h"

#include <oaidl.h>

#include <atomic>

namespace opos_client {

class EventSink final : public IDispatch {
public:
    // Returns a sink holding one reference.
    static platform::com::ComPtr<EventSink> Create(ScannerEvents& handler, const IID& eventInterface);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                        UINT* argumentError) override;

private:
    EventSink(ScannerEvents& handler, const IID& eventInterface) noexcept
        : handler_(handler), eventInterface_(eventInterface) {}
    ~EventSink() = default;

    ScannerEvents& handler_;
    const IID eventInterface_;
    std::atomic<ULONG> references_{1};
};

}  // namespace opos_client
