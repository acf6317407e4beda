/*
 * Answers the control object's COM calls by checking the open state, handing the work to the claim
 * session or the property table, and storing the outcome. Each body is a lambda run under an
 * exception guard. Most methods first pass the closed gate, then call the session, then end in one
 * finishing step that writes ResultCode and pRC. The members shared with the core are touched
 * under membersLock, which is free again before the session is called. OpenService comes first:
 * until it succeeds, the gated methods answer OPOS_E_CLOSED.
 */
#include "service_object/com/CMorvantixOPOSScannerSO.h"

#include "platform/com/ComGuard.h"
#include "platform/diag/Log.h"
#include "platform/diag/ProcessLog.h"
#include "service_object/com/StatisticsBuffer.h"

#include <mutex>
#include <new>
#include <string>

namespace {

using Lock = std::lock_guard<std::mutex>;

// ToBstr reads char16_t storage as OLECHAR, and OpenService copies the device name the other way
// unit by unit. Both need units of equal size, so a wider OLECHAR must stop the build.
static_assert(sizeof(OLECHAR) == sizeof(char16_t), "BSTR texts are UTF-16");

// The length is passed along, so embedded zeros survive and an empty text becomes an allocated
// BSTR of length 0. A null in *out therefore means only that memory ran out. The caller owns the
// string.
HRESULT ToBstr(const std::u16string& text, BSTR* out) {
    *out = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// members_ and session_ are references into the core, so core_ has to be built first. Members are
// initialized in the order of their declaration in the class, so that order must not change.
CMorvantixOPOSScannerSO::CMorvantixOPOSScannerSO()
    : core_(std::make_shared<ServiceObjectCore>(platform::com::ComModule::Current()->Instance())),
      members_(core_->AllMembers()),
      session_(core_->Session()) {}

// The core is shared and can outlive this object while the event thread holds it, so the claim is
// ended here and not left to the core's destruction.
CMorvantixOPOSScannerSO::~CMorvantixOPOSScannerSO() { session_.Release(); }

namespace {

// A release waits for the event thread handling sent messages, so the application's handler
// may run inside it - and may let this object go (close the control). The object stays until
// the method has returned.
class KeepAlive {
public:
    explicit KeepAlive(IMorvantixOPOSScannerSO* object) noexcept : object_(object) {}

private:
    // Let go when the method's lambda returns, which is after Finish has written ResultCode into
    // the core.
    platform::com::ComPtr<IMorvantixOPOSScannerSO> object_;
};

}  // namespace

// IDispatch is a base of the scanner interface, so one pointer serves both identifiers. The cast
// picks the right base of this multiply derived class; a plain this converted to void* could point
// elsewhere. Any other identifier gets null here.
void* CMorvantixOPOSScannerSO::InterfaceFor(REFIID iid) noexcept {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(IMorvantixOPOSScannerSO)))
        return static_cast<IMorvantixOPOSScannerSO*>(this);
    return nullptr;
}

// ---- result-code discipline ------------------------------------------------------------

template <typename Body>
HRESULT CMorvantixOPOSScannerSO::Run(const char* method, LONG* pRC, Body&& body) noexcept {
    // The failure handler ends through Finish, which takes membersLock. A body that throws under
    // the lock has already freed it by then, because its scoped Lock is unwound first.
    return platform::com::CallGuarded("so", method, std::forward<Body>(body),
                                      [&](HRESULT) { return Finish(pRC, OPOS_E_FAILURE); });
}

template <typename Body>
HRESULT CMorvantixOPOSScannerSO::RunQuiet(const char* method, Body&& body) noexcept {
    // No failure handler is given, so an exception here leaves ResultCode as the previous call set
    // it.
    return platform::com::CallGuarded("so", method, std::forward<Body>(body));
}

// Must not be called with membersLock held: the mutex is not recursive, and locking it twice on
// one thread would hang or worse. pRC is the caller's memory and is written outside the lock.
HRESULT CMorvantixOPOSScannerSO::Finish(LONG* pRC, int32_t result) {
    {
        Lock lock(members_.membersLock);
        members_.ResultCode = result;
    }
    if (pRC) *pRC = result;
    return S_OK;
}

