// Claiming, enabling and hot plugging of the scanner service object: the portable core behind
// ClaimDevice, ReleaseDevice, DeviceEnabled, ClearInput, ClearInputProperties, DataCount,
// CheckHealth and the statistics methods. The service object embeds one session; a claim
// creates the scanner, the input and event queues, the statistics store, the hot-plug monitor
// and the event thread, and Release ends them all.
//
// Threads that enter:
// - the caller's thread: every public method;
// - the event thread: delivers the queue; the application's handler may call any public
//   method from inside it, Release included;
// - the scanner's reader thread: the batch handler (queues labels and errors, AutoDisable),
//   and, when a fault ended the reader, the lost callback, which notes a removal as the
//   monitor's callback does;
// - the monitor's thread: the hot-plug callback, which records a notice that concerns this
//   claim (its own device's removal; an arrival while it is offline) as the latest one and,
//   unless the claim's hot-plug thread is at work already, starts it;
// - the hot-plug thread (at most one per claim at a time): runs the arrival or removal handler
//   for the latest notice, and once more for the newest whenever notices came meanwhile, so
//   that a storm of notices ends in the device's present state instead of a replay.
//
// Locks, outermost first (a thread holding one takes only those below it):
//   scannerLock_                the scanner slot; held across every operation on the scanner
//                               except the batch handler's, which runs on the scanner's own
//                               reader thread and never takes it. Closing a scanner under it
//                               joins that reader: nothing on a reader thread may take it
//   the statistics store's lock (its device view)
//   the connection lock         held by the reader thread around the batch handler, and by
//                               an arrival from switching scanning on until its online status
//                               is queued (so that no label overtakes it); everyone but the
//                               reader takes it announced (CommandLockGuard), or an idle
//                               reader would never give it up. Every wait for it is bounded
//                               (ConnIf::kLockTimeoutMs) and a holder checks that it has it
//   membersLock (SharedMembers) every shared member; never held while calling the scanner,
//                               the monitor or the control object
//   the event queue's lock, the input queue's lock
// lifecycleLock_ and hotPlugLock_ are leaves: nothing is taken, joined or called under them.
// So is the event thread's wake lock (EventThreadControl), which the event queue takes after
// each push with membersLock possibly held.
// No lock is held while calling the control object, nor while joining a thread, except the
// reader's join under scannerLock_ above.
#pragma once

#include "service_object/claim/ClaimDependencies.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class EventOwner;
struct SharedMembers;
struct ClaimResources;
struct ScannerSlot;

class ClaimSession {
public:
    // owner (the service object) must outlive the session, and must keep itself (and so the
    // session) alive around each control call it makes: a COM owner holds a reference of its
    // own for the call. The session is then never destroyed while the event thread is inside
    // a call, except on that thread itself.
    ClaimSession(EventOwner& owner, ClaimDependencies dependencies);
    // Releases a claim that is still held and waits for every thread it started (through
    // joinEventThread for event threads). An event thread that runs this destructor itself
    // (the last reference dropped when its call returned) is cut off and ends on its own.
    ~ClaimSession();

    ClaimSession(const ClaimSession&) = delete;
    ClaimSession& operator=(const ClaimSession&) = delete;

    // The device name the service object was opened with: the next claim assembles its device
    // stack from that name's settings. Any thread; takes lifecycleLock_.
    void SetDeviceName(std::u16string_view deviceName);

    // True when claimed (also when it already was). False when the scanner cannot be opened or
    // the event thread cannot start - then everything is released and the members are at their
    // idle defaults - and while another claim or release is under way.
    bool Claim();
    // False when not claimed (also while a release is already under way). Never waits for the
    // event thread when that thread is inside a control call: see EventRelay.h.
    bool Release();

    // A gate of event delivery was written (DataEventEnabled, FreezeEvents, the control
    // object's freeze, PowerNotify): the event thread takes a pass at once. Any thread, after
    // the write (membersLock released); takes lifecycleLock_ and the event thread's wake lock.
    void EventGatesChanged();

    // The DeviceEnabled write of a claimed device: 1 enables, any other value disables.
    // OPOS result: 0, 101 closed, 103 not claimed, 107 scanner absent, 111 refused.
    int32_t SetDeviceEnabled(int32_t value);

    // OPOS results: 0, 101 closed, 103 not claimed.
    int32_t ClearInput();
    int32_t ClearInputProperties();
    // Labels waiting in the input queue; 0 when not claimed.
    int32_t DataCount() const;

    // OPOS result; checkHealthText takes the matching text (untouched when closed).
    int32_t CheckHealth(int32_t level, std::u16string& checkHealthText);

    // Selection and update texts as 8-bit text; spaces and tabs at both ends are ignored.
    // OPOS results: 0, 101 closed, 103 not claimed, 105 disabled, 111 rejected.
    int32_t RetrieveStatistics(std::string_view selection, std::string& document);
    int32_t UpdateStatistics(std::string_view text);
    int32_t ResetStatistics(std::string_view names);

private:
    enum class Phase { Idle, Claiming, Claimed, Releasing };

