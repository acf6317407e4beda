// The virtual HID table: SetupAPI, hid.dll and notification calls answered from the virtual
// device directory (VirtualHidDirectory.h). Sizes, error codes and buffer rules follow
// Windows, so that device code meets here the same failures it meets on a real machine.
#include "platform/hid/HidApi.h"

#include "platform/hid/VirtualDevicePath.h"
#include "platform/hid/VirtualHidDirectory.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform::hid {
namespace {

// A device information set: a snapshot of the directory taken by SetupDiGetClassDevsW.
struct VirtualDeviceSet {
    // A device's position is its identity for callers, who hold it as position + 1, so the vector
    // must not change once the set is handed out.
    std::vector<VirtualDeviceRecord> devices;
};

// Holds its own copy of the capabilities, so it does not depend on the device handle it came from.
struct VirtualPreparsedData {
    VirtualDeviceCaps caps;
};

// Its address is the HDEVNOTIFY the caller holds; the ID inside is what the directory needs to
// drop the registration.
struct VirtualNotification {
    uint64_t registrationId;
};

// What this process handed out through the table: sets, open device handles, preparsed data
// and notification handles. Callers pass these back as opaque values; checking them here turns
// a stale or foreign value into ERROR_INVALID_HANDLE instead of a wild read.
// All guarded by the one lock, HandedOut::mutex.
struct HandedOut {
    std::mutex mutex;
    std::set<VirtualDeviceSet*> sets;
    // Keyed by handle value. The record is a copy from the moment of opening, so what the
    // directory learns later does not show in it.
    std::map<HANDLE, VirtualDeviceRecord> openDevices;
    std::set<VirtualPreparsedData*> preparsed;
    std::set<VirtualNotification*> notifications;
};

// Never deleted, so a table call made from some other static destructor still finds the lock and
// the sets.
HandedOut& Handed() {
    static HandedOut* const handed = new HandedOut;  // outlives every static destructor
    return *handed;
}

// The time VirtualCreateFileW keeps trying a busy pipe; it is also how long a second client waits
// for its refusal.
constexpr DWORD kBusyRetryMs = 500;

// Returning false lets callers set the error and fail in one statement, whether they return bool,
// BOOL or BOOLEAN.
bool Fail(DWORD error) {
    ::SetLastError(error);
    return false;
}

// Calls f(set) under the lock when set is one of ours.
template <typename F>
BOOL WithSet(HDEVINFO handle, F&& f) {
    // The lock is held while f runs, so no other thread can destroy the set meanwhile. The mutex
    // is not recursive: f must not call anything that takes it again, such as LookUpOpenDevice.
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    auto* set = reinterpret_cast<VirtualDeviceSet*>(handle);
    // Only the pointer's value is used for the lookup; it is dereferenced once it has been found
    // among the sets.
    if (handle == INVALID_HANDLE_VALUE || handed.sets.count(set) == 0) return Fail(ERROR_INVALID_HANDLE);
    return f(*set) ? TRUE : FALSE;
}

// The device a SP_DEVINFO_DATA names in a set: DevInst is its position + 1.
const VirtualDeviceRecord* DeviceOf(const VirtualDeviceSet& set, const SP_DEVINFO_DATA* data) {
    // Windows callers fill in cbSize before the call; a structure left at zero is turned away
    // here.
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) return nullptr;
    // With two devices, 1 and 2 are valid; 0 is not, so a zeroed DevInst names nothing. The
    // pointer returned leads into the set and is good only while WithSet holds the lock.
    if (data->DevInst < 1 || data->DevInst > set.devices.size()) return nullptr;
    return &set.devices[data->DevInst - 1];
}

// Leaves cbSize alone, since callers check it first. DeviceOf reads DevInst back, so both must
// agree on the position + 1 rule.
void FillDevInfo(const VirtualDeviceSet& set, size_t index, SP_DEVINFO_DATA* data) {
    (void)set;
    data->ClassGuid = kHidSetupClass;
    data->DevInst = static_cast<DWORD>(index + 1);
    data->Reserved = index + 1;
}

// Copies the record out so that callers can use it after the lock is released. A null record
// merely asks whether the handle is known.
bool LookUpOpenDevice(HANDLE handle, VirtualDeviceRecord* record) {
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    auto found = handed.openDevices.find(handle);
    if (handle == INVALID_HANDLE_VALUE || found == handed.openDevices.end()) return false;
    if (record) *record = found->second;
    return true;
}

