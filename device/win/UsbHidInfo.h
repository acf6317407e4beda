// One USB device chosen by vendor and product ID: where it is (its interface path), the probe
// that checks it really is that device, and for HID its report layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/HidApi.h"
#include "platform/win/UniqueHandle.h"

namespace UsbDevice {

class UsbInfo {
public:
    // Searches the device path at once, through api: the first present interface of the class
    // whose path names the IDs and fits 259 characters. api outlives this object, and everything
    // made from it reaches the device through the same table.
    UsbInfo(const platform::hid::HidApi& api, const GUID& interfaceClass, uint32_t vendorId, uint32_t productId);
    virtual ~UsbInfo() = default;
    UsbInfo(const UsbInfo&) = delete;
    UsbInfo& operator=(const UsbInfo&) = delete;

    // Is the device at the path present and the right device? Opens it only for the check.
    bool Probe();

    const platform::hid::HidApi& GetHidApi() const noexcept { return api_; }
    const GUID& GetInterfaceClass() const noexcept { return interfaceClass_; }
    uint32_t GetVendorId() const noexcept { return vendorId_; }
    uint32_t GetProductId() const noexcept { return productId_; }
    // Empty when no device was found.
    const std::wstring& GetDevicePath() const noexcept { return devicePath_; }

protected:
    // The device-specific check, made while the device is open for it.
    virtual bool QueryDevice(HANDLE device) { return true; }

    const platform::hid::HidApi& api_;

private:
    void FindDevicePath();

    uint32_t vendorId_;
    uint32_t productId_;
    GUID interfaceClass_;
    std::wstring filter_;
    std::wstring devicePath_;
};

class UsbHidInfo : public UsbInfo {
public:
    enum Direction : int32_t { kOutput = 0, kInput = 1 };
    enum Kind : int32_t { kButton = 0, kValue = 1 };

    UsbHidInfo(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId);

    // Both count the report ID byte; 0 until a probe succeeded.
    int32_t GetInputReportLength() const noexcept { return caps_.InputReportByteLength; }
    int32_t GetOutputReportLength() const noexcept { return caps_.OutputReportByteLength; }
    // The index-th report ID of that direction and kind, or -1.
    int32_t GetReportId(int32_t direction, int32_t kind, int32_t index) const;

protected:
    bool QueryDevice(HANDLE device) override;

private:
    // The report IDs of one kind of capability, in the order the HID parser gives them.
    bool CollectReportIds(HIDP_REPORT_TYPE type, Kind kind, USHORT count, PHIDP_PREPARSED_DATA data,
                          std::vector<int32_t>& ids);
    const std::vector<int32_t>& Ids(int32_t direction, int32_t kind) const;
    USHORT CapsCount(int32_t direction, int32_t kind) const;

    HIDP_CAPS caps_{};
    std::vector<int32_t> outputButtonReportIds_;
    std::vector<int32_t> inputButtonReportIds_;
    std::vector<int32_t> outputValueReportIds_;
    std::vector<int32_t> inputValueReportIds_;
};

// GUID_DEVINTERFACE_HID, {4D1E55B2-F16F-11CF-88CB-001111000030}.
const GUID& HidInterfaceClass();

}  // namespace UsbDevice
