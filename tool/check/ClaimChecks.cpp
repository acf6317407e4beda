// What an exclusive-use device refuses before it is claimed, and the claim itself.
#include "opos/OposConstants.h"
#include "tool/check/Checks.h"

namespace tool::check {
namespace {

using opos_client::COposScanner;

// Tests the refusal twice, by the result code and by reading the property back, because a service
// object could answer E_NOTCLAIMED and still have switched the device on.
void EnableRefused(Session& s) {
    s.Arrange(DeviceState::Opened);
    s.ExpectResult(s.Set(&COposScanner::SetDeviceEnabled, BOOL(TRUE), L"DeviceEnabled"), OPOS_E_NOTCLAIMED,
                   L"DeviceEnabled of an exclusive-use device can be set only once it is claimed (E_NOTCLAIMED)");
    s.ExpectTrue(!s.Get(&COposScanner::GetDeviceEnabled, L"DeviceEnabled"),
                 L"a refused write of DeviceEnabled leaves it false", L"false", L"true");
}

void MethodsRefused(Session& s) {
    s.Arrange(DeviceState::Opened);
    s.ExpectResult(s.Call(L"ClearInput", [](COposScanner& c) { return c.ClearInput(); }), OPOS_E_NOTCLAIMED,
                   L"ClearInput needs a claimed device (E_NOTCLAIMED)");
    s.ExpectResult(s.Call(L"CheckHealth", [](COposScanner& c) { return c.CheckHealth(OPOS_CH_INTERNAL); }),
                   OPOS_E_NOTCLAIMED, L"CheckHealth needs a claimed device (E_NOTCLAIMED)");
}

void StatisticsRefused(Session& s) {
    s.Arrange(DeviceState::Opened);
    const BOOL reporting = s.Get(&COposScanner::GetCapStatisticsReporting, L"CapStatisticsReporting");
    const BOOL updating = s.Get(&COposScanner::GetCapUpdateStatistics, L"CapUpdateStatistics");
    // With both capabilities false neither branch below would test anything, so the check is
    // skipped instead of passing with no expectation met.
    if (!reporting && !updating) s.Skip(L"CapStatisticsReporting and CapUpdateStatistics are false");
    if (reporting) {
        s.ExpectResult(s.RetrieveStatistics(L""), OPOS_E_NOTCLAIMED, L"RetrieveStatistics needs a claimed device (E_NOTCLAIMED)");
    }
    // Each method is judged under its own capability: with reporting true and updating false,
    // RetrieveStatistics is tried and ResetStatistics is left alone.
    if (updating) {
        s.ExpectResult(s.Call(L"ResetStatistics", [](COposScanner& c) { return c.ResetStatistics(L""); }),
                       OPOS_E_NOTCLAIMED, L"ResetStatistics needs a claimed device (E_NOTCLAIMED)");
    }
}

void Claim(Session& s) {
    s.Arrange(DeviceState::Opened);
    // The claim may wait for half of TimeoutMs (10000 gives 5000 ms), which leaves the other half
    // as margin for the call to come back with its own result.
    const long claimMs = static_cast<long>(s.TimeoutMs() / 2);
    // While the claim is under way neither Opened nor Claimed is certain, so the session is told
    // Unknown first and Claimed once the result has been judged.
    s.Now(DeviceState::Unknown);
    s.ExpectResult(s.Call(L"ClaimDevice", [claimMs](COposScanner& c) { return c.ClaimDevice(claimMs); }), OPOS_SUCCESS,
                   L"ClaimDevice of a free device succeeds");
    s.Now(DeviceState::Claimed);
    s.ExpectTrue(s.Get(&COposScanner::GetClaimed, L"Claimed"), L"Claimed is true after ClaimDevice", L"true",
                 L"false");
    s.ExpectResult(s.Get(&COposScanner::GetState, L"State"), OPOS_S_IDLE, L"State is S_IDLE after ClaimDevice");
}

// Control 0 holds the claim throughout; the trailing argument 1 sends a call or a read to the
// second control.
void SecondRefused(Session& s) {
    s.Arrange(DeviceState::Claimed);
    s.ExpectResult(s.OpenSecondControl(), OPOS_SUCCESS, L"a second control may open a device another one has claimed");
    // A timeout of 0 asks for an immediate answer, so the call does not wait for a holder that
    // will not let go. Any result but OPOS_SUCCESS counts as a refusal; 112 is just the example
    // given in the message.
    const long result = s.Call(L"ClaimDevice (second control)", [](COposScanner& c) { return c.ClaimDevice(0); }, 1);
    s.ExpectTrue(result != OPOS_SUCCESS, L"ClaimDevice is refused while another control holds the claim",
                 L"a refusal (such as 112 OPOS_E_TIMEOUT)", std::to_wstring(result));
    s.ExpectTrue(!s.Get(&COposScanner::GetClaimed, L"Claimed (second control)", 1),
                 L"Claimed stays false on a control whose claim was refused", L"false", L"true");
    // Without the index this reads the first control again: the failed attempt must not have cost
    // the holder its claim.
    s.ExpectTrue(s.Get(&COposScanner::GetClaimed, L"Claimed"),
                 L"a refused claim elsewhere leaves the holder's claim alone", L"true", L"false");
}

void SecondClaimsAfterRelease(Session& s) {
    s.Arrange(DeviceState::Claimed);
    // The second control is opened while the first still holds the claim, so the later claim shows
    // that an already open control can take over.
    s.ExpectResult(s.OpenSecondControl(), OPOS_SUCCESS, L"a second control may open a device another one has claimed");
    s.Now(DeviceState::Unknown);
    s.ExpectResult(s.Call(L"ReleaseDevice", [](COposScanner& c) { return c.ReleaseDevice(); }), OPOS_SUCCESS,
                   L"ReleaseDevice of a claimed device succeeds");
    // The first control is open but unclaimed from here on, and that stays true while the second
    // one claims and releases below.
    s.Now(DeviceState::Opened);
    const long claimMs = static_cast<long>(s.TimeoutMs() / 2);
    s.ExpectResult(
        s.Call(L"ClaimDevice (second control)", [claimMs](COposScanner& c) { return c.ClaimDevice(claimMs); }, 1),
        OPOS_SUCCESS, L"once released, the device can be claimed by another control");
    s.ExpectTrue(s.Get(&COposScanner::GetClaimed, L"Claimed (second control)", 1),
                 L"Claimed is true after ClaimDevice", L"true", L"false");
    // The second control gives the device back, since a claim left here would make later claims on
    // the first control fail.
    s.ExpectResult(s.Call(L"ReleaseDevice (second control)", [](COposScanner& c) { return c.ReleaseDevice(); }, 1),
                   OPOS_SUCCESS, L"ReleaseDevice of a claimed device succeeds");
}

}  // namespace

// These checks start from Opened, the state in which the device is open but nobody has claimed it.
std::vector<Check> BeforeClaimChecks() {
    return {{L"before claim", L"DeviceEnabled refused", EnableRefused},
            {L"before claim", L"ClearInput and CheckHealth refused", MethodsRefused},
            {L"before claim", L"statistics refused", StatisticsRefused}};
}

std::vector<Check> ClaimChecks() {
    return {{L"claim", L"ClaimDevice", Claim},
            {L"claim", L"a second control is refused while the first holds the claim", SecondRefused},
            {L"claim", L"a second control claims after the release", SecondClaimsAfterRelease}};
}

}  // namespace tool::check