// Copying under the lock keeps another thread's VirtualHidD_FreePreparsedData from deleting the
// block during the read. Null is not in the set and is refused like any other unknown value.
bool LookUpPreparsed(PHIDP_PREPARSED_DATA data, VirtualDeviceCaps* caps) {
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    auto* preparsed = reinterpret_cast<VirtualPreparsedData*>(data);
    if (handed.preparsed.count(preparsed) == 0) return false;
    *caps = preparsed->caps;
    return true;
}

// A direction whose reports are at least two bytes long carries one value capability.
USHORT ValueCapsCount(const VirtualDeviceCaps& caps, HIDP_REPORT_TYPE type) {
    // The length includes the report ID byte, so a length of 1 leaves no payload to describe.
    // Feature reports fall to the default and have no capability.
    switch (type) {
        case HidP_Input: return caps.inputReportLength >= 2 ? 1 : 0;
        case HidP_Output: return caps.outputReportLength >= 2 ? 1 : 0;
        default: return 0;
    }
}

// Describes the whole payload as one run of byte values. Call it only where ValueCapsCount gives
// 1: a length of 0 would wrap ReportCount to 65535, and a type other than input is taken as
// output.
HIDP_VALUE_CAPS ValueCaps(const VirtualDeviceCaps& caps, HIDP_REPORT_TYPE type) {
    HIDP_VALUE_CAPS value{};
    value.UsagePage = caps.usagePage;
    value.ReportID = caps.reportId;
    value.BitField = 0x02;  // data, variable, absolute
    value.LinkUsage = caps.usage;
    value.LinkUsagePage = caps.usagePage;
    value.IsAbsolute = TRUE;
    value.BitSize = 8;
    const uint16_t length = type == HidP_Input ? caps.inputReportLength : caps.outputReportLength;
    // The report ID byte is not a value: a 64-byte report carries 63.
    value.ReportCount = static_cast<USHORT>(length - 1);
    value.LogicalMin = 0;
    value.LogicalMax = 255;
    // IsRange stays FALSE from the zero fill, so NotRange is the half of the union a caller reads.
    value.NotRange.Usage = caps.usage;
    return value;
}

// ---- SetupAPI ----

HDEVINFO WINAPI VirtualSetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    const bool interfaces = (flags & DIGCF_DEVICEINTERFACE) != 0;
    const bool presentOnly = (flags & DIGCF_PRESENT) != 0;
    // The class may be left out only with DIGCF_ALLCLASSES; the comparison below dereferences it
    // otherwise.
    if (!allClasses && !classGuid) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Virtual devices are HID devices: setup class HIDClass, one interface of the HID class.
    const bool classMatches =
        allClasses || ::IsEqualGUID(*classGuid, interfaces ? kHidInterfaceClass : kHidSetupClass);
    // A null enumerator turns into an empty filter, which lets every device through.
    const std::wstring filter = enumerator ? enumerator : L"";

    // Owned here until the set is registered, so an exception on the way frees it.
    auto set = std::make_unique<VirtualDeviceSet>();
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    // Another class or an unavailable directory gives an empty set, not a failure: the caller's
    // first enumeration call then ends with ERROR_NO_MORE_ITEMS.
    if (classMatches && directory) {
        for (VirtualDeviceRecord& record : directory->Devices()) {
            if (presentOnly && !record.present) continue;
            // An enumerator names the bus ("HID"); for interfaces it may name one device instead.
            if (!filter.empty() && !EqualsIgnoringCase(filter, L"HID") &&
                !(interfaces && EqualsIgnoringCase(filter, record.instanceId))) {
                continue;
            }
            // Devices plugged in afterwards do not appear in this set; a caller that wants them
            // has to take a new one.
            set->devices.push_back(std::move(record));
        }
    }
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    // Insert first, release after: should the insertion throw, the unique_ptr still owns the set.
    handed.sets.insert(set.get());
    ::SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HDEVINFO>(set.release());
}

