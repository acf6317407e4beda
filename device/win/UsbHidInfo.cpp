#include "device/win/UsbHidInfo.h"

#include "device/HidPaths.h"
#include "device/win/DeviceInfoSet.h"
#include "device/win/FilterList.h"

namespace UsbDevice {

const GUID& HidInterfaceClass() {
    static const GUID kHid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    return kHid;
}

UsbInfo::UsbInfo(const platform::hid::HidApi& api, const GUID& interfaceClass, uint32_t vendorId, uint32_t productId)
    : api_(api),
      vendorId_(vendorId),
      productId_(productId),
      interfaceClass_(interfaceClass),
      filter_(DiscoveryFilter(vendorId, productId)) {
    FindDevicePath();
}

void UsbInfo::FindDevicePath() {
    FilterList list(api_, interfaceClass_, filter_);
    std::wstring path;
    while (list.Next(path)) {
        // A path that does not fit is not used (it could not be handed on whole).
        if (path.size() <= kMaxDevicePathLength) {
            devicePath_ = path;
            return;
        }
    }
}

bool UsbInfo::Probe() {
    if (devicePath_.empty()) return false;
    platform::win::UniqueFileHandle device(api_.CreateFileW(devicePath_.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The query runs also when the open failed; it then fails on the invalid handle.
    return QueryDevice(device.get());
}

UsbHidInfo::UsbHidInfo(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId)
    : UsbInfo(api, HidInterfaceClass(), vendorId, productId) {}

bool UsbHidInfo::QueryDevice(HANDLE device) {
    if (device == INVALID_HANDLE_VALUE) return false;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!api_.HidD_GetAttributes(device, &attributes) || attributes.VendorID != GetVendorId() ||
        attributes.ProductID != GetProductId()) {
        return false;
    }
    PreparsedData data(api_);
    if (!api_.HidD_GetPreparsedData(device, data.put())) return false;
    HIDP_CAPS caps{};
    if (api_.HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS) return false;
    caps_ = caps;
    // Whatever the collections return, the device is the one asked for.
    CollectReportIds(HidP_Output, kButton, caps_.NumberOutputButtonCaps, data.get(), outputButtonReportIds_);
    CollectReportIds(HidP_Input, kButton, caps_.NumberInputButtonCaps, data.get(), inputButtonReportIds_);
    CollectReportIds(HidP_Output, kValue, caps_.NumberOutputValueCaps, data.get(), outputValueReportIds_);
    CollectReportIds(HidP_Input, kValue, caps_.NumberInputValueCaps, data.get(), inputValueReportIds_);
    return true;
}

bool UsbHidInfo::CollectReportIds(HIDP_REPORT_TYPE type, Kind kind, USHORT count, PHIDP_PREPARSED_DATA data,
                                  std::vector<int32_t>& ids) {
    ids.clear();
    ids.reserve(count);
    if (count == 0) return true;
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
    if ((direction != kOutput && direction != kInput) || (kind != kButton && kind != kValue)) return -1;
    const int32_t count = CapsCount(direction, kind);
    const std::vector<int32_t>& ids = Ids(direction, kind);
    if (count < 1 || index < 0 || index >= count || static_cast<size_t>(index) >= ids.size()) return -1;
    return ids[static_cast<size_t>(index)];
}

}  // namespace UsbDevice
