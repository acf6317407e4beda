// A scanner that follows the UnifiedPOS rules the checks judge, built from the scripted fake
// control of opos_client/testing: each control it hands out answers from state the two share (a
// claim, queued labels, power), raises its events later through the thread's message loop (as a
// real control does, never inside the call that caused them), and can carry one fault at a time.
// Scans, unplugs and plugs come from the test through Scan, Unplug and Plug, from any thread.
//
// Threads: the controls are called on the run's control thread; Scan, Unplug, Plug and
// ReleaseHang on any. lock_ guards the state; events are raised without it (their handlers call
// back in). The scanner must outlive the run's control thread.
#pragma once

#include "opos_client/ControlHost.h"
#include "opos_client/testing/FakeScannerControl.h"
#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tool::check::tests {

// One broken rule each: every check that can be made to fail has one of its own.
enum class Fault {
    None,
    OpenResultLeftSet,           // OpenResult is 301 after a successful Open
    PowerNotifyOnAfterOpen,      // PowerNotify is PN_ENABLED right after Open
    ServiceObjectVersion2,       // ServiceObjectVersion is 2014000
    EnableBeforeClaim,           // DeviceEnabled can be set on a device nobody has claimed
    WrongResultCode,             // CheckHealth before the claim answers 0, not E_NOTCLAIMED
    StatisticsBeforeClaim,       // RetrieveStatistics succeeds before the claim
    StateBusyWhileClaimed,       // State is S_BUSY while claimed
    SecondClaimSucceeds,         // a second control's ClaimDevice takes the claim from the first
    ClaimKeptAfterRelease,       // after ReleaseDevice no other control can claim
    DisableNotReadBack,          // DeviceEnabled still reads true after it was set false
    PowerStateStuck,             // PowerState stays PS_UNKNOWN when enabled, until a status update
    DataEventEnabledLeftSet,     // DataEventEnabled stays true after a data event
    NoLabel,                     // ScanDataLabel is empty even with DecodeData
    AlwaysDecoded,               // label and type are given without DecodeData too
    AutoDisableIgnored,          // the device stays enabled after a data event with AutoDisable
    ThawDeliversNothing,         // clearing FreezeEvents does not deliver what was held
    ClearKeepsInput,             // ClearInput drops nothing
    NoHealthText,                // CheckHealthText stays empty
    HealthWhileDisabled,         // CheckHealth of a claimed, disabled device answers 0
    WrongDeviceCategory,         // the statistics document's DeviceCategory is not Scanner
    MalformedStatistics,         // RetrieveStatistics of a name returns a document cut short
    UpdateStatisticsRefused,     // UpdateStatistics answers E_ILLEGAL although CapUpdateStatistics
    NoOnlineUpdate,              // plugging back in gives no status update
    ClaimedAfterRelease,         // Claimed still reads true after ReleaseDevice
    EventAfterRelease,           // a data event comes after ReleaseDevice has returned
    StateOpenAfterClose,         // State reads S_IDLE after Close
    EnableRefusedAfterReopen,    // a control closed once refuses DeviceEnabled from then on
    HangingCall,                 // CheckHealth of an enabled device never returns (until ReleaseHang)
};

inline constexpr const wchar_t* kFakeDeviceName = L"FakeScanner";

class ScriptedScanner {
public:
    explicit ScriptedScanner(Fault fault = Fault::None);
    ~ScriptedScanner();
    ScriptedScanner(const ScriptedScanner&) = delete;
    ScriptedScanner& operator=(const ScriptedScanner&) = delete;

    // Each creation is a new control object over this scanner.
    opos_client::ControlFactory Factory();

    // false when scanning is off (no enabled claim, or unplugged).
    bool Scan(const std::wstring& label);
    bool Unplug();
    bool Plug();
    // Lets a hanging call return.
    void ReleaseHang();

private:
    struct Control;
    void BeforeAnswer(Control& control, opos_client::testing::FakeScannerControl& fake,
                      const opos_client::testing::RecordedCall& call);
    void Deliver();            // control thread, through the window
    void WakeLocked();         // lock_ held
    void PowerLocked(long status);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const Fault fault_;
    platform::win::UniqueKernelHandle hangRelease_;

    std::mutex lock_;  // guards everything below
    std::vector<std::unique_ptr<Control>> controls_;
    Control* claimer_ = nullptr;
    Control* released_ = nullptr;  // EventAfterRelease: the control to raise a stray event on
    bool plugged_ = true;
    // Message-only, made on the control thread by its first call and destroyed with that thread
    // (no other thread may destroy it).
    HWND window_ = nullptr;
};

}  // namespace tool::check::tests