BOOL WINAPI VirtualSetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA devInfo, const GUID* interfaceClass,
                                               DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA data) {
    return WithSet(handle, [&](const VirtualDeviceSet& set) {
        if (!interfaceClass) return Fail(ERROR_INVALID_PARAMETER);
        if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
        std::vector<size_t> candidates;
        // With devInfo the index counts within that one device, so only 0 finds anything; without
        // it, the index runs over the whole set.
        if (devInfo) {
            const VirtualDeviceRecord* device = DeviceOf(set, devInfo);
            if (!device) return Fail(ERROR_INVALID_PARAMETER);
            candidates.push_back(devInfo->DevInst - 1);
        } else {
            for (size_t i = 0; i < set.devices.size(); ++i) candidates.push_back(i);
        }
        // This error is how a caller's loop learns to stop: with three devices, indexes 0 to 2
        // succeed and 3 ends it. An interface class other than HID ends at once.
        if (!::IsEqualGUID(*interfaceClass, kHidInterfaceClass) || memberIndex >= candidates.size()) {
            return Fail(ERROR_NO_MORE_ITEMS);
        }
        const size_t index = candidates[memberIndex];
        data->InterfaceClassGuid = kHidInterfaceClass;
        // A set taken without DIGCF_PRESENT may hold unplugged devices; the flag tells them apart.
        data->Flags = set.devices[index].present ? SPINT_ACTIVE : 0;
        // VirtualSetupDiGetDeviceInterfaceDetailW finds the device by this number, so the caller
        // must hand the structure back unchanged and with the same set.
        data->Reserved = index + 1;
        return true;
    });
}

BOOL WINAPI VirtualSetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                    PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                                    PDWORD requiredSize, PSP_DEVINFO_DATA devInfo) {
    return WithSet(handle, [&](const VirtualDeviceSet& set) {
        // Reserved is all that links the structure to a device, so its range is checked before it
        // serves as an index.
        if (!interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
            interfaceData->Reserved < 1 || interfaceData->Reserved > set.devices.size()) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const size_t index = interfaceData->Reserved - 1;
        const std::wstring& path = set.devices[index].interfacePath;
        // Counted in bytes from the start of the structure: a path of 100 characters needs 4 + 101
        // * 2 = 206. offsetof is used because sizeof already includes one character and perhaps
        // padding.
        const DWORD required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                                  (path.size() + 1) * sizeof(wchar_t));
        // Written before the buffer checks, so that a call that fails for lack of room still tells
        // the caller how much to allocate.
        if (requiredSize) *requiredSize = required;
        // No buffer with size 0 is the usual first call, asking for the size; no buffer with
        // another size is a caller's mistake.
        if (!detail) return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
        // cbSize holds the fixed size of the structure, not that of the allocated buffer, which
        // comes in detailSize.
        if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return Fail(ERROR_INVALID_USER_BUFFER);
        if (devInfo && devInfo->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
        // The last check before anything is copied: a failed call leaves both detail and devInfo
        // as they were.
        if (detailSize < required) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        if (devInfo) FillDevInfo(set, index, devInfo);
        return true;
    });
}

BOOL WINAPI VirtualSetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex, PSP_DEVINFO_DATA data) {
    return WithSet(handle, [&](const VirtualDeviceSet& set) {
        if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
        // Indexes follow the order of the snapshot, the same order
        // VirtualSetupDiEnumDeviceInterfaces uses when no device is given.
        if (memberIndex >= set.devices.size()) return Fail(ERROR_NO_MORE_ITEMS);
        FillDevInfo(set, memberIndex, data);
        return true;
    });
}

BOOL WINAPI VirtualSetupDiGetDeviceInstanceIdW(HDEVINFO handle, PSP_DEVINFO_DATA devInfo, PWSTR buffer,
                                               DWORD bufferChars, PDWORD requiredChars) {
    return WithSet(handle, [&](const VirtualDeviceSet& set) {
        const VirtualDeviceRecord* device = DeviceOf(set, devInfo);
        if (!device) return Fail(ERROR_INVALID_PARAMETER);
        const std::wstring& id = device->instanceId;
        // Counted in characters with the terminator, unlike the interface detail, which counts
        // bytes.
        const DWORD required = static_cast<DWORD>(id.size() + 1);
        if (requiredChars) *requiredChars = required;
        // A null buffer with length 0 goes on to the next check and gets
        // ERROR_INSUFFICIENT_BUFFER, as a size query. Since required is at least 1, a null buffer
        // never reaches the copy.
        if (!buffer && bufferChars != 0) return Fail(ERROR_INVALID_USER_BUFFER);
        if (bufferChars < required) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(buffer, id.c_str(), required * sizeof(wchar_t));
        return true;
    });
}

