/*
 * Maps OPOS property indexes to the members and applies the rules for reading and writing them.
 * Each access takes membersLock and turns a closed object away first. Values held in members are
 * copied or stored under the lock, while work for the claim session goes through the hooks with
 * the lock released. The returned outcome tells whether the index was usable; whether a written
 * value was accepted is told by ResultCode alone.
 */
#include "service_object/com/PropertyTable.h"

#include "service_object/com/ServiceTexts.h"

#include <mutex>

namespace {

using Lock = std::unique_lock<std::mutex>;

// The numeric properties answered from a member; DataCount is answered by the hooks.
const int32_t* NumberMember(const ScannerSOMembers& m, int32_t index) {
    switch (index) {
    case PIDX_Claimed: return &m.Claimed;
    case PIDX_DataEventEnabled: return &m.DataEventEnabled;
    case PIDX_DeviceEnabled: return &m.DeviceEnabled;
    case PIDX_FreezeEvents: return &m.FreezeEvents;
    case PIDX_ResultCode: return &m.ResultCode;
    case PIDX_ResultCodeExtended: return &m.ResultCodeExtended;
    case PIDX_State: return &m.State;
    case PIDX_AutoDisable: return &m.AutoDisable;
    case PIDX_BinaryConversion: return &m.BinaryConversion;
    case PIDX_PowerNotify: return &m.PowerNotify;
    case PIDX_PowerState: return &m.PowerState;
    case PIDX_CapPowerReporting: return &m.CapPowerReporting;
    case PIDX_CapStatisticsReporting: return &m.CapStatisticsReporting;
    case PIDX_CapUpdateStatistics: return &m.CapUpdateStatistics;
    case PIDX_CapCompareFirmwareVersion: return &m.CapCompareFirmwareVersion;
    case PIDX_CapUpdateFirmware: return &m.CapUpdateFirmware;
    case PIDXScan_DecodeData: return &m.DecodeData;
    case PIDXScan_ScanDataType: return &m.ScanDataType;
    default: return nullptr;
    }
}

// The writable flags that are only stored.
int32_t* StoredFlag(ScannerSOMembers& m, int32_t index) {
    // An index listed here skips all value checks in SetPropertyNumber, so a property with limits
    // must not be added.
    switch (index) {
    case PIDX_DataEventEnabled: return &m.DataEventEnabled;
    case PIDX_FreezeEvents: return &m.FreezeEvents;
    case PIDX_AutoDisable: return &m.AutoDisable;
    case PIDXScan_DecodeData: return &m.DecodeData;
    default: return nullptr;
    }
}

// A scan property's text up to its terminator, and never past its buffer.
std::u16string ScanText(const char16_t (&buffer)[kScanPropertyCapacity]) {
    // The bound is tested before the character is read. "AB" and a terminator give 2; a buffer
    // without a terminator gives the full capacity.
    std::size_t length = 0;
    while (length < kScanPropertyCapacity && buffer[length] != u'\0') ++length;
    return std::u16string(buffer, length);
}

// The caller must hold membersLock. Even a read of a closed object sets ResultCode.
bool IsClosed(ScannerSOMembers& m) {
    if (m.State != OPOS_S_CLOSED) return false;
    m.ResultCode = OPOS_E_CLOSED;
    return true;
}

}  // namespace

PropertyOutcome GetPropertyNumber(ScannerSOMembers& members, PropertyHooks& hooks, int32_t index, int32_t& value) {
    Lock lock(members.membersLock);
    if (IsClosed(members)) return PropertyOutcome::Closed;
    if (index == PIDX_ServiceObjectVersion) {
        value = service_texts::kServiceObjectVersion;
        return PropertyOutcome::Value;
    }
    if (index == PIDX_DataCount) {
        // The hook leads into the session, which must not be entered with this lock held.
        lock.unlock();
        value = hooks.DataCount();
        return PropertyOutcome::Value;
    }
    const int32_t* member = NumberMember(members, index);
    if (!member) return PropertyOutcome::InvalidIndex;  // PIDX_OutputID included: a scanner has no output
    value = *member;
    return PropertyOutcome::Value;
}

