// The OPOS Scanner service object: the COM class that an OPOS Scanner control object creates
// by the ProgID Morvantix.OPOS.ScannerSO and drives through IMorvantixOPOSScannerSO.
//
// Every method runs on the caller's thread (the control object's apartment). The OPOS state
// lives in members_, guarded by its membersLock; controlObject_ is set and released on the
// caller's thread only.
//
// Outcomes: every method returns S_OK, except E_INVALIDARG for a property index outside the
// property table and E_POINTER when a get method has a value but nowhere to put it. The OPOS
// result goes to ResultCode and, when pRC is not null, behind pRC.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchImpl.h"
#include "service_object/com/MorvantixOposSO_i.h"
#include "service_object/com/PropertyTable.h"
#include "service_object/com/ScannerSOMembers.h"

class CMorvantixOPOSScannerSO : public platform::com::DispatchImpl<IMorvantixOPOSScannerSO>,
                                public platform::com::ObjectRoot,
                                private PropertyHooks {
public:
    CMorvantixOPOSScannerSO() = default;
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

    // Stores result in ResultCode and behind pRC; returns S_OK.
    HRESULT Finish(LONG* pRC, int32_t result);
    // The gates in front of most methods. Each stores and returns true when the call ends there.
    bool EndIfClosed(LONG* pRC);                               // 101
    bool EndIfNotClaimed(LONG* pRC);                           // 101, 103
    bool EndIfNotEnabled(LONG* pRC);                           // 101, 103, 105
    // The statistics methods once the device is enabled.
    int32_t StatisticsOfEnabledDevice();

    ScannerSOMembers members_;
    platform::com::ComPtr<IDispatch> controlObject_;
};