BOOL WINAPI VirtualSetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    auto* set = reinterpret_cast<VirtualDeviceSet*>(handle);
    // The erase decides who deletes: a second call with the same handle finds nothing and fails.
    // WithSet uses the same lock, so a set in use is not deleted until that call is done.
    if (handle == INVALID_HANDLE_VALUE || handed.sets.erase(set) == 0) return Fail(ERROR_INVALID_HANDLE);
    delete set;
    return TRUE;
}

// ---- hid.dll ----

void NTAPI VirtualHidD_GetHidGuid(LPGUID guid) {
    if (guid) *guid = kHidInterfaceClass;
}

BOOLEAN NTAPI VirtualHidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    VirtualDeviceRecord record;
    if (!attributes) return Fail(ERROR_INVALID_PARAMETER);
    if (!LookUpOpenDevice(device, &record)) return Fail(ERROR_INVALID_HANDLE);
    *attributes = record.attributes;
    // Set after the whole structure is copied, so that the caller gets the right size whatever the
    // record held. The Size passed in is not examined.
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    return TRUE;
}

// Windows writes the string with its terminator, and fails when it does not fit whole.
BOOLEAN NTAPI VirtualHidD_GetSerialNumberString(HANDLE device, PVOID buffer, ULONG bufferBytes) {
    VirtualDeviceRecord record;
    if (!LookUpOpenDevice(device, &record)) return Fail(ERROR_INVALID_HANDLE);
    // Decided before the buffer is looked at, so a device without a serial number gives this error
    // for any buffer.
    if (record.serialNumber.empty()) return Fail(ERROR_NOT_SUPPORTED);
    // In bytes: a serial number of 8 characters takes 18, as wchar_t has two bytes on Windows.
    const size_t required = (record.serialNumber.size() + 1) * sizeof(wchar_t);
    if (!buffer || bufferBytes < required) return Fail(ERROR_INVALID_USER_BUFFER);
    std::memcpy(buffer, record.serialNumber.c_str(), required);
    return TRUE;
}

BOOLEAN NTAPI VirtualHidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    VirtualDeviceRecord record;
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    if (!LookUpOpenDevice(device, &record)) return Fail(ERROR_INVALID_HANDLE);
    // The caller owns this block until it passes it to VirtualHidD_FreePreparsedData. The lock is
    // taken only now because LookUpOpenDevice has already taken and released it.
    auto* preparsed = new VirtualPreparsedData{record.caps};
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    handed.preparsed.insert(preparsed);
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(preparsed);
    return TRUE;
}

BOOLEAN NTAPI VirtualHidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    auto* preparsed = reinterpret_cast<VirtualPreparsedData*>(data);
    // Only a pointer still in the set is deleted, so null, a foreign value or a block freed before
    // is refused.
    if (handed.preparsed.erase(preparsed) == 0) return Fail(ERROR_INVALID_PARAMETER);
    delete preparsed;
    return TRUE;
}

