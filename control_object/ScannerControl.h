// Our OPOS Scanner control object (ProgID "OPOS.Scanner"): it finds the service object installed
// for a device name, drives it by late binding, offers the application the control's members
// with their DISPIDs, and raises the service object's calls to the application as the events
// DataEvent, DirectIOEvent, ErrorEvent and StatusUpdateEvent on the thread that created it.
//
// Threads: an apartment object. Everything here runs on the creating thread; the service
// object's calls from its own threads reach it only through the relay (ServiceCallRelay.h).
//
// ResultCode: after a call that reached the service object it is the service object's; after a
// call the control answered itself (closed, already open, a failed Open or a failed call) it is
// the control's own.
#pragma once

#include "control_object/EventTarget.h"
#include "control_object/MorvantixScannerControl_i.h"
#include "control_object/ServiceObjectBinding.h"
#include "opos/OposConstants.h"
#include "platform/com/ComGuard.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/DispatchImpl.h"

#include <ocidl.h>

#include <utility>

class ServiceCallRelay;

class ScannerControl : public platform::com::DispatchImpl<IOPOSScanner>,
                       public IConnectionPointContainer,
                       public IProvideClassInfo2,
                       public platform::com::ObjectRoot,
                       private EventTarget {
public:
    ScannerControl() noexcept;
    ~ScannerControl();
    HRESULT FinalConstruct() noexcept;
    void* InterfaceFor(REFIID iid) noexcept;

    // Methods.
    STDMETHODIMP Open(BSTR DeviceName, LONG* pRC) override;
    STDMETHODIMP Close(LONG* pRC) override;
    STDMETHODIMP ClaimDevice(LONG Timeout, LONG* pRC) override;
    STDMETHODIMP ReleaseDevice(LONG* pRC) override;
    STDMETHODIMP CheckHealth(LONG Level, LONG* pRC) override;
    STDMETHODIMP ClearInput(LONG* pRC) override;
    STDMETHODIMP ClearInputProperties(LONG* pRC) override;
    STDMETHODIMP ResetStatistics(BSTR StatisticsBuffer, LONG* pRC) override;
    STDMETHODIMP RetrieveStatistics(BSTR* pStatisticsBuffer, LONG* pRC) override;
    STDMETHODIMP UpdateStatistics(BSTR StatisticsBuffer, LONG* pRC) override;
    STDMETHODIMP DirectIO(LONG Command, LONG* pData, BSTR* pString, LONG* pRC) override;
    STDMETHODIMP CompareFirmwareVersion(BSTR FirmwareFileName, LONG* pResult, LONG* pRC) override;
    STDMETHODIMP UpdateFirmware(BSTR FirmwareFileName, LONG* pRC) override;

    // Properties (ScannerControlProperties.cpp).
    STDMETHODIMP get_AutoDisable(VARIANT_BOOL* pAutoDisable) override;
    STDMETHODIMP put_AutoDisable(VARIANT_BOOL AutoDisable) override;
    STDMETHODIMP get_BinaryConversion(LONG* pBinaryConversion) override;
    STDMETHODIMP put_BinaryConversion(LONG BinaryConversion) override;
    STDMETHODIMP get_CapPowerReporting(LONG* pCapPowerReporting) override;
    STDMETHODIMP get_CheckHealthText(BSTR* pCheckHealthText) override;
    STDMETHODIMP get_Claimed(VARIANT_BOOL* pClaimed) override;
    STDMETHODIMP get_DataCount(LONG* pDataCount) override;
    STDMETHODIMP get_DataEventEnabled(VARIANT_BOOL* pDataEventEnabled) override;
    STDMETHODIMP put_DataEventEnabled(VARIANT_BOOL DataEventEnabled) override;
    STDMETHODIMP get_DeviceEnabled(VARIANT_BOOL* pDeviceEnabled) override;
    STDMETHODIMP put_DeviceEnabled(VARIANT_BOOL DeviceEnabled) override;
    STDMETHODIMP get_FreezeEvents(VARIANT_BOOL* pFreezeEvents) override;
    STDMETHODIMP put_FreezeEvents(VARIANT_BOOL FreezeEvents) override;
    STDMETHODIMP get_PowerNotify(LONG* pPowerNotify) override;
    STDMETHODIMP put_PowerNotify(LONG PowerNotify) override;
    STDMETHODIMP get_PowerState(LONG* pPowerState) override;
    STDMETHODIMP get_ResultCode(LONG* pResultCode) override;
    STDMETHODIMP get_ResultCodeExtended(LONG* pResultCodeExtended) override;
    STDMETHODIMP get_State(LONG* pState) override;
    STDMETHODIMP get_ControlObjectDescription(BSTR* pControlObjectDescription) override;
    STDMETHODIMP get_ControlObjectVersion(LONG* pControlObjectVersion) override;
    STDMETHODIMP get_ServiceObjectDescription(BSTR* pServiceObjectDescription) override;
    STDMETHODIMP get_ServiceObjectVersion(LONG* pServiceObjectVersion) override;
    STDMETHODIMP get_DeviceDescription(BSTR* pDeviceDescription) override;
    STDMETHODIMP get_DeviceName(BSTR* pDeviceName) override;
    STDMETHODIMP get_CapStatisticsReporting(VARIANT_BOOL* pCapStatisticsReporting) override;
    STDMETHODIMP get_CapUpdateStatistics(VARIANT_BOOL* pCapUpdateStatistics) override;
    STDMETHODIMP get_CapCompareFirmwareVersion(VARIANT_BOOL* pCapCompareFirmwareVersion) override;
    STDMETHODIMP get_CapUpdateFirmware(VARIANT_BOOL* pCapUpdateFirmware) override;
    STDMETHODIMP get_OpenResult(LONG* pOpenResult) override;
    STDMETHODIMP get_DecodeData(VARIANT_BOOL* pDecodeData) override;
    STDMETHODIMP put_DecodeData(VARIANT_BOOL DecodeData) override;
    STDMETHODIMP get_ScanData(BSTR* pScanData) override;
    STDMETHODIMP get_ScanDataLabel(BSTR* pScanDataLabel) override;
    STDMETHODIMP get_ScanDataType(LONG* pScanDataType) override;

    // IConnectionPointContainer: one connection point, for _IOPOSScannerEvents.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    // IProvideClassInfo2: how a host finds the event interface.
    STDMETHODIMP GetClassInfo(ITypeInfo** out) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* out) override;

