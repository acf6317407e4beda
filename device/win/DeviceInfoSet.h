// A SetupAPI device information set, released through the same HID table that made it.
#pragma once

#include <utility>

#include "platform/hid/HidApi.h"

namespace UsbDevice {

class DeviceInfoSet {
public:
    DeviceInfoSet(const platform::hid::HidApi& api, HDEVINFO set) noexcept : api_(&api), set_(set) {}
    ~DeviceInfoSet() {
        if (valid()) api_->SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    bool valid() const noexcept { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
    HDEVINFO get() const noexcept { return set_; }

private:
    const platform::hid::HidApi* api_;
    HDEVINFO set_;
};

// Preparsed HID data, freed through the same table.
class PreparsedData {
public:
    explicit PreparsedData(const platform::hid::HidApi& api) noexcept : api_(&api) {}
    ~PreparsedData() {
        if (data_ != nullptr) api_->HidD_FreePreparsedData(data_);
    }
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;

    PHIDP_PREPARSED_DATA* put() noexcept { return &data_; }
    PHIDP_PREPARSED_DATA get() const noexcept { return data_; }

private:
    const platform::hid::HidApi* api_;
    PHIDP_PREPARSED_DATA data_ = nullptr;
};

}  // namespace UsbDevice