NTSTATUS NTAPI VirtualHidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS capabilities) {
    VirtualDeviceCaps caps;
    // The HidP functions report through their status value and do not set the last error. The data
    // is checked ahead of the output pointer, so with both bad this status wins.
    if (!LookUpPreparsed(data, &caps)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!capabilities) return HIDP_STATUS_NULL;
    *capabilities = HIDP_CAPS{};
    capabilities->Usage = caps.usage;
    capabilities->UsagePage = caps.usagePage;
    capabilities->InputReportByteLength = caps.inputReportLength;
    capabilities->OutputReportByteLength = caps.outputReportLength;
    capabilities->FeatureReportByteLength = 0;
    // One node, the top-level collection; ValueCaps leaves LinkCollection at 0, which refers to
    // it.
    capabilities->NumberLinkCollectionNodes = 1;
    // Input length 64 and output length 1 give one input capability and no output capability.
    capabilities->NumberInputValueCaps = ValueCapsCount(caps, HidP_Input);
    // Each capability covers a single usage and there are no buttons, so data indices and value
    // capabilities are equal in number.
    capabilities->NumberInputDataIndices = capabilities->NumberInputValueCaps;
    capabilities->NumberOutputValueCaps = ValueCapsCount(caps, HidP_Output);
    capabilities->NumberOutputDataIndices = capabilities->NumberOutputValueCaps;
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS NTAPI VirtualHidP_GetButtonCaps(HIDP_REPORT_TYPE, PHIDP_BUTTON_CAPS, PUSHORT length,
                                         PHIDP_PREPARSED_DATA data) {
    VirtualDeviceCaps caps;
    if (!LookUpPreparsed(data, &caps)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!length) return HIDP_STATUS_NULL;
    *length = 0;  // a scanner's reports are byte values; it declares no buttons
    return HIDP_STATUS_USAGE_NOT_FOUND;
}

NTSTATUS NTAPI VirtualHidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS valueCaps, PUSHORT length,
                                        PHIDP_PREPARSED_DATA data) {
    VirtualDeviceCaps caps;
    if (!LookUpPreparsed(data, &caps)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!length) return HIDP_STATUS_NULL;
    const USHORT available = ValueCapsCount(caps, type);
    if (available == 0) {
        *length = 0;
        return HIDP_STATUS_USAGE_NOT_FOUND;
    }
    // On entry *length is the room in the array, on return the number filled in: with room for 5
    // and one available, it comes back as 1. A null array counts as no room.
    const USHORT room = valueCaps ? *length : 0;
    const USHORT filled = room < available ? room : available;
    for (USHORT i = 0; i < filled; ++i) valueCaps[i] = ValueCaps(caps, type);
    *length = filled;
    return filled < available ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

BOOLEAN NTAPI VirtualHidD_SetNumInputBuffers(HANDLE device, ULONG count) {
    // The record is not needed, only whether the handle is one of ours; an unknown handle is
    // reported before a bad count.
    if (!LookUpOpenDevice(device, nullptr)) return Fail(ERROR_INVALID_HANDLE);
    if (count < 2 || count > 512) return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;  // the pipe buffers what the host has not read yet, whatever the count
}

// ---- Device paths ----

HANDLE WINAPI VirtualCreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES security, DWORD,
                                 DWORD flags, HANDLE) {
    auto failWith = [](DWORD error) {
        ::SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    if (!path) return failWith(ERROR_PATH_NOT_FOUND);
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    if (!directory) return failWith(ERROR_FILE_NOT_FOUND);
    VirtualDeviceRecord device;
    bool found = false;
    for (VirtualDeviceRecord& record : directory->Devices()) {
        if (EqualsIgnoringCase(record.interfacePath, path)) {  // Windows paths ignore case
            // The record may be moved from because the loop ends here.
            device = std::move(record);
            found = true;
            break;
        }
    }
    // The directory also lists unplugged devices; opening one fails just as an unknown path does.
    // A record without a pipe name has nothing to connect to.
    if (!found || !device.present || device.pipeName.empty()) return failWith(ERROR_FILE_NOT_FOUND);

    // Reading the pipe by messages needs the right to change its attributes.
    const DWORD pipeAccess = access | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    // Taken before the first attempt, so the limit covers the attempts as well as the waits
    // between them.
    const DWORD start = ::GetTickCount();
    HANDLE pipe = INVALID_HANDLE_VALUE;
    // The program at the other end is any program of the machine: it may learn who we are, but
    // never act as us (impersonation) with our identity.
    const DWORD pipeFlags = (flags & FILE_FLAG_OVERLAPPED) | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    for (;;) {
        // The caller's share mode and disposition are ignored: the pipe must exist already and is
        // opened without sharing.
        pipe = ::CreateFileW(device.pipeName.c_str(), pipeAccess, 0, security, OPEN_EXISTING, pipeFlags, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) break;
        const DWORD error = ::GetLastError();
        // Busy: either another host has the device open, or the last one has just closed it and
        // the device has not yet seen that. Give the second case a moment before answering
        // as Windows does for a device opened without sharing.
        if (error != ERROR_PIPE_BUSY) return failWith(error == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= kBusyRetryMs) return failWith(ERROR_SHARING_VIOLATION);
        // Waits in slices of 50 ms, the last one shortened: after 480 ms only 20 remain. It is
        // never 0, which WaitNamedPipeW would take as the pipe's own default timeout.
        const DWORD waitMs = kBusyRetryMs - elapsed < 50 ? kBusyRetryMs - elapsed : 50;
        // A successful wait reserves nothing: another client may connect first, so the loop opens
        // again and may find the pipe busy once more. The short sleep keeps a wait that fails at
        // once from spinning.
        if (!::WaitNamedPipeW(device.pipeName.c_str(), waitMs)) ::Sleep(1);
    }
    // The client end of a pipe starts in byte mode, where one read could run across several
    // reports; in message mode a read stops at the end of one.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);

    // Locked only after the connection is made, so that a wait for a busy device does not hold up
    // other calls through the table.
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    // A handle value that comes back after its earlier owner closed it now means this device.
    handed.openDevices[pipe] = std::move(device);
    ::SetLastError(ERROR_SUCCESS);
    return pipe;
}

// ---- Device notifications ----

HDEVNOTIFY WINAPI VirtualRegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
    auto failWith = [](DWORD error) -> HDEVNOTIFY {
        ::SetLastError(error);
        return nullptr;
    };
    // DEVICE_NOTIFY_WINDOW_HANDLE is 0 and cannot be tested for, so the service flag is looked for
    // instead.
    if ((flags & DEVICE_NOTIFY_SERVICE_HANDLE) != 0) return failWith(ERROR_NOT_SUPPORTED);
    const HWND window = static_cast<HWND>(recipient);
    if (!::IsWindow(window)) return failWith(ERROR_INVALID_WINDOW_HANDLE);
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    // Only the common header is read until size and type are known. The size must reach as far as
    // dbcc_name, which guarantees the class GUID read below; the name itself is not used.
    if (!header || header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) ||
        header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return failWith(ERROR_INVALID_DATA);
    }
    const auto* wanted = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    if (!directory) return failWith(ERROR_NOT_ENOUGH_MEMORY);
    // With this flag the filter's class GUID is ignored, and a null class goes to the directory in
    // its place.
    const bool allClasses = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    const std::optional<uint64_t> id =
        directory->AddRegistration(window, allClasses ? nullptr : &wanted->dbcc_classguid);
    if (!id) return failWith(ERROR_NOT_ENOUGH_MEMORY);

    // The directory knows the registration by number, the caller by this object's address; the
    // object joins the two until VirtualUnregisterDeviceNotification.
    auto* notification = new VirtualNotification{*id};
    HandedOut& handed = Handed();
    std::lock_guard<std::mutex> lock(handed.mutex);
    handed.notifications.insert(notification);
    return reinterpret_cast<HDEVNOTIFY>(notification);
}