PropertyOutcome SetPropertyNumber(ScannerSOMembers& members, PropertyHooks& hooks, int32_t index, int32_t value) {
    Lock lock(members.membersLock);
    if (IsClosed(members)) return PropertyOutcome::Closed;
    // The number is stored as given, not reduced to 0 or 1: writing -1 reads back as -1.
    if (int32_t* flag = StoredFlag(members, index)) {
        *flag = value;
        members.ResultCode = OPOS_SUCCESS;
        lock.unlock();
        // Only these two flags affect event delivery at once; AutoDisable and DecodeData need no
        // call.
        if (index == PIDX_DataEventEnabled || index == PIDX_FreezeEvents) hooks.EventGatesChanged();
        return PropertyOutcome::Value;
    }
    switch (index) {
    case PIDX_DeviceEnabled: {
        if (!members.Claimed) {
            members.ResultCode = OPOS_E_NOTCLAIMED;
            return PropertyOutcome::Value;
        }
        // Enabling is left to the session, with the lock free meanwhile. The members may change
        // during the call, so afterwards only ResultCode is written, and DeviceEnabled is not set
        // here.
        lock.unlock();
        const int32_t result = hooks.SetDeviceEnabled(value);
        lock.lock();
        members.ResultCode = result;
        return PropertyOutcome::Value;
    }
    case PIDX_BinaryConversion:
        // Any other number is refused and the earlier conversion stays in force.
        if (value == OPOS_BC_NONE || value == OPOS_BC_NIBBLE || value == OPOS_BC_DECIMAL) {
            members.BinaryConversion = value;
            members.ResultCode = OPOS_SUCCESS;
        } else {
            members.ResultCode = OPOS_E_ILLEGAL;
        }
        return PropertyOutcome::Value;
    case PIDX_PowerNotify:
        // Can be changed only while the device is not enabled. With Claimed 1 and DeviceEnabled 1
        // the write is refused; with DeviceEnabled 0 any number is stored.
        if (members.Claimed && members.DeviceEnabled) {
            members.ResultCode = OPOS_E_ILLEGAL;
        } else {
            members.PowerNotify = value;
            members.ResultCode = OPOS_SUCCESS;
            lock.unlock();
            hooks.EventGatesChanged();
        }
        return PropertyOutcome::Value;
    default:
        members.ResultCode = OPOS_E_ILLEGAL;  // read-only or unknown
        return PropertyOutcome::InvalidIndex;
    }
}

PropertyOutcome GetPropertyString(ScannerSOMembers& members, int32_t index, std::u16string& value) {
    // Held until the text is copied, so the event thread can't replace the scan data halfway
    // through. A successful read leaves ResultCode alone.
    Lock lock(members.membersLock);
    if (IsClosed(members)) return PropertyOutcome::Closed;
    switch (index) {
    case PIDX_CheckHealthText: value = members.CheckHealthText.View(); break;
    case PIDX_DeviceDescription: value = members.DeviceDescription.View(); break;
    case PIDX_DeviceName: value = members.DeviceName.View(); break;
    case PIDX_ServiceObjectDescription: value = service_texts::kServiceObjectDescription; break;
    case PIDXScan_ScanData: value = ScanText(members.ScanData); break;
    case PIDXScan_ScanDataLabel: value = ScanText(members.ScanDataLabel); break;
    // Leaves value and ResultCode untouched, whereas a bad index in SetPropertyNumber also sets
    // OPOS_E_ILLEGAL.
    default: return PropertyOutcome::InvalidIndex;
    }
    return PropertyOutcome::Value;
}

PropertyOutcome SetPropertyString(ScannerSOMembers& members, int32_t) {
    Lock lock(members.membersLock);
    if (IsClosed(members)) return PropertyOutcome::Closed;
    members.ResultCode = OPOS_SUCCESS;  // no string property is writable, and none is stored
    return PropertyOutcome::Value;
}