    struct WorkerThread {
        std::thread thread;
        std::shared_ptr<ClaimResources> resources;  // what it uses; tells when it has ended
    };

    // Claim and release steps; the calling thread owns the Claiming or Releasing phase.
    void AbortClaim();
    void EndClaim();
    void StopHotPlug();
    void CloseScanner();
    void StopEventThread(std::shared_ptr<ClaimResources> resources, std::thread thread);
    void ApplyReleasedStateLocked();  // membersLock held
    void JoinEndedEventThreads();
    void JoinEventThread(WorkerThread& worker);

    std::shared_ptr<ClaimResources> Resources() const;

    // scannerLock_ held.
    int32_t EnableLocked();
    int32_t DisableLocked();
    void InstallScannerLocked(const std::shared_ptr<ClaimResources>& resources,
                              std::unique_ptr<MorvanHardware::MorvanDevice> opened);
    void DropScannerLocked();
    void RemoveScannerLocked(ClaimResources& resources);

    // membersLock held.
    void StoreDeviceTextsLocked(std::u16string_view name, std::u16string_view description);
    void ApplyDisabledLocked(const ScannerSlot* slot);

    // Statistics calls: the state checks, then the call on the store.
    template <typename Call>
    int32_t WithStatistics(Call call);

    static void BatchHandler(const std::vector<std::string>& texts, void* context);
    static void HotPlugCallback(int32_t arrived, const std::string& devicePath, void* context);
    // A scanner whose reader a fault ended is handled as unplugged.
    static void ScannerLostCallback(void* context);
    // A new, unopened scanner of the stack that reports a lost reader to this session; nullptr
    // if none.
    std::unique_ptr<MorvanHardware::MorvanDevice> CreateScanner(const DeviceStack& stack);

    enum class Notice { Arrival, Removal, OwnScannerLost };
    // Records a notice for the hot-plug thread when it concerns this claim: a removal of the
    // device it has open (or of any while it is offline and an arrival is being handled, which
    // may be opening that very device), an arrival while it is offline. Others are left alone:
    // another claim's scanner, or a device arriving while this claim's scanner is online.
    void NoteHotPlug(Notice notice, const std::string& devicePath);
    // hotPlugLock_ held: the notice is left alone.
    bool IgnoredLocked(Notice notice, const std::string& devicePath) const;
    // The arrival may install its scanner, at devicePath: the claim is online with it from now.
    // False, and nothing changed, when the arrival is outdated (see ArrivalSuperseded).
    bool TakeDeviceUnlessSuperseded(const std::string& devicePath);
    // The hot-plug thread's body: handlers for the latest notice until none is left.
    void RunHotPlugThread(const std::shared_ptr<ClaimResources>& resources);
    // One handler; what it throws is logged and the scanner is given up as lost. removedBefore:
    // a removal came before the arrival and was folded into it.
    void RunHotPlugHandler(bool arrival, bool removedBefore, const std::shared_ptr<ClaimResources>& resources);
    void GiveUpScannerAfterFailure(ClaimResources& resources);
    void HandleArrival(const std::shared_ptr<ClaimResources>& resources, bool removedBefore);
    void HandleRemoval(ClaimResources& resources);
    bool HotPlugStopping();
    // The running arrival is outdated: the claim is being released or a newer notice waits.
    bool ArrivalSuperseded();
    // Waits the pause, or less when the arrival is superseded meanwhile; true when it is.
    bool WaitUnlessSuperseded(std::chrono::milliseconds pause);

    EventOwner& owner_;
    SharedMembers& members_;
    const ClaimDependencies deps_;

    mutable std::mutex lifecycleLock_;
    Phase phase_ = Phase::Idle;                       // guarded by lifecycleLock_
    std::u16string deviceName_;                       // guarded by lifecycleLock_
    std::shared_ptr<ClaimResources> resources_;       // guarded by lifecycleLock_
    std::thread eventThread_;                         // guarded by lifecycleLock_
    std::vector<WorkerThread> retiredEventThreads_;   // guarded by lifecycleLock_
    std::unique_ptr<HotPlugMonitor> monitor_;         // guarded by lifecycleLock_

    std::mutex scannerLock_;
    std::unique_ptr<ScannerSlot> scanner_;  // guarded by scannerLock_; absent while unplugged

    std::mutex hotPlugLock_;
    std::condition_variable hotPlugChanged_;  // a notice came, or stopping was set
    bool hotPlugStopping_ = false;            // guarded by hotPlugLock_
    std::optional<bool> pendingNotice_;       // guarded by hotPlugLock_; latest not yet handled, true: arrival
    bool removalPending_ = false;             // guarded by hotPlugLock_; a removal among those notices
    bool hotPlugBusy_ = false;                // guarded by hotPlugLock_; the thread has not yet seen the queue empty
    // guarded by hotPlugLock_: the path of the device the claim's scanner has open (empty for a
    // device without one); none while the claim is offline, from the moment its removal is noted.
    std::optional<std::string> ownDevice_;
    bool handlingArrival_ = false;  // guarded by hotPlugLock_; the hot-plug thread runs an arrival handler
    std::thread hotPlugThread_;               // guarded by hotPlugLock_; joined by the next start or the release
};
