/*
 * Finds the HID devices that fit a selection, opens the first free one and learns its serial
 * number and report layout. Construction only gathers candidate paths; OpenFirstFree then tries
 * them in order and keeps the handle of the one that passes, while Probe queries the current path
 * and keeps no handle. Both go through QueryDevice, which fills the capabilities and the report ID
 * lists that GetReportId answers from. One of them must therefore have succeeded before a
 * connection is built on this object.
 */
#include "device/win/UsbHidInfo.h"

#include "device/HidPaths.h"
#include "device/win/DeviceInfoSet.h"
#include "device/win/FilterList.h"
#include "platform/diag/Log.h"

#include <cwchar>

namespace UsbDevice {

const GUID& HidInterfaceClass() {
    static const GUID kHid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    return kHid;
}

UsbInfo::UsbInfo(const platform::hid::HidApi& api, const GUID& interfaceClass, const DeviceSelection& selection)
    : api_(api),
      selection_(selection),
      interfaceClass_(interfaceClass),
      filter_(DiscoveryFilter(selection.vendorId, selection.productId)) {
    // Gathers paths and opens nothing: the device queries are implemented in the derived class,
    // which is not yet constructed at this point.
    FindCandidates();
}

UsbInfo::UsbInfo(const platform::hid::HidApi& api, const GUID& interfaceClass, uint32_t vendorId, uint32_t productId)
    : UsbInfo(api, interfaceClass, DeviceSelection::ByIds(vendorId, productId)) {}

void UsbInfo::FindCandidates() {
    FilterList list(api_, interfaceClass_, filter_);
    std::wstring path;
    // The size is tested first, so a full list ends the walk without fetching another path. Paths
    // passed over do not count towards the limit.
    while (candidates_.size() < kMaxCandidates && list.Next(path)) {
        const std::string shown = platform::diag::Utf8(path);
        // A path that does not fit is not used (it could not be handed on whole).
        if (path.size() > kMaxDevicePathLength) {
            platform::diag::Info("device", "%.80s...: passed over: its path is longer than %zu characters",
                                 shown.c_str(), kMaxDevicePathLength);
        } else if (!DevicePathPicks(path, selection_.devicePath)) {
            platform::diag::Info("device", "%s: passed over: not at the configured DevicePath", shown.c_str());
        } else {
            candidates_.push_back(path);
        }
    }
    // A provisional choice, which Probe uses; OpenFirstFree replaces it with the path it really
    // opened. With no candidates it stays empty and Probe returns false.
    if (!candidates_.empty()) devicePath_ = candidates_.front();
}

bool UsbInfo::OpenFirstFree() {
    // The handle is exclusive, so one kept from an earlier call would make this object's own
    // device look as if it were in use.
    openHandle_.reset();
    for (const std::wstring& path : candidates_) {
        const std::string shown = platform::diag::Utf8(path);
        // Share mode 0 makes the open itself the test for a free device: it fails while another
        // handle is open. Keeping this handle on success leaves no gap in which another program
        // could take the device.
        platform::win::UniqueFileHandle device(api_.CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                                                                nullptr));
        if (!device) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
                platform::diag::Info("device", "%s: passed over: in use by another claim or program", shown.c_str());
            else
                platform::diag::Info("device", "%s: passed over: cannot be opened (error %lu)", shown.c_str(), error);
            continue;
        }
        std::wstring serialNumber;
        const std::string unfit = Unfit(device.get(), serialNumber);
        if (!unfit.empty()) {
            platform::diag::Info("device", "%s: passed over: %s", shown.c_str(), unfit.c_str());
            // Leaving this round closes the handle, so a device that does not fit is free again
            // for others.
            continue;
        }
        // Path, serial number and handle change together, and only for a device that passed. After
        // a fruitless search devicePath_ keeps its former value.
        devicePath_ = path;
        serialNumber_ = std::move(serialNumber);
        openHandle_ = std::move(device);
        return true;
    }
    return false;
}

// An empty result means that the device fits; otherwise the text is the reason for the log. The
// serial number is handed out even when none is configured, so that the caller can store it.
std::string UsbInfo::Unfit(HANDLE device, std::wstring& serialNumber) {
    if (!QueryDevice(device)) return "not the scanner: its attributes or report layout differ";
    serialNumber = QuerySerialNumber(device).value_or(std::wstring());
    // The comparison is exact, letter case included. A device without a serial number arrives here
    // as an empty string and passes only if the selection names none.
    if (selection_.serialNumber.empty() || serialNumber == selection_.serialNumber) return {};
    if (serialNumber.empty()) return "it reports no serial number, and SerialNumber is set";
    return "serial number \"" + platform::diag::Utf8(serialNumber) + "\", not the configured one";
}

