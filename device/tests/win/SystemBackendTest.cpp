// With the system table under Wine no scanner can appear: discovery finds nothing and opening
// the scanner fails at once.
#include <gtest/gtest.h>

#include <chrono>

#include "device/win/BarcodeScanner.h"
#include "device/win/UsbHidInfo.h"
#include "platform/hid/HidApi.h"
#include "platform/hid/HidSettings.h"

namespace {

TEST(SystemBackend, NoScannerIsFoundAndOpeningFailsAtOnce) {
    const platform::hid::HidApi& system = platform::hid::SystemHidApi();
    UsbDevice::UsbHidInfo info(system, platform::hid::kDefaultVendorId, platform::hid::kDefaultProductId);
    EXPECT_TRUE(info.GetDevicePath().empty());
    EXPECT_FALSE(info.Probe());

    MorvanHardware::BarcodeScanner scanner(system, platform::hid::kDefaultVendorId, platform::hid::kDefaultProductId);
    EXPECT_FALSE(scanner.Open());
    EXPECT_EQ(scanner.GetConnection(), nullptr);  // nothing to open: no settle pause, no handshake
    EXPECT_FALSE(scanner.CheckAlive());
}

}  // namespace
