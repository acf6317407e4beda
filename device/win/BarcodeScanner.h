// The Morvantix scanner: found on the HID bus by its selection (IDs, and serial number or path
// where set), reached through a block connection over its HID connection, spoken to in the MX
// protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/MorvanDevice.h"
#include "device/win/DeviceSelection.h"
#include "platform/hid/HidApi.h"

namespace MorvanHardware {

class BarcodeScanner : public MorvanDevice {
public:
    // Found and reached through api (which outlives the scanner).
    BarcodeScanner(const platform::hid::HidApi& api, UsbDevice::DeviceSelection selection);
    BarcodeScanner(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId);
    ~BarcodeScanner() override;

    std::string DevicePath() const override { return devicePath_; }

protected:
    std::unique_ptr<Transmission::ConnIf> CreateConnection() override;
    std::unique_ptr<Communication::OPOS::OPOSControl> CreateControl(Transmission::ConnIf& connection) override;

private:
    const platform::hid::HidApi& api_;
    const UsbDevice::DeviceSelection selection_;
    std::string devicePath_;  // UTF-8; belongs to the thread that opens and closes the scanner
};

}  // namespace MorvanHardware
