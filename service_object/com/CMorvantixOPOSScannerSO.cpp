#include "service_object/com/CMorvantixOPOSScannerSO.h"

#include "service_object/com/ServiceTexts.h"

#include <mutex>
#include <new>
#include <string>

namespace {

using Lock = std::lock_guard<std::mutex>;

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "BSTR texts are UTF-16");

HRESULT ToBstr(const std::u16string& text, BSTR* out) {
    *out = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CMorvantixOPOSScannerSO::~CMorvantixOPOSScannerSO() = default;

void* CMorvantixOPOSScannerSO::InterfaceFor(REFIID iid) noexcept {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(IMorvantixOPOSScannerSO)))
        return static_cast<IMorvantixOPOSScannerSO*>(this);
    return nullptr;
}

// ---- result-code discipline ------------------------------------------------------------

HRESULT CMorvantixOPOSScannerSO::Finish(LONG* pRC, int32_t result) {
    {
        Lock lock(members_.membersLock);
        members_.ResultCode = result;
    }
    if (pRC) *pRC = result;
    return S_OK;
}

bool CMorvantixOPOSScannerSO::EndIfClosed(LONG* pRC) {
    int32_t state;
    {
        Lock lock(members_.membersLock);
        state = members_.State;
    }
    if (state != OPOS_S_CLOSED) return false;
    Finish(pRC, OPOS_E_CLOSED);
    return true;
}

bool CMorvantixOPOSScannerSO::EndIfNotClaimed(LONG* pRC) {
    if (EndIfClosed(pRC)) return true;
    int32_t claimed;
    {
        Lock lock(members_.membersLock);
        claimed = members_.Claimed;
    }
    if (claimed) return false;
    Finish(pRC, OPOS_E_NOTCLAIMED);
    return true;
}

bool CMorvantixOPOSScannerSO::EndIfNotEnabled(LONG* pRC) {
    if (EndIfNotClaimed(pRC)) return true;
    int32_t enabled;
    {
        Lock lock(members_.membersLock);
        enabled = members_.DeviceEnabled;
    }
    if (enabled) return false;
    Finish(pRC, OPOS_E_DISABLED);
    return true;
}

// ---- properties --------------------------------------------------------------------------

int32_t CMorvantixOPOSScannerSO::DataCount() { return 0; }  // no input queue before a claim

int32_t CMorvantixOPOSScannerSO::SetDeviceEnabled(int32_t) { return OPOS_E_NOTCLAIMED; }

STDMETHODIMP CMorvantixOPOSScannerSO::GetPropertyNumber(LONG PropIndex, LONG* pNumber) {
    int32_t value = 0;
    switch (::GetPropertyNumber(members_, *this, PropIndex, value)) {
    case PropertyOutcome::Closed: return S_OK;
    case PropertyOutcome::InvalidIndex: return E_INVALIDARG;
    case PropertyOutcome::Value: break;
    }
    if (!pNumber) return E_POINTER;
    *pNumber = value;
    return S_OK;
}

STDMETHODIMP CMorvantixOPOSScannerSO::SetPropertyNumber(LONG PropIndex, LONG Number) {
    return ::SetPropertyNumber(members_, *this, PropIndex, Number) == PropertyOutcome::InvalidIndex ? E_INVALIDARG
                                                                                                   : S_OK;
}

