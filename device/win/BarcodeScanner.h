// The Morvantix scanner: found on the HID bus by its vendor and product ID, reached through a
// block connection over its HID connection, spoken to in the MX protocol.
#pragma once

#include <cstdint>
#include <memory>

#include "device/MorvanDevice.h"
#include "platform/hid/HidApi.h"

namespace MorvanHardware {

class BarcodeScanner : public MorvanDevice {
public:
    // Found and reached through api (which outlives the scanner) by these IDs.
    BarcodeScanner(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId);
    ~BarcodeScanner() override;

protected:
    std::unique_ptr<Transmission::ConnIf> CreateConnection() override;
    std::unique_ptr<Communication::OPOS::OPOSControl> CreateControl(Transmission::ConnIf& connection) override;

private:
    const platform::hid::HidApi& api_;
    uint32_t vendorId_;
    uint32_t productId_;
};

}  // namespace MorvanHardware
