// One USB device chosen by a selection (IDs, and a serial number or path where several identical
// devices are present): where it is (its interface path), the probe that checks it really is
// that device, the exclusive open that takes the first free one, and for HID its report layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/win/DeviceSelection.h"
#include "platform/hid/HidApi.h"
#include "platform/win/UniqueHandle.h"

namespace UsbDevice {

class UsbInfo {
public:
    // Searches the candidates at once, through api: the present interfaces of the class whose
    // path names the IDs, fits 259 characters and begins with the selection's device path (at
    // most kMaxCandidates, in enumeration order); the device path is the first of them. api
    // outlives this object, and everything made from it reaches the device through the same table.
    UsbInfo(const platform::hid::HidApi& api, const GUID& interfaceClass, const DeviceSelection& selection);
    UsbInfo(const platform::hid::HidApi& api, const GUID& interfaceClass, uint32_t vendorId, uint32_t productId);
    virtual ~UsbInfo() = default;
    UsbInfo(const UsbInfo&) = delete;
    UsbInfo& operator=(const UsbInfo&) = delete;

    static constexpr size_t kMaxCandidates = 64;

    // Is the device at the path present and the right device? Opens it only for the check.
    bool Probe();
    // Takes the first candidate that is free and fits: opened exclusively for overlapped I/O (so
    // that no other claim, here or in another process, can have it as well), the right device,
    // and of the selection's serial number where one is set. The device path is then that one's,
    // and its handle waits for TakeOpenHandle. A candidate in use, of other IDs or another serial
    // number is passed over; the log says which were seen and why each was passed over.
    bool OpenFirstFree();
    // The handle OpenFirstFree opened; invalid before, and after it has been taken.
    platform::win::UniqueFileHandle TakeOpenHandle() noexcept { return std::move(openHandle_); }

    const platform::hid::HidApi& GetHidApi() const noexcept { return api_; }
    const GUID& GetInterfaceClass() const noexcept { return interfaceClass_; }
    uint32_t GetVendorId() const noexcept { return selection_.vendorId; }
    uint32_t GetProductId() const noexcept { return selection_.productId; }
    const DeviceSelection& GetSelection() const noexcept { return selection_; }
    // Empty when no device was found.
    const std::wstring& GetDevicePath() const noexcept { return devicePath_; }
    // HID's serial-number string of the device OpenFirstFree took; empty when it has none.
    const std::wstring& GetSerialNumber() const noexcept { return serialNumber_; }

protected:
    // The device-specific check, made while the device is open for it.
    virtual bool QueryDevice(HANDLE device) { return true; }
    // The device's serial-number string, or nothing when it declares none.
    virtual std::optional<std::wstring> QuerySerialNumber(HANDLE device) { return std::nullopt; }

    const platform::hid::HidApi& api_;

private:
    void FindCandidates();
    // Why the open device at path is not to be taken; empty when it is.
    std::string Unfit(HANDLE device, std::wstring& serialNumber);

    DeviceSelection selection_;
    GUID interfaceClass_;
    std::wstring filter_;
    std::vector<std::wstring> candidates_;
    std::wstring devicePath_;
    std::wstring serialNumber_;
    platform::win::UniqueFileHandle openHandle_;
};

class UsbHidInfo : public UsbInfo {
public:
    enum Direction : int32_t { kOutput = 0, kInput = 1 };
    enum Kind : int32_t { kButton = 0, kValue = 1 };

    UsbHidInfo(const platform::hid::HidApi& api, const DeviceSelection& selection);
    UsbHidInfo(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId);

    // Both count the report ID byte; 0 until a probe succeeded.
    int32_t GetInputReportLength() const noexcept { return caps_.InputReportByteLength; }
    int32_t GetOutputReportLength() const noexcept { return caps_.OutputReportByteLength; }
    // The index-th report ID of that direction and kind, or -1.
    int32_t GetReportId(int32_t direction, int32_t kind, int32_t index) const;

protected:
    bool QueryDevice(HANDLE device) override;
    std::optional<std::wstring> QuerySerialNumber(HANDLE device) override;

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