private:
    // EventTarget: the application's events, to every advised sink.
    HRESULT RaiseDataEvent(LONG status) override;
    HRESULT RaiseDirectIOEvent(LONG eventNumber, LONG& data, BSTR& text) override;
    HRESULT RaiseErrorEvent(LONG resultCode, LONG resultCodeExtended, LONG errorLocus, LONG& errorResponse) override;
    HRESULT RaiseStatusUpdateEvent(LONG data) override;
    HRESULT Fire(DISPID event, platform::com::DispatchArguments& arguments);

    // Every method's body that can fail runs inside Run: an exception is logged and answered as
    // the control's own 111 (OPOS_E_FAILURE) in ResultCode and behind pRC, with S_OK as for every
    // OPOS outcome. Property reads (which hand back a value) answer the failure's HRESULT instead.
    template <typename Body>
    HRESULT Run(const char* method, LONG* pRC, Body&& body) noexcept;
    // The control's own answer: stored as ResultCode, returned behind pRC.
    HRESULT Answer(LONG* pRC, LONG result);
    // An OPOS method of the service object; closed: 101.
    HRESULT Forward(ServiceMethod method, platform::com::DispatchArguments& arguments, LONG* pRC);
    // Property reads by OPOS property index. Closed, or a property the service object does not
    // have (E_INVALIDARG): 0, false or empty. Any other failed read returns its failure: a 0 in
    // its place could read as a value (a ResultCode of 0 as success).
    HRESULT ReadNumber(LONG index, LONG* out);
    HRESULT ReadFlag(LONG index, VARIANT_BOOL* out);
    HRESULT ReadText(LONG index, BSTR* out);
    HRESULT WriteNumber(LONG index, LONG value);
    // The open outcomes: ResultCode and OpenResult together.
    HRESULT FailOpen(LONG* pRC, LONG result, LONG openResult);
    void CloseServiceObject(LONG* result);

    ServiceObjectBinding serviceObject_;
    ServiceCallRelay* relay_ = nullptr;              // owned through relayReference_
    platform::com::ComPtr<IDispatch> relayReference_;  // what the service object is given
    platform::com::ConnectionPoint events_;
    LONG ownResultCode_;
    bool resultIsOwn_ = true;
    LONG openResult_ = 0;
};

template <typename Body>
HRESULT ScannerControl::Run(const char* method, LONG* pRC, Body&& body) noexcept {
    return platform::com::CallGuarded("control", method, std::forward<Body>(body),
                                      [&](HRESULT) { return Answer(pRC, OPOS_E_FAILURE); });
}
