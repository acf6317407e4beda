// Which device among those present a claim may take: its IDs, and where several identical
// scanners sit on one machine, the one with this serial number or at this path.
#pragma once

#include <cstdint>
#include <string>

namespace UsbDevice {

struct DeviceSelection {
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    std::wstring serialNumber;  // HID's serial-number string, exactly; empty: any
    std::wstring devicePath;    // an interface path or its start, any letter case; empty: any

    // Any device with these IDs.
    static DeviceSelection ByIds(uint32_t vendorId, uint32_t productId) {
        DeviceSelection selection;
        selection.vendorId = vendorId;
        selection.productId = productId;
        return selection;
    }
};

}  // namespace UsbDevice