bool UsbInfo::Probe() {
    if (devicePath_.empty()) return false;
    // Sharing is limited to reading, so this open fails while the device is held exclusively, also
    // by this object's own openHandle_.
    platform::win::UniqueFileHandle device(api_.CreateFileW(devicePath_.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The query runs also when the open failed; it then fails on the invalid handle.
    return QueryDevice(device.get());
}

UsbHidInfo::UsbHidInfo(const platform::hid::HidApi& api, const DeviceSelection& selection)
    : UsbInfo(api, HidInterfaceClass(), selection) {}

UsbHidInfo::UsbHidInfo(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId)
    : UsbInfo(api, HidInterfaceClass(), vendorId, productId) {}

std::optional<std::wstring> UsbHidInfo::QuerySerialNumber(HANDLE device) {
    // A USB string descriptor holds at most 126 characters, and the terminator comes with them.
    wchar_t text[127] = {};
    // The size is passed in bytes, not characters: 127 characters of 2 bytes make 254.
    if (!api_.HidD_GetSerialNumberString(device, text, sizeof text)) return std::nullopt;
    return std::wstring(text, wcsnlen(text, 127));
}

bool UsbHidInfo::QueryDevice(HANDLE device) {
    if (device == INVALID_HANDLE_VALUE) return false;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // The filter only matched text in the path; here the device's own numeric IDs decide.
    if (!api_.HidD_GetAttributes(device, &attributes) || attributes.VendorID != GetVendorId() ||
        attributes.ProductID != GetProductId()) {
        return false;
    }
    PreparsedData data(api_);
    if (!api_.HidD_GetPreparsedData(device, data.put())) return false;
    HIDP_CAPS caps{};
    if (api_.HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS) return false;
    // Stored only after the queries above have succeeded, and before the lists are collected,
    // because their counts come from it.
    caps_ = caps;
    // Whatever the collections return, the device is the one asked for.
    CollectReportIds(HidP_Output, kButton, caps_.NumberOutputButtonCaps, data.get(), outputButtonReportIds_);
    CollectReportIds(HidP_Input, kButton, caps_.NumberInputButtonCaps, data.get(), inputButtonReportIds_);
    CollectReportIds(HidP_Output, kValue, caps_.NumberOutputValueCaps, data.get(), outputValueReportIds_);
    CollectReportIds(HidP_Input, kValue, caps_.NumberInputValueCaps, data.get(), inputValueReportIds_);
    return true;
}

// Collects one report ID per capability record, in the order delivered and with repeats: two value
// fields in report 3 give {3, 3}. A failed query leaves the list empty, and GetReportId then
// answers -1 for it.
bool UsbHidInfo::CollectReportIds(HIDP_REPORT_TYPE type, Kind kind, USHORT count, PHIDP_PREPARSED_DATA data,
                                  std::vector<int32_t>& ids) {
    ids.clear();
    ids.reserve(count);
    if (count == 0) return true;
    // Goes in as the room in records and comes back as the number filled in, so the loops below
    // stop at the smaller of the two.
    USHORT length = count;
    if (kind == kButton) {
        std::vector<HIDP_BUTTON_CAPS> records(count);
        if (api_.HidP_GetButtonCaps(type, records.data(), &length, data) != HIDP_STATUS_SUCCESS) return false;
        for (USHORT i = 0; i < length && i < count; ++i) ids.push_back(records[i].ReportID);
    } else {
        std::vector<HIDP_VALUE_CAPS> records(count);
        if (api_.HidP_GetValueCaps(type, records.data(), &length, data) != HIDP_STATUS_SUCCESS) return false;
        for (USHORT i = 0; i < length && i < count; ++i) ids.push_back(records[i].ReportID);
    }
    return true;
}

USHORT UsbHidInfo::CapsCount(int32_t direction, int32_t kind) const {
    if (direction == kOutput) return kind == kButton ? caps_.NumberOutputButtonCaps : caps_.NumberOutputValueCaps;
    return kind == kButton ? caps_.NumberInputButtonCaps : caps_.NumberInputValueCaps;
}

const std::vector<int32_t>& UsbHidInfo::Ids(int32_t direction, int32_t kind) const {
    if (direction == kOutput) return kind == kButton ? outputButtonReportIds_ : outputValueReportIds_;
    return kind == kButton ? inputButtonReportIds_ : inputValueReportIds_;
}

int32_t UsbHidInfo::GetReportId(int32_t direction, int32_t kind, int32_t index) const {
    // CapsCount and Ids treat any direction but kOutput as input and any kind but kButton as
    // value, so unknown arguments must be turned away here.
    if ((direction != kOutput && direction != kInput) || (kind != kButton && kind != kValue)) return -1;
    const int32_t count = CapsCount(direction, kind);
    const std::vector<int32_t>& ids = Ids(direction, kind);
    // The list can be shorter than the announced count. With 4 announced and 3 collected, index 3
    // passes the count test and is stopped by the size test.
    if (count < 1 || index < 0 || index >= count || static_cast<size_t>(index) >= ids.size()) return -1;
    return ids[static_cast<size_t>(index)];
}

}  // namespace UsbDevice
