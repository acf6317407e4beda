// The OPOS Scanner service object: the COM class that an OPOS Scanner control object creates
// by the ProgID Morvantix.OPOS.ScannerSO and drives through IMorvantixOPOSScannerSO.
//
// Every method runs on the caller's thread (the control object's apartment). The OPOS state
// lives in the core's members, guarded by their membersLock; the claim session, the control
// object and the members are in the core (ServiceObjectCore.h), which the event thread holds
// while it calls the control object.
//
// Outcomes: every method returns S_OK, except E_INVALIDARG for a property index outside the
// property table and E_POINTER when a get method has a value but nowhere to put it. The OPOS
// result goes to ResultCode and, when pRC is not null, behind pRC. No exception leaves a method
// (see Run below).
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchImpl.h"
#include "service_object/com/MorvantixOposSO_i.h"
#include "service_object/com/PropertyTable.h"
#include "service_object/com/ServiceObjectCore.h"

#include <memory>

class CMorvantixOPOSScannerSO : public platform::com::DispatchImpl<IMorvantixOPOSScannerSO>,
                                public platform::com::ObjectRoot,
                                private PropertyHooks {
public:
    CMorvantixOPOSScannerSO();
    // Releases a claim still held (a control object closes first; a caller that did not gets
    // its scanner released here).
    ~CMorvantixOPOSScannerSO();

    void* InterfaceFor(REFIID iid) noexcept;

    // Properties (by OPOS property index).
    STDMETHODIMP GetPropertyNumber(LONG PropIndex, LONG* pNumber) override;
    STDMETHODIMP SetPropertyNumber(LONG PropIndex, LONG Number) override;
    STDMETHODIMP GetPropertyString(LONG PropIndex, BSTR* pString) override;
    STDMETHODIMP SetPropertyString(LONG PropIndex, BSTR String) override;

    // Open, close, claim.
    STDMETHODIMP OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, LONG* pRC) override;
    STDMETHODIMP CloseService(LONG* pRC) override;
    STDMETHODIMP GetOpenResult(LONG* pRC) override;
    STDMETHODIMP ClaimDevice(LONG Timeout, LONG* pRC) override;
    STDMETHODIMP ReleaseDevice(LONG* pRC) override;

    // Input, events, health, direct I/O, statistics and firmware.
    STDMETHODIMP ClearInput(LONG* pRC) override;
    STDMETHODIMP ClearInputProperties(LONG* pRC) override;
    STDMETHODIMP COFreezeEvents(VARIANT_BOOL Freeze, LONG* pRC) override;
    STDMETHODIMP CheckHealth(LONG Level, LONG* pRC) override;
    STDMETHODIMP DirectIO(LONG Command, LONG* pData, BSTR* pString, LONG* pRC) override;
    STDMETHODIMP RetrieveStatistics(BSTR* pStatisticsBuffer, LONG* pRC) override;
    STDMETHODIMP UpdateStatistics(BSTR StatisticsBuffer, LONG* pRC) override;
    STDMETHODIMP ResetStatistics(BSTR StatisticsBuffer, LONG* pRC) override;
    STDMETHODIMP CompareFirmwareVersion(BSTR FirmwareFileName, LONG* pResult, LONG* pRC) override;
    STDMETHODIMP UpdateFirmware(BSTR FirmwareFileName, LONG* pRC) override;

private:
    // PropertyHooks: the claim side of the property table.
    int32_t DataCount() override;
    int32_t SetDeviceEnabled(int32_t value) override;
    void EventGatesChanged() override;

    // Every method's body runs inside one of these. Run: an exception is logged and the method's
    // outcome is 111 (OPOS_E_FAILURE) in ResultCode and behind pRC (pRC may be null), with S_OK as
    // for every OPOS outcome; so a control object and the application see a failed call through
    // the one channel they read. RunQuiet, for the methods that hand back a value or write no
    // result: the failure's HRESULT (E_OUTOFMEMORY, E_UNEXPECTED), so that nothing reads as a value.
    template <typename Body>
    HRESULT Run(const char* method, LONG* pRC, Body&& body) noexcept;
    template <typename Body>
    HRESULT RunQuiet(const char* method, Body&& body) noexcept;

    // Stores result in ResultCode and behind pRC; returns S_OK.
    HRESULT Finish(LONG* pRC, int32_t result);
    // The gate in front of most methods: stores 101 and returns true when the object is closed.
    bool EndIfClosed(LONG* pRC);

    const std::shared_ptr<ServiceObjectCore> core_;
    ScannerSOMembers& members_;  // the core's
    ClaimSession& session_;      // the core's
};
