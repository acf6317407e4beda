// ClearInput, ClearInputProperties, DataCount, CheckHealth and the statistics methods of a
// claimed device.
#include "service_object/claim/ClaimSession.h"

#include "opos/OposConstants.h"
#include "service_object/claim/ClaimParts.h"
#include "service_object/events/SharedMembers.h"

#include <limits>

namespace {

constexpr std::u16string_view kHealthNotClaimed = u"Device NOT claimed";
constexpr std::u16string_view kHealthNotEnabled = u"Device NOT enabled";
constexpr std::u16string_view kHealthOffline = u"Internal HCheck: Offline";
constexpr std::u16string_view kHealthLevelNotSupported = u"Check Level NOT supported";
constexpr std::u16string_view kHealthFailure = u"Internal HCheck: Failure";
constexpr std::u16string_view kHealthSuccessful = u"Internal HCheck: Successful";

// Strips only spaces and tabs, at the ends alone: " a b " becomes "a b", while a line break stays.
// The result is a view into the caller's text, so it must not outlive that text.
std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    // last is the index of the last character kept, hence the + 1: for " ab " first is 1 and last
    // is 2, giving length 2.
    return text.substr(first, last - first + 1);
}

}  // namespace

int32_t ClaimSession::ClearInput() {
    {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        if (members_.State == OPOS_S_CLOSED) return OPOS_E_CLOSED;
        if (!members_.Claimed) return OPOS_E_NOTCLAIMED;
    }
    // membersLock is already free here, so a release can come between the checks and this line.
    // The shared pointer then keeps the claim's objects alive until the call on them is over.
    const std::shared_ptr<ClaimResources> claim = Resources();
    if (!claim) return OPOS_E_NOTCLAIMED;  // released in the meantime
    claim->events.ClearInput();
    return OPOS_SUCCESS;
}

// Resets only the properties of the last delivered label; labels still queued are left to
// ClearInput. All three change under one hold of membersLock, so a reader that takes the lock
// never sees an emptied ScanData beside the old type.
int32_t ClaimSession::ClearInputProperties() {
    std::lock_guard<std::mutex> guard(members_.membersLock);
    if (members_.State == OPOS_S_CLOSED) return OPOS_E_CLOSED;
    if (!members_.Claimed) return OPOS_E_NOTCLAIMED;
    members_.ScanData[0] = u'\0';
    members_.ScanDataLabel[0] = u'\0';
    members_.ScanDataType = 0;
    return OPOS_SUCCESS;
}

// Has no error code to return, so without a claim the count is simply 0.
int32_t ClaimSession::DataCount() const {
    const std::shared_ptr<ClaimResources> claim = Resources();
    if (!claim) return 0;
    const uint64_t count = claim->inputQueue.Count();
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    // Compared as 64-bit before narrowing, so a count of 2147483648 is reported as 2147483647 and
    // not as a negative number.
    return static_cast<int32_t>(count < kMax ? count : kMax);
}

// The absence of the scanner is reported before the level is looked at; only the internal
// check is supported. scannerLock_ keeps the scanner from being unplugged away mid-check.
int32_t ClaimSession::CheckHealth(int32_t level, std::u16string& checkHealthText) {
    // Taken before membersLock; code that needs both must keep this order, or two threads can
    // deadlock.
    std::lock_guard<std::mutex> guard(scannerLock_);
    {
        std::lock_guard<std::mutex> membersGuard(members_.membersLock);
        // The only exit that leaves checkHealthText as the caller passed it.
        if (members_.State == OPOS_S_CLOSED) return OPOS_E_CLOSED;
        if (!members_.Claimed) {
            checkHealthText = kHealthNotClaimed;
            return OPOS_E_NOTCLAIMED;
        }
        if (!members_.DeviceEnabled) {
            checkHealthText = kHealthNotEnabled;
            return OPOS_E_DISABLED;
        }
    }
    if (!scanner_) {
        checkHealthText = kHealthOffline;
        return OPOS_E_OFFLINE;
    }
    if (level != OPOS_CH_INTERNAL) {
        checkHealthText = kHealthLevelNotSupported;
        return OPOS_E_ILLEGAL;
    }
    // Runs with scannerLock_ held but membersLock released, so a slow answer from the device does
    // not block threads that only need the members.
    if (!scanner_->device->CheckAlive()) {
        checkHealthText = kHealthFailure;
        return OPOS_E_FAILURE;
    }
    checkHealthText = kHealthSuccessful;
    return OPOS_SUCCESS;
}

// Shared gate of the three statistics methods: closed, unclaimed and disabled are refused in that
// order, then call runs outside membersLock and its false becomes OPOS_E_FAILURE.
template <typename Call>
int32_t ClaimSession::WithStatistics(Call call) {
    {
        std::lock_guard<std::mutex> guard(members_.membersLock);
        if (members_.State == OPOS_S_CLOSED) return OPOS_E_CLOSED;
        if (!members_.Claimed) return OPOS_E_NOTCLAIMED;
        if (!members_.DeviceEnabled) return OPOS_E_DISABLED;
    }
    const std::shared_ptr<ClaimResources> claim = Resources();
    if (!claim) return OPOS_E_NOTCLAIMED;
    // The store guards its device view itself: an unplug waits for the call to finish.
    return call(claim->statistics) ? OPOS_SUCCESS : OPOS_E_FAILURE;
}

int32_t ClaimSession::RetrieveStatistics(std::string_view selection, std::string& document) {
    // Capturing by reference is enough, because WithStatistics runs the lambda before it returns.
    return WithStatistics([&](ScannerStatistics& store) { return store.Retrieve(TrimBlanks(selection), document); });
}

int32_t ClaimSession::UpdateStatistics(std::string_view text) {
    return WithStatistics([&](ScannerStatistics& store) { return store.Update(TrimBlanks(text)); });
}

int32_t ClaimSession::ResetStatistics(std::string_view names) {
    return WithStatistics([&](ScannerStatistics& store) { return store.Reset(TrimBlanks(names)); });
}