BOOL WINAPI VirtualUnregisterDeviceNotification(HDEVNOTIFY handle) {
    // Declared outside the block so that the object outlives the lock: the directory is called
    // below without holding it.
    std::unique_ptr<VirtualNotification> notification;
    {
        HandedOut& handed = Handed();
        std::lock_guard<std::mutex> lock(handed.mutex);
        auto* candidate = reinterpret_cast<VirtualNotification*>(handle);
        // Of two threads that pass the same handle, only one finds it here and goes on to remove
        // the registration.
        if (handed.notifications.erase(candidate) == 0) return Fail(ERROR_INVALID_HANDLE);
        notification.reset(candidate);
    }
    // Without a directory there is no registration to remove; the handle is gone all the same and
    // the call succeeds.
    if (VirtualHidDirectory* directory = VirtualHidDirectory::Get()) {
        directory->RemoveRegistration(notification->registrationId);
    }
    return TRUE;
}

}  // namespace

// Filled by position like the system table, so an entry must move together with its field in
// HidApi. The functions keep their state in HandedOut and the directory, not in the table, which
// is constant and shared by all callers.
const HidApi& VirtualHidApi() {
    static const HidApi api = {
        L"virtual",
        &VirtualSetupDiGetClassDevsW,
        &VirtualSetupDiEnumDeviceInterfaces,
        &VirtualSetupDiGetDeviceInterfaceDetailW,
        &VirtualSetupDiEnumDeviceInfo,
        &VirtualSetupDiGetDeviceInstanceIdW,
        &VirtualSetupDiDestroyDeviceInfoList,
        &VirtualHidD_GetHidGuid,
        &VirtualHidD_GetAttributes,
        &VirtualHidD_GetSerialNumberString,
        &VirtualHidD_GetPreparsedData,
        &VirtualHidD_FreePreparsedData,
        &VirtualHidP_GetCaps,
        &VirtualHidP_GetButtonCaps,
        &VirtualHidP_GetValueCaps,
        &VirtualHidD_SetNumInputBuffers,
        &VirtualCreateFileW,
        &VirtualRegisterDeviceNotificationW,
        &VirtualUnregisterDeviceNotification,
    };
    return api;
}

}  // namespace platform::hid