bool CMorvantixOPOSScannerSO::EndIfClosed(LONG* pRC) {
    // The state is copied out so that the lock is free again when Finish takes it below.
    int32_t state;
    {
        Lock lock(members_.membersLock);
        state = members_.State;
    }
    if (state != OPOS_S_CLOSED) return false;
    Finish(pRC, OPOS_E_CLOSED);
    return true;
}

// ---- properties --------------------------------------------------------------------------

int32_t CMorvantixOPOSScannerSO::DataCount() { return session_.DataCount(); }

// The property table calls this after DataEventEnabled, FreezeEvents or PowerNotify has been
// stored and the lock dropped, so the session can read the new values.
void CMorvantixOPOSScannerSO::EventGatesChanged() { session_.EventGatesChanged(); }

// The table stores the returned code in ResultCode, so nothing is stored here.
int32_t CMorvantixOPOSScannerSO::SetDeviceEnabled(int32_t value) { return session_.SetDeviceEnabled(value); }

STDMETHODIMP CMorvantixOPOSScannerSO::GetPropertyNumber(LONG PropIndex, LONG* pNumber) {
    return RunQuiet("GetPropertyNumber", [&]() -> HRESULT {
        int32_t value = 0;
        // The leading colons are needed: inside the class the plain name means this method, not
        // the table's function.
        switch (::GetPropertyNumber(members_, *this, PropIndex, value)) {
        // ResultCode already holds OPOS_E_CLOSED, and *pNumber is left as it was.
        case PropertyOutcome::Closed: return S_OK;
        case PropertyOutcome::InvalidIndex: return E_INVALIDARG;
        case PropertyOutcome::Value: break;
        }
        // Checked last, so a null pointer matters only when there is a value: a closed object
        // still gives S_OK and a bad index E_INVALIDARG.
        if (!pNumber) return E_POINTER;
        *pNumber = value;
        return S_OK;
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::SetPropertyNumber(LONG PropIndex, LONG Number) {
    return Run("SetPropertyNumber", nullptr, [&]() -> HRESULT {
        // Only the index decides the HRESULT. A refused value, such as enabling an unclaimed
        // device, is S_OK with the reason in ResultCode.
        return ::SetPropertyNumber(members_, *this, PropIndex, Number) == PropertyOutcome::InvalidIndex ? E_INVALIDARG
                                                                                                       : S_OK;
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::GetPropertyString(LONG PropIndex, BSTR* pString) {
    return RunQuiet("GetPropertyString", [&]() -> HRESULT {
        std::u16string value;
        switch (::GetPropertyString(members_, PropIndex, value)) {
        case PropertyOutcome::Closed: return S_OK;
        case PropertyOutcome::InvalidIndex: return E_INVALIDARG;
        case PropertyOutcome::Value: break;
        }
        if (!pString) return E_POINTER;
        // The table has copied the text under the lock, so the allocation runs without it. The old
        // *pString is overwritten and not freed, as usual for an out parameter.
        return ToBstr(value, pString);
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::SetPropertyString(LONG PropIndex, BSTR) {
    // The outcome is dropped: open or closed, and for any index, the caller gets S_OK and reads
    // ResultCode.
    return Run("SetPropertyString", nullptr, [&]() -> HRESULT {
        ::SetPropertyString(members_, PropIndex);
        return S_OK;
    });
}

// ---- open, close, claim --------------------------------------------------------------------

STDMETHODIMP CMorvantixOPOSScannerSO::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, LONG* pRC) {
    // The device class is not examined, and opening looks for no scanner: the device name is
    // kept for the claim, which reads that name's settings and looks for its scanner then. An open that
    // failed on the way (a name too long to log, a control object that throws) leaves the object
    // closed with 111 as its open result.
    const auto openResult = [&](int32_t result) {
        {
            // Both results change under one lock, so another thread can't see them disagree.
            Lock lock(members_.membersLock);
            members_.openResult = result;
            members_.ResultCode = result;
        }
        if (pRC) *pRC = result;
        return S_OK;
    };
    // The guard is used directly because Run's failure path would store only ResultCode, while a
    // failed open must also show in GetOpenResult.
    return platform::com::CallGuarded(
        "so", "OpenService",
        [&] {
            // The check saves two text conversions when the line would not be logged. A null BSTR
            // counts as an empty string, hence the L"" fallbacks.
            if (platform::diag::Enabled(platform::diag::Level::Info)) {
                platform::diag::Info("so", "OpenService %s %s",
                                     platform::diag::Utf8(DeviceClass ? DeviceClass : L"").c_str(),
                                     platform::diag::Utf8(DeviceName ? DeviceName : L"").c_str());
            }
            {
                Lock lock(members_.membersLock);
                // A second open is refused before the control object or the device name is
                // replaced, so the running session keeps both.
                if (members_.State != OPOS_S_CLOSED) {
                    platform::diag::Error("so", "OpenService: already open");
                    // Written by hand because the openResult lambda would lock the mutex held here
                    // a second time.
                    members_.openResult = OPOS_E_ILLEGAL;
                    members_.ResultCode = OPOS_E_ILLEGAL;
                    if (pRC) *pRC = OPOS_E_ILLEGAL;
                    return S_OK;
                }
            }
            core_->SetControlObject(pDispatch);
            // The BSTR's own length is used, not a search for the terminator; a null name becomes
            // an empty one.
            const std::wstring_view name = DeviceName ? std::wstring_view(DeviceName, ::SysStringLen(DeviceName))
                                                      : std::wstring_view();
            session_.SetDeviceName(std::u16string(name.begin(), name.end()));
            {
                Lock lock(members_.membersLock);
                // Comes after the control object and the name are in place, so a throw in those
                // steps finds the defaults not yet applied.
                members_.ApplyOpenDefaults();
            }
            return openResult(OPOS_SUCCESS);
        },
        [&](HRESULT) { return openResult(OPOS_E_FAILURE); });
}

STDMETHODIMP CMorvantixOPOSScannerSO::CloseService(LONG* pRC) {
    return Run("CloseService", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        const KeepAlive keep(this);
        // Runs without membersLock, since it can wait for the event thread. Its result is ignored,
        // because closing an unclaimed device is no error.
        session_.Release();  // when claimed
        {
            Lock lock(members_.membersLock);
            members_.ResetToInitialValues();  // the control object stays until it is replaced or we go
        }
        platform::diag::Info("so", "CloseService");
        platform::diag::FlushProcessLog();
        // Follows the reset, so that ResultCode ends as OPOS_SUCCESS whatever the reset put there.
        return Finish(pRC, OPOS_SUCCESS);
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::GetOpenResult(LONG* pRC) {
    return RunQuiet("GetOpenResult", [&]() -> HRESULT {
        // There is no closed gate, because the result is wanted above all after an open that
        // failed. ResultCode is not touched.
        Lock lock(members_.membersLock);
        if (pRC) *pRC = members_.openResult;
        return S_OK;
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::ClaimDevice(LONG, LONG* pRC) {
    // The time-out is not used: the claim never waits for the device.
    return Run("ClaimDevice", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        // The session says only yes or no, so every refused claim reads as OPOS_E_ILLEGAL; the
        // cause is not passed on.
        const int32_t result = session_.Claim() ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        platform::diag::Info("so", "ClaimDevice: %d", result);
        return Finish(pRC, result);
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::ReleaseDevice(LONG* pRC) {
    return Run("ReleaseDevice", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        const KeepAlive keep(this);
        // Unlike in CloseService, a release that fails is reported to the caller.
        const int32_t result = session_.Release() ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        platform::diag::Info("so", "ReleaseDevice: %d", result);
        platform::diag::FlushProcessLog();
        return Finish(pRC, result);
    });
}

// ---- input and events ------------------------------------------------------------------------

STDMETHODIMP CMorvantixOPOSScannerSO::ClearInput(LONG* pRC) {
    return Run("ClearInput", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        return Finish(pRC, session_.ClearInput());
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::ClearInputProperties(LONG* pRC) {
    return Run("ClearInputProperties", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        return Finish(pRC, session_.ClearInputProperties());
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::COFreezeEvents(VARIANT_BOOL Freeze, LONG*) {
    return RunQuiet("COFreezeEvents", [&]() -> HRESULT {
        // In every state, and without a result: neither pRC nor ResultCode is written.
        {
            Lock lock(members_.membersLock);
            // VARIANT_TRUE is -1, so the flag is brought to 1 or 0 here.
            members_.coFrozen = Freeze ? 1 : 0;
        }
        // Called after the lock is dropped, in the same order as the property table uses.
        session_.EventGatesChanged();
        return S_OK;
    });
}

// ---- health, direct I/O, statistics, firmware ----------------------------------------------------

STDMETHODIMP CMorvantixOPOSScannerSO::CheckHealth(LONG Level, LONG* pRC) {
    return Run("CheckHealth", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;  // CheckHealthText stays as it is
        std::u16string text;
        const int32_t result = session_.CheckHealth(Level, text);
        // The gate above let go of the lock, so the object may have been closed since. In that
        // case the old text stays; with any other code, failures included, the new text is stored.
        if (result != OPOS_E_CLOSED) {
            Lock lock(members_.membersLock);
            members_.CheckHealthText.Assign(text);
        }
        return Finish(pRC, result);
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::DirectIO(LONG, LONG*, BSTR*, LONG* pRC) {
    return Run("DirectIO", pRC, [&]() -> HRESULT {
        // No command is supported; pData and pString go back as they came.
        if (EndIfClosed(pRC)) return S_OK;
        return Finish(pRC, OPOS_E_ILLEGAL);
    });
}

// The buffer keeps its content unless a document comes back. Without a buffer to put it in
// (a null pointer) the selection is empty and the retrieval fails after the state checks.
STDMETHODIMP CMorvantixOPOSScannerSO::RetrieveStatistics(BSTR* pStatisticsBuffer, LONG* pRC) {
    return Run("RetrieveStatistics", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        // The selection is copied out of the buffer first, because the same BSTR is replaced by
        // the document below.
        const std::string selection =
            statistics_buffer::ToStatisticsText(pStatisticsBuffer ? *pStatisticsBuffer : nullptr);
        std::string document;
        int32_t result = session_.RetrieveStatistics(selection, document);
        if (result == OPOS_SUCCESS) {
            // The new string is made before the old one is given up, so a failed allocation leaves
            // the caller's buffer intact.
            platform::com::UniqueBstr text = statistics_buffer::ToBstr(document);
            if (!text.Get()) return E_OUTOFMEMORY;
            if (pStatisticsBuffer) {
                // Takes over the caller's old string and frees it at the end of this block, once
                // the pointer holds the new one.
                platform::com::UniqueBstr previous = platform::com::UniqueBstr::Attach(*pStatisticsBuffer);
                *pStatisticsBuffer = text.Release();
            } else {
                result = OPOS_E_FAILURE;
            }
        }
        return Finish(pRC, result);
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::UpdateStatistics(BSTR StatisticsBuffer, LONG* pRC) {
    return Run("UpdateStatistics", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        // The text is converted before the session is entered, so a conversion that throws changes
        // no statistics.
        return Finish(pRC, session_.UpdateStatistics(statistics_buffer::ToStatisticsText(StatisticsBuffer)));
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::ResetStatistics(BSTR StatisticsBuffer, LONG* pRC) {
    return Run("ResetStatistics", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        return Finish(pRC, session_.ResetStatistics(statistics_buffer::ToStatisticsText(StatisticsBuffer)));
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::CompareFirmwareVersion(BSTR, LONG*, LONG* pRC) {
    return Run("CompareFirmwareVersion", pRC, [&]() -> HRESULT {
        // Not supported (CapCompareFirmwareVersion is 0): pResult is left alone, no file is opened.
        if (EndIfClosed(pRC)) return S_OK;
        return Finish(pRC, OPOS_E_ILLEGAL);
    });
}

STDMETHODIMP CMorvantixOPOSScannerSO::UpdateFirmware(BSTR, LONG* pRC) {
    return Run("UpdateFirmware", pRC, [&]() -> HRESULT {
        if (EndIfClosed(pRC)) return S_OK;
        // Neither the file name nor the device is touched; only a closed object gets a different
        // code.
        return Finish(pRC, OPOS_E_ILLEGAL);
    });
}
