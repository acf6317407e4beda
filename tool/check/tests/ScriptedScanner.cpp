/*
 * Plays a scanner behind fake OPOS controls, either conforming or with one chosen fault. Each call
 * on a control passes through BeforeAnswer, which updates that control's scripted state and sets
 * the value the fake returns. Scan, Unplug and Plug only queue labels and status updates under the
 * lock and post a message to a hidden window. That window belongs to the thread of the first
 * control call, whose message loop runs Deliver, and Deliver fires the events with the lock
 * dropped. Input goes to the one control that claimer_ points to.
 */
#include "tool/check/tests/ScriptedScanner.h"

#include "opos/OposConstants.h"
#include "opos_client/ControlDispids.h"

namespace tool::check::tests {

using namespace opos_client;
using opos_client::testing::FakeControlPtr;
using opos_client::testing::FakeScannerControl;
using opos_client::testing::RecordedCall;

namespace {

// A message in the range Windows leaves to applications, so it cannot clash with a system message
// sent to the window.
constexpr UINT kDeliver = WM_APP + 7;
constexpr DWORD kHangBoundMs = 120000;  // a held call ends by itself after this, so no test hangs
constexpr const wchar_t* kWindowClass = L"ScriptedScannerDelivery";

std::wstring Statistics(bool malformed, const wchar_t* category) {
    // Equipment and UPOSStat are never closed, so an XML parser refuses this text.
    if (malformed) return L"<?xml version=\"1.0\"?>\r\n<UPOSStat version=\"1.14.0\"><Equipment><ModelName>Fake</ModelName>";
    return std::wstring(L"<?xml version=\"1.0\"?>\r\n"
                        L"<UPOSStat version=\"1.14.0\" xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\">"
                        L"<Event><Parameter><Name>GoodScanCount</Name><Value>3</Value></Parameter></Event>"
                        L"<Equipment><UnifiedPOSVersion>1.14</UnifiedPOSVersion><DeviceCategory UPOS=\"") +
           category +
           L"\"/><ManufacturerName>Test</ManufacturerName><ModelName>Fake &amp; Co</ModelName></Equipment>"
           L"</UPOSStat>";
}

}  // namespace

// The state of one control, guarded by the scanner's lock. Controls are held by unique_ptr, so
// their addresses stay valid while the list grows; claimer_, released_ and the fake's callback
// rely on that.
struct ScriptedScanner::Control {
    FakeControlPtr fake;
    bool open = false, claimed = false, enabled = false;
    bool dataEventEnabled = false, freeze = false, autoDisable = false, decode = false;
    bool disableWritten = false;  // DisableNotReadBack: the last write of DeviceEnabled was false
    bool released = false;        // ClaimedAfterRelease: released since the last claim
    bool closedOnce = false;      // StateOpenAfterClose, EnableRefusedAfterReopen
    long powerNotify = OPOS_PN_DISABLED;
    long powerState = OPOS_PS_UNKNOWN;
    long openResult = 0;
    // Scanned labels that no DataEvent has carried yet. DataCount reports their number.
    std::deque<std::wstring> labels;
    // Power updates waiting to be fired. They go out before labels and don't need
    // DataEventEnabled.
    std::deque<long> statuses;
    std::wstring scanData, scanDataLabel;
    long scanDataType = 0;
};

// The event is manual-reset: once released it stays set, and a later CheckHealth no longer hangs.
ScriptedScanner::ScriptedScanner(Fault fault)
    : fault_(fault), hangRelease_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Lets a call that is still held return, but does not wait for its thread.
ScriptedScanner::~ScriptedScanner() { ReleaseHang(); }

void ScriptedScanner::ReleaseHang() { ::SetEvent(hangRelease_.get()); }

ControlFactory ScriptedScanner::Factory() {
    // The factory and the callbacks it installs keep a pointer to this scanner, so the scanner has
    // to outlive the controls made here.
    return [this](platform::com::ComPtr<IUnknown>& out) {
        auto control = std::make_unique<Control>();
        control->fake = FakeScannerControl::Create();
        Control* raw = control.get();
        control->fake->BeforeAnswer = [this, raw](FakeScannerControl& fake, const RecordedCall& call) {
            BeforeAnswer(*raw, fake, call);
        };
        // The caller gets a reference of its own, while the scanner keeps the fake and its state
        // for its own lifetime.
        const HRESULT hr = control->fake->QueryInterface(IID_IUnknown, out.PutVoid());
        std::lock_guard<std::mutex> hold(lock_);
        controls_.push_back(std::move(control));
        return hr;
    };
}

// ---- from the test -----------------------------------------------------------------------------

bool ScriptedScanner::Scan(const std::wstring& label) {
    std::lock_guard<std::mutex> hold(lock_);
    // No scan is accepted without a claimed, enabled control and a plugged device. After an
    // AutoDisable, for example, scans are refused until the device is enabled again.
    if (!claimer_ || !claimer_->enabled || !plugged_) return false;
    // DataEventEnabled and FreezeEvents are not asked here: the label is accepted and waits until
    // Deliver may send it.
    claimer_->labels.push_back(label);
    WakeLocked();
    return true;
}

bool ScriptedScanner::Unplug() {
    std::lock_guard<std::mutex> hold(lock_);
    plugged_ = false;
    PowerLocked(OPOS_SUE_POWER_OFF_OFFLINE);
    return true;
}

bool ScriptedScanner::Plug() {
    std::lock_guard<std::mutex> hold(lock_);
    plugged_ = true;
    // With the fault the device still counts as plugged in, so later scans work; just the status
    // update and the change of PowerState are missing.
    if (fault_ != Fault::NoOnlineUpdate) PowerLocked(OPOS_SUE_POWER_ONLINE);
    return true;
}

void ScriptedScanner::PowerLocked(long status) {
    // Power changes are reported only to an enabled control that asked for them with PowerNotify.
    // For others plugged_ alone changes, and it is read when the device is next enabled.
    if (!claimer_ || !claimer_->enabled || claimer_->powerNotify != OPOS_PN_ENABLED) return;
    // OPOS gives the power status updates and the PowerState values the same numbers, so one value
    // serves both.
    claimer_->powerState = status;
    claimer_->statuses.push_back(status);
    WakeLocked();
}

// ---- delivery, on the control thread -----------------------------------------------------------

void ScriptedScanner::WakeLocked() {
    // Posting returns at once, which matters because the caller holds the lock and Deliver needs
    // it. Before the first control call there is no window, and no control can have been claimed
    // either.
    if (window_) ::PostMessageW(window_, kDeliver, 0, 0);
}

LRESULT CALLBACK ScriptedScanner::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDeliver) {
        // The window's user data is set just after its creation. Messages that arrive during
        // creation are not kDeliver and so never reach this line.
        reinterpret_cast<ScriptedScanner*>(::GetWindowLongPtrW(window, GWLP_USERDATA))->Deliver();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void ScriptedScanner::Deliver() {
    // Fires until nothing more may go out. The state is read again on each turn, because an event
    // handler may freeze, release or re-enable the control in between.
    for (;;) {
        std::unique_lock<std::mutex> hold(lock_);
        if (released_) {
            FakeScannerControl* stray = released_->fake.Get();
            released_ = nullptr;
            // The lock is dropped before each event: a handler that calls the control comes back
            // into BeforeAnswer on this same thread, and taking the mutex twice would deadlock.
            hold.unlock();
            stray->FireDataEvent(0);
            continue;
        }
        Control* control = claimer_;
        // While frozen, both queues are kept; writing FreezeEvents wakes Deliver again.
        if (!control || control->freeze) return;
        FakeScannerControl* fake = control->fake.Get();
        if (!control->statuses.empty()) {
            const long status = control->statuses.front();
            control->statuses.pop_front();
            hold.unlock();
            fake->FireStatusUpdateEvent(status);
            continue;
        }
        // With two labels queued, the first event clears DataEventEnabled and the next turn stops
        // here. The second label goes out only once the application has set the property again.
        if (!control->dataEventEnabled || control->labels.empty()) return;
        const std::wstring label = control->labels.front();
        control->labels.pop_front();
        control->scanData = L"104" + label;
        const bool decoded = control->decode || fault_ == Fault::AlwaysDecoded;
        // Without decoding, the label is empty and the type unknown, while ScanData is filled in
        // either case.
        control->scanDataLabel = decoded && fault_ != Fault::NoLabel ? label : L"";
        control->scanDataType = decoded ? SCAN_SDT_EAN13 : SCAN_SDT_UNKNOWN;
        // Cleared before the event is fired, so the handler reads false and its own write of true
        // is not undone afterwards.
        if (fault_ != Fault::DataEventEnabledLeftSet) control->dataEventEnabled = false;
        if (control->autoDisable && fault_ != Fault::AutoDisableIgnored) control->enabled = false;
        hold.unlock();
        fake->FireDataEvent(0);
    }
}

// ---- the control's members ---------------------------------------------------------------------

void ScriptedScanner::BeforeAnswer(Control& c, FakeScannerControl& fake, const RecordedCall& call) {
    if (fault_ == Fault::HangingCall && call.id == kCheckHealth) {
        bool enabled = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            enabled = c.enabled;
        }
        // The wait is made without the lock, which would otherwise block the test's calls and
        // every other control. It is limited to an enabled control, so that the checks which
        // expect CheckHealth to be refused still get their answer.
        if (enabled) ::WaitForSingleObject(hangRelease_.get(), kHangBoundMs);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Made on the first call and not in the constructor, because a window's messages are handled
    // on the thread that created it and events have to be fired on the control's thread.
    if (!window_) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        ::RegisterClassW(&windowClass);  // fails harmlessly once registered
        window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    const bool put = (call.kind & DISPATCH_PROPERTYPUT) != 0;
    long result = OPOS_SUCCESS;
    // Property reads leave the function through this or the fake's setters. They must not reach
    // the end, where the result code would overwrite the value just set.
    auto flag = [&](bool value) { fake.SetBool(call.id, value ? VARIANT_TRUE : VARIANT_FALSE); };
    // Gives the first rule that is broken, in the order closed, not claimed, disabled. The
    // argument says whether the call also needs an enabled device.
    auto needClaim = [&](bool enabled) {
        if (!c.open) return OPOS_E_CLOSED;
        if (!c.claimed) return OPOS_E_NOTCLAIMED;
        if (enabled && !c.enabled) return OPOS_E_DISABLED;
        return OPOS_SUCCESS;
    };
    switch (call.id) {
        case kOpen:
            if (c.open) {
                result = OPOS_E_ILLEGAL;
            } else if (call.Text(0) != kFakeDeviceName) {
                result = OPOS_E_NOEXIST;
                c.openResult = OPOS_OR_REGBADNAME;
            } else {
                // Open puts every property back to its default by assigning a fresh Control. The
                // fake is moved out first so that it is not dropped with the old state, and
                // closedOnce is carried over because two faults depend on an earlier Close.
                FakeControlPtr keep = std::move(c.fake);
                const bool closedOnce = c.closedOnce;
                c = Control{};
                c.fake = std::move(keep);
                c.closedOnce = closedOnce;
                c.open = true;
                if (fault_ == Fault::OpenResultLeftSet) c.openResult = OPOS_OR_ALREADYOPEN;
                if (fault_ == Fault::PowerNotifyOnAfterOpen) c.powerNotify = OPOS_PN_ENABLED;
            }
            break;
        case kClose:
            if (!c.open) result = OPOS_E_CLOSED;
            if (claimer_ == &c) claimer_ = nullptr;
            c.open = c.claimed = c.enabled = false;
            c.closedOnce = true;
            c.labels.clear();
            break;
        case kClaimDevice:
            // A claim held by another control is answered with a timeout at once, without waiting.
            // Claiming again on the same control succeeds. With SecondClaimSucceeds, claimer_
            // moves to the newer control, which then receives the input.
            if (!c.open) result = OPOS_E_CLOSED;
            else if (claimer_ && claimer_ != &c && fault_ != Fault::SecondClaimSucceeds) result = OPOS_E_TIMEOUT;
            else c.claimed = true, c.released = false, claimer_ = &c;
            break;
        case kReleaseDevice:
            result = needClaim(false);
            if (result != OPOS_SUCCESS) break;
            c.claimed = c.enabled = false;
            c.released = true;
            // Dropping both queues is what keeps events from following a release.
            c.labels.clear();
            c.statuses.clear();
            if (claimer_ == &c && fault_ != Fault::ClaimKeptAfterRelease) claimer_ = nullptr;
            if (fault_ == Fault::EventAfterRelease) {
                // The posted message is handled only when the control thread returns to its
                // message loop, so the stray event comes after ReleaseDevice has returned.
                released_ = &c;
                WakeLocked();
            }
            break;
        case kClearInput:
            result = needClaim(false);
            // Needs the claim but not an enabled device. Waiting status updates are kept, as they
            // are not input.
            if (result == OPOS_SUCCESS && fault_ != Fault::ClearKeepsInput) c.labels.clear();
            break;
        case kCheckHealth:
            result = needClaim(true);
            // The two faults are kept apart by the claim: this one answers success without a
            // claim, the next one only with it, so each breaks a different check.
            if (fault_ == Fault::WrongResultCode && !c.claimed) result = OPOS_SUCCESS;
            if (fault_ == Fault::HealthWhileDisabled && c.claimed) result = OPOS_SUCCESS;
            if (result == OPOS_SUCCESS && fault_ != Fault::NoHealthText) {
                fake.SetString(kCheckHealthText, L"Internal HCheck: Successful");
            }
            break;
        case kRetrieveStatistics:
            // The fault applies only to an open control without a claim; in all other states the
            // usual rule holds, which asks for an enabled device.
            result = fault_ == Fault::StatisticsBeforeClaim && c.open && !c.claimed ? OPOS_SUCCESS : needClaim(true);
            if (result == OPOS_SUCCESS) {
                // An empty argument asks for all statistics. The malformed reply is given only
                // when one is named, so the check of the whole document still passes.
                fake.SetStatisticsReply(Statistics(fault_ == Fault::MalformedStatistics && !call.Text(0).empty(),
                                                   fault_ == Fault::WrongDeviceCategory ? L"Printer" : L"Scanner"));
            }
            break;
        case kResetStatistics:
        case kUpdateStatistics:
            result = needClaim(true);
            // ResetStatistics shares these lines but is not refused.
            if (result == OPOS_SUCCESS && call.id == kUpdateStatistics && fault_ == Fault::UpdateStatisticsRefused) {
                result = OPOS_E_ILLEGAL;
            }
            break;
        case kDeviceEnabled:
            // With the fault, the property reads true after false was written. Before any write it
            // still reads false, so the checks on a newly opened control pass.
            if (!put) return flag(c.enabled || (fault_ == Fault::DisableNotReadBack && c.disableWritten));
            result = fault_ == Fault::EnableBeforeClaim && c.open ? OPOS_SUCCESS : needClaim(false);
            if (result == OPOS_SUCCESS && fault_ == Fault::EnableRefusedAfterReopen && c.closedOnce) {
                result = OPOS_E_ILLEGAL;
            }
            // A refused write leaves both the enabled flag and the power state as they were.
            if (result != OPOS_SUCCESS) break;
            c.enabled = call.Bool(0) != VARIANT_FALSE;
            c.disableWritten = !c.enabled;
            // The power state is known only while the device is enabled with PowerNotify on. Then
            // it tells whether the scanner is plugged in; disabling sets it back to unknown.
            c.powerState = c.enabled && c.powerNotify == OPOS_PN_ENABLED && fault_ != Fault::PowerStateStuck
                               ? (plugged_ ? OPOS_PS_ONLINE : OPOS_PS_OFF_OFFLINE)
                               : OPOS_PS_UNKNOWN;
            break;
        case kDataEventEnabled:
        case kFreezeEvents:
        case kAutoDisable:
        case kDecodeData: {
            // The reference lets four properties share one path. All can be read on a closed
            // control, but writing needs an open one.
            bool& value = call.id == kDataEventEnabled ? c.dataEventEnabled
                          : call.id == kFreezeEvents   ? c.freeze
                          : call.id == kAutoDisable    ? c.autoDisable
                                                       : c.decode;
            if (!put) return flag(value);
            if (!c.open) {
                result = OPOS_E_CLOSED;
                break;
            }
            value = call.Bool(0) != VARIANT_FALSE;
            // Setting DataEventEnabled or lifting a freeze may make held events due. A wake too
            // many does no harm, as Deliver tests every condition itself.
            if (!(call.id == kFreezeEvents && fault_ == Fault::ThawDeliversNothing)) WakeLocked();
            break;
        }
        case kPowerNotify:
            if (!put) return fake.SetLong(call.id, c.powerNotify);
            // PowerNotify can be changed only while the device is disabled.
            if (!c.open) result = OPOS_E_CLOSED;
            else if (c.enabled) result = OPOS_E_ILLEGAL;
            else c.powerNotify = call.Long(0);
            break;
        case kClaimed: return flag(c.claimed || (fault_ == Fault::ClaimedAfterRelease && c.released));
        case kDataCount: return fake.SetLong(call.id, static_cast<long>(c.labels.size()));
        case kState: {
            // Busy is tested first, so with that fault a claimed control never reports idle.
            const bool busy = fault_ == Fault::StateBusyWhileClaimed && c.claimed;
            const bool open = c.open || (fault_ == Fault::StateOpenAfterClose && c.closedOnce);
            return fake.SetLong(call.id, busy ? OPOS_S_BUSY : open ? OPOS_S_IDLE : OPOS_S_CLOSED);
        }
        case kOpenResult: return fake.SetLong(call.id, c.openResult);
        case kPowerState: return fake.SetLong(call.id, c.powerState);
        case kCapPowerReporting: return fake.SetLong(call.id, OPOS_PR_STANDARD);
        case kCapStatisticsReporting:
        case kCapUpdateStatistics: return flag(true);
        case kServiceObjectVersion:
            // Only the major version differs: 2014000 is 2.14.0 where the conforming answer is
            // 1.14.0.
            return fake.SetLong(call.id, fault_ == Fault::ServiceObjectVersion2 ? 2014000 : 1014000);
        case kControlObjectVersion: return fake.SetLong(call.id, 1014000);
        case kServiceObjectDescription: return fake.SetString(call.id, L"Scripted service object");
        case kControlObjectDescription: return fake.SetString(call.id, L"Scripted control");
        case kDeviceDescription: return fake.SetString(call.id, L"Scripted scanner");
        case kDeviceName: return fake.SetString(call.id, L"Scripted");
        case kScanData: return fake.SetString(call.id, c.scanData);
        case kScanDataLabel: return fake.SetString(call.id, c.scanDataLabel);
        case kScanDataType: return fake.SetLong(call.id, c.scanDataType);
        default:
            return;  // the fake's own answer (ResultCode is set by the calls above)
    }
    fake.SetLong(kResultCode, result);
    // A method returns the same code that ResultCode holds, so a second control's refused claim
    // gives OPOS_E_TIMEOUT in both places. For a property write, call.id names the property
    // itself, whose value must not be replaced by the code.
    if (!put) fake.SetLong(call.id, result);
}

}  // namespace tool::check::tests
