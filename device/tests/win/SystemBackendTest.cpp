// With the system table under Wine no scanner can appear: discovery finds nothing and opening
// the scanner fails at once.
#include <gtest/gtest.h>

#include <chrono>

#include "device/win/BarcodeScanner.h"
#include "device/win/UsbHidInfo.h"
#include "platform/hid/HidApi.h"
#include "platform/hid/HidSettings.h"

namespace {

class SystemBackend : public ::testing::Test {
protected:
    void SetUp() override { previous_ = platform::hid::SetActiveHidApi(&platform::hid::SystemHidApi()); }
    void TearDown() override { platform::hid::SetActiveHidApi(previous_); }

private:
    const platform::hid::HidApi* previous_ = nullptr;
};

TEST_F(SystemBackend, NoScannerIsFoundAndOpeningFailsAtOnce) {
    UsbDevice::UsbHidInfo info(platform::hid::kDefaultVendorId, platform::hid::kDefaultProductId);
    EXPECT_TRUE(info.GetDevicePath().empty());
    EXPECT_FALSE(info.Probe());

    MorvanHardware::BarcodeScanner scanner(platform::hid::kDefaultVendorId, platform::hid::kDefaultProductId);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(scanner.Open());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));  // no settle pause
    EXPECT_EQ(scanner.GetConnection(), nullptr);
    EXPECT_FALSE(scanner.CheckAlive());
}

}  // namespace
