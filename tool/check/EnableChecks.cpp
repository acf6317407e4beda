// Enabling the device, and how it reports its power.
#include "opos/OposConstants.h"
#include "tool/check/Checks.h"

namespace tool::check {
namespace {

using opos_client::COposScanner;

// Writes both values and reads each back, so a property stuck at either one is noticed.
void Enable(Session& s) {
    s.Arrange(DeviceState::Claimed);
    // Stays Unknown across both writes, as a failure between them could leave the device on or
    // off; Claimed is noted again once it has read back as disabled.
    s.Now(DeviceState::Unknown);
    s.ExpectResult(s.Set(&COposScanner::SetDeviceEnabled, BOOL(TRUE), L"DeviceEnabled"), OPOS_SUCCESS,
                   L"DeviceEnabled can be set on a claimed device");
    s.ExpectTrue(s.Get(&COposScanner::GetDeviceEnabled, L"DeviceEnabled"), L"DeviceEnabled reads back as written",
                 L"true", L"false");
    s.ExpectResult(s.Set(&COposScanner::SetDeviceEnabled, BOOL(FALSE), L"DeviceEnabled"), OPOS_SUCCESS,
                   L"DeviceEnabled can be cleared on a claimed device");
    s.ExpectTrue(!s.Get(&COposScanner::GetDeviceEnabled, L"DeviceEnabled"), L"DeviceEnabled reads back as written",
                 L"false", L"true");
    s.Now(DeviceState::Claimed);
}

// Follows one of two paths by CapPowerReporting: without power reporting the notification must be
// refused, with it the whole cycle of enabling, reading the state and switching off is tried.
void Power(Session& s) {
    s.Arrange(DeviceState::Claimed);
    const long capability = s.Get(&COposScanner::GetCapPowerReporting, L"CapPowerReporting");
    s.ExpectTrue(capability == OPOS_PR_NONE || capability == OPOS_PR_STANDARD || capability == OPOS_PR_ADVANCED,
                 L"CapPowerReporting is PR_NONE, PR_STANDARD or PR_ADVANCED", L"0, 1 or 2",
                 std::to_wstring(capability));
    if (capability == OPOS_PR_NONE) {
        s.ExpectResult(s.Set(&COposScanner::SetPowerNotify, long(OPOS_PN_ENABLED), L"PowerNotify"), OPOS_E_ILLEGAL,
                       L"PowerNotify cannot be enabled when CapPowerReporting is PR_NONE (E_ILLEGAL)");
        // The rest needs PowerNotify enabled, which this device has just had to refuse.
        return;
    }
    // Must come before DeviceEnabled is set, because PowerNotify is writable only while the device
    // is disabled, as the write further down tests.
    s.ExpectResult(s.Set(&COposScanner::SetPowerNotify, long(OPOS_PN_ENABLED), L"PowerNotify"), OPOS_SUCCESS,
                   L"PowerNotify can be enabled while the device is disabled when power is reported");
    s.Now(DeviceState::Unknown);
    s.ExpectResult(s.Set(&COposScanner::SetDeviceEnabled, BOOL(TRUE), L"DeviceEnabled"), OPOS_SUCCESS,
                   L"DeviceEnabled can be set on a claimed device");
    s.Now(DeviceState::Enabled);
    s.ExpectResult(s.Get(&COposScanner::GetPowerState, L"PowerState"), OPOS_PS_ONLINE,
                   L"PowerState is PS_ONLINE for an enabled device that is on line, with power notification on");
    s.ExpectResult(s.Set(&COposScanner::SetPowerNotify, long(OPOS_PN_DISABLED), L"PowerNotify"), OPOS_E_ILLEGAL,
                   L"PowerNotify can be written only while the device is disabled (E_ILLEGAL)");
    // Back to the disabled state, where the same write that was refused a moment ago must succeed;
    // it also leaves the notification off for later checks.
    s.Arrange(DeviceState::Claimed);
    s.ExpectResult(s.Set(&COposScanner::SetPowerNotify, long(OPOS_PN_DISABLED), L"PowerNotify"), OPOS_SUCCESS,
                   L"PowerNotify can be written while the device is disabled");
}

}  // namespace

std::vector<Check> EnableChecks() {
    return {{L"enable", L"DeviceEnabled", Enable}, {L"enable", L"power reporting", Power}};
}

}  // namespace tool::check