STDMETHODIMP CMorvantixOPOSScannerSO::GetPropertyString(LONG PropIndex, BSTR* pString) {
    try {
        std::u16string value;
        switch (::GetPropertyString(members_, PropIndex, value)) {
        case PropertyOutcome::Closed: return S_OK;
        case PropertyOutcome::InvalidIndex: return E_INVALIDARG;
        case PropertyOutcome::Value: break;
        }
        if (!pString) return E_POINTER;
        return ToBstr(value, pString);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CMorvantixOPOSScannerSO::SetPropertyString(LONG PropIndex, BSTR) {
    ::SetPropertyString(members_, PropIndex);
    return S_OK;
}

// ---- open, close, claim --------------------------------------------------------------------

STDMETHODIMP CMorvantixOPOSScannerSO::OpenService(BSTR, BSTR, IDispatch* pDispatch, LONG* pRC) {
    // The device class and name are not examined, and opening looks for no scanner.
    {
        Lock lock(members_.membersLock);
        if (members_.State != OPOS_S_CLOSED) {
            members_.openResult = OPOS_E_ILLEGAL;
            members_.ResultCode = OPOS_E_ILLEGAL;
            if (pRC) *pRC = OPOS_E_ILLEGAL;
            return S_OK;
        }
    }
    // The previous control object (if any) is released outside the lock.
    platform::com::ComPtr<IDispatch> previous = std::exchange(controlObject_, platform::com::ComPtr<IDispatch>(pDispatch));
    {
        Lock lock(members_.membersLock);
        members_.ApplyOpenDefaults();
        members_.openResult = OPOS_SUCCESS;
        members_.ResultCode = OPOS_SUCCESS;
    }
    if (pRC) *pRC = OPOS_SUCCESS;
    return S_OK;
}

STDMETHODIMP CMorvantixOPOSScannerSO::CloseService(LONG* pRC) {
    if (EndIfClosed(pRC)) return S_OK;
    // A claim would be released here; until the claim exists there is nothing to release.
    {
        Lock lock(members_.membersLock);
        members_.ResetToInitialValues();  // controlObject_ stays until it is replaced or we go
    }
    return Finish(pRC, OPOS_SUCCESS);
}

STDMETHODIMP CMorvantixOPOSScannerSO::GetOpenResult(LONG* pRC) {
    Lock lock(members_.membersLock);
    if (pRC) *pRC = members_.openResult;
    return S_OK;
}

STDMETHODIMP CMorvantixOPOSScannerSO::ClaimDevice(LONG, LONG* pRC) {
    if (EndIfClosed(pRC)) return S_OK;
    // What a claim answers when no scanner is found: this build does not look for one yet.
    return Finish(pRC, OPOS_E_ILLEGAL);
}

STDMETHODIMP CMorvantixOPOSScannerSO::ReleaseDevice(LONG* pRC) {
    if (EndIfClosed(pRC)) return S_OK;
    Lock lock(members_.membersLock);
    const int32_t result = members_.Claimed ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
    members_.ResultCode = result;
    if (pRC) *pRC = result;
    return S_OK;
}

// ---- input and events ------------------------------------------------------------------------

STDMETHODIMP CMorvantixOPOSScannerSO::ClearInput(LONG* pRC) {
    if (EndIfNotClaimed(pRC)) return S_OK;
    {
        Lock lock(members_.membersLock);
        if (members_.State == OPOS_S_ERROR) members_.State = OPOS_S_IDLE;
    }
    return Finish(pRC, OPOS_SUCCESS);
}

STDMETHODIMP CMorvantixOPOSScannerSO::ClearInputProperties(LONG* pRC) {
    if (EndIfNotClaimed(pRC)) return S_OK;
    {
        Lock lock(members_.membersLock);
        members_.ScanData[0] = u'\0';
        members_.ScanDataLabel[0] = u'\0';
        members_.ScanDataType = SCAN_SDT_UNKNOWN;
    }
    return Finish(pRC, OPOS_SUCCESS);
}

STDMETHODIMP CMorvantixOPOSScannerSO::COFreezeEvents(VARIANT_BOOL Freeze, LONG*) {
    // In every state, and without a result: neither pRC nor ResultCode is written.
    Lock lock(members_.membersLock);
    members_.coFrozen = Freeze ? 1 : 0;
    return S_OK;
}

// ---- health, direct I/O, statistics, firmware ----------------------------------------------------

STDMETHODIMP CMorvantixOPOSScannerSO::CheckHealth(LONG /*Level*/, LONG* pRC) {
    if (EndIfClosed(pRC)) return S_OK;  // CheckHealthText stays as it is
    std::u16string_view text;
    int32_t result;
    {
        Lock lock(members_.membersLock);
        if (!members_.Claimed) {
            result = OPOS_E_NOTCLAIMED;
            text = service_texts::kHealthNotClaimed;
        } else if (!members_.DeviceEnabled) {
            result = OPOS_E_DISABLED;
            text = service_texts::kHealthNotEnabled;
        } else {
            // No scanner object exists before the claim creates one: the device is offline
            // whatever the level.
            result = OPOS_E_OFFLINE;
            text = service_texts::kHealthOffline;
        }
        members_.CheckHealthText.Assign(text);
    }
    return Finish(pRC, result);
}

STDMETHODIMP CMorvantixOPOSScannerSO::DirectIO(LONG, LONG*, BSTR*, LONG* pRC) {
    // No command is supported; pData and pString go back as they came.
    if (EndIfClosed(pRC)) return S_OK;
    return Finish(pRC, OPOS_E_ILLEGAL);
}

int32_t CMorvantixOPOSScannerSO::StatisticsOfEnabledDevice() {
    // The statistics store is created by the claim; without it nothing can be reported.
    return OPOS_E_FAILURE;
}

STDMETHODIMP CMorvantixOPOSScannerSO::RetrieveStatistics(BSTR*, LONG* pRC) {
    if (EndIfNotEnabled(pRC)) return S_OK;  // the buffer keeps its content
    return Finish(pRC, StatisticsOfEnabledDevice());
}

STDMETHODIMP CMorvantixOPOSScannerSO::UpdateStatistics(BSTR, LONG* pRC) {
    if (EndIfNotEnabled(pRC)) return S_OK;
    return Finish(pRC, StatisticsOfEnabledDevice());
}

STDMETHODIMP CMorvantixOPOSScannerSO::ResetStatistics(BSTR, LONG* pRC) {
    if (EndIfNotEnabled(pRC)) return S_OK;
    return Finish(pRC, StatisticsOfEnabledDevice());
}

STDMETHODIMP CMorvantixOPOSScannerSO::CompareFirmwareVersion(BSTR, LONG*, LONG* pRC) {
    // Not supported (CapCompareFirmwareVersion is 0): pResult is left alone, no file is opened.
    if (EndIfClosed(pRC)) return S_OK;
    return Finish(pRC, OPOS_E_ILLEGAL);
}

STDMETHODIMP CMorvantixOPOSScannerSO::UpdateFirmware(BSTR, LONG* pRC) {
    if (EndIfClosed(pRC)) return S_OK;
    return Finish(pRC, OPOS_E_ILLEGAL);
}
