// Hot plug (with an unplug and a plug command), release, close, and a second life cycle.
#include "opos/OposConstants.h"
#include "tool/check/Checks.h"

namespace tool::check {
namespace {

using opos_client::COposScanner;

// PowerNotify is written between claiming and enabling, hence the two Arrange calls around it.
// Arrange does not touch PowerNotify, so it is still on when the device is unplugged.
void UnplugAndPlug(Session& s) {
    // Asked before Arrange, so a run without a plug source skips without a call to the device.
    if (!s.CanPlug()) s.Skip(L"no plug source (--unplug-with and --plug-with, or --interactive)");
    s.Arrange(DeviceState::Claimed);
    if (s.Get(&COposScanner::GetCapPowerReporting, L"CapPowerReporting") == OPOS_PR_NONE) {
        s.Skip(L"CapPowerReporting is PR_NONE: the device reports no power changes");
    }
    s.ExpectResult(s.Set(&COposScanner::SetPowerNotify, long(OPOS_PN_ENABLED), L"PowerNotify"), OPOS_SUCCESS,
                   L"PowerNotify can be enabled while the device is disabled when power is reported");
    s.Arrange(DeviceState::Enabled);

    // Taken before the unplug: an update that came in quickly would otherwise lie before the mark
    // and be missed.
    const size_t mark = s.Mark();
    s.Unplug();
    const size_t offline = s.WaitForStatus(
        mark, {OPOS_SUE_POWER_OFF, OPOS_SUE_POWER_OFFLINE, OPOS_SUE_POWER_OFF_OFFLINE},
        L"an unplugged device reports SUE_POWER_OFF, _OFFLINE or _OFF_OFFLINE while PowerNotify is enabled");
    const long state = s.Get(&COposScanner::GetPowerState, L"PowerState");
    s.ExpectTrue(state == OPOS_PS_OFF || state == OPOS_PS_OFFLINE || state == OPOS_PS_OFF_OFFLINE,
                 L"PowerState follows the power status update", L"PS_OFF, PS_OFFLINE or PS_OFF_OFFLINE",
                 std::to_wstring(state));
    s.Plug();
    // The search starts right behind the offline update: if that was event 4 of the log, an online
    // update counts from index 5 on, so one that came too early does not satisfy the rule.
    s.WaitForStatus(offline + 1, {OPOS_SUE_POWER_ONLINE},
                    L"a device plugged back in reports SUE_POWER_ONLINE, after its offline update");
    s.ExpectResult(s.Get(&COposScanner::GetPowerState, L"PowerState"), OPOS_PS_ONLINE,
                   L"PowerState follows the power status update");
    // The power rules have held by now, so without a scan source the check ends as passed, not as
    // skipped.
    if (!s.CanScan()) return;
    s.ExpectResult(s.Set(&COposScanner::SetDataEventEnabled, BOOL(TRUE), L"DataEventEnabled"), OPOS_SUCCESS,
                   L"DataEventEnabled can be written while the device is open");
    const size_t before = s.Mark();
    s.Scan();
    s.WaitForEvent(RecordedEvent::Kind::Data, before,
                   L"an enabled device that came back on line delivers scans as DataEvents");
}

// Starts from Enabled rather than Claimed, because only then does the last expectation show that
// releasing also disables.
void Release(Session& s) {
    s.Arrange(DeviceState::Enabled);
    s.Now(DeviceState::Unknown);
    s.ExpectResult(s.Call(L"ReleaseDevice", [](COposScanner& c) { return c.ReleaseDevice(); }), OPOS_SUCCESS,
                   L"ReleaseDevice of a claimed device succeeds");
    s.Now(DeviceState::Opened);
    s.ExpectTrue(!s.Get(&COposScanner::GetClaimed, L"Claimed"), L"Claimed is false after ReleaseDevice", L"false",
                 L"true");
    s.ExpectTrue(!s.Get(&COposScanner::GetDeviceEnabled, L"DeviceEnabled"),
                 L"ReleaseDevice disables an enabled device", L"DeviceEnabled false", L"true");
}

// Holds a data event back with FreezeEvents, releases the device and only then unfreezes, the
// moment at which an event wrongly kept would come out.
void NothingAfterRelease(Session& s) {
    s.RequireScanSource();
    s.Arrange(DeviceState::Enabled);
    s.ExpectResult(s.Set(&COposScanner::SetFreezeEvents, BOOL(TRUE), L"FreezeEvents"), OPOS_SUCCESS,
                   L"FreezeEvents can be written while the device is open");
    // With data events enabled, FreezeEvents is the one gate this check keeps shut, so unfreezing
    // later is enough to let a kept event through.
    s.ExpectResult(s.Set(&COposScanner::SetDataEventEnabled, BOOL(TRUE), L"DataEventEnabled"), OPOS_SUCCESS,
                   L"DataEventEnabled can be written while the device is open");
    s.Scan();
    // Without this wait the release could come before the label has been queued, and the check
    // would pass without having tested anything.
    s.WaitForDataCount(1, L"DataCount counts the data events held while FreezeEvents is true");
    s.Now(DeviceState::Unknown);
    size_t mark = 0;
    // The session's own ReleaseDevice sets the mark on the control thread right after the call, so
    // events delivered during the release are not held against the device.
    s.ExpectResult(s.ReleaseDevice(&mark), OPOS_SUCCESS, L"ReleaseDevice of a claimed device succeeds");
    s.Now(DeviceState::Opened);
    s.ExpectResult(s.Set(&COposScanner::SetFreezeEvents, BOOL(FALSE), L"FreezeEvents"), OPOS_SUCCESS,
                   L"FreezeEvents can be written while the device is open");
    s.ExpectNoEvent(mark, L"no event is delivered after ReleaseDevice returns");
}

void Close(Session& s) {
    s.Arrange(DeviceState::Opened);
    s.Now(DeviceState::Unknown);
    s.ExpectResult(s.Call(L"Close", [](COposScanner& c) { return c.Close(); }), OPOS_SUCCESS,
                   L"Close of an open device succeeds");
    s.Now(DeviceState::Closed);
    s.ExpectResult(s.Get(&COposScanner::GetState, L"State"), OPOS_S_CLOSED, L"State is S_CLOSED after Close");
}

void OpenAgain(Session& s) {
    s.Arrange(DeviceState::Closed);
    s.Arrange(DeviceState::Enabled);  // Open, ClaimDevice, DeviceEnabled: each must succeed again
    s.ExpectTrue(s.Get(&COposScanner::GetClaimed, L"Claimed"), L"Claimed is true after ClaimDevice", L"true",
                 L"false");
    // Goes down through disabling, releasing and closing, and StepDown fails the check if one of
    // them does not succeed.
    s.Arrange(DeviceState::Closed);
}

}  // namespace

std::vector<Check> HotPlugChecks() {
    return {{L"hot plug", L"offline and online status updates in order, labels after replug", UnplugAndPlug}};
}

std::vector<Check> ReleaseChecks() {
    return {{L"release", L"ReleaseDevice", Release},
            {L"release", L"nothing delivered after ReleaseDevice returns", NothingAfterRelease},
            {L"release", L"Close", Close},
            {L"release", L"open and claim again", OpenAgain}};
}

}  // namespace tool::check
