// With the system table under Wine no scanner can appear: discovery finds nothing and opening
// the scanner fails at once; Wine's own HID devices are found by their IDs.
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <string>
#include <vector>

#include "device/win/BarcodeScanner.h"
#include "device/win/UsbHidInfo.h"
#include "platform/hid/HidApi.h"
#include "platform/hid/HidSettings.h"
#include "platform/hid/VirtualDevicePath.h"
#include "platform/hid/testing/HidHost.h"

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

// The same search does find the HID devices Wine offers: one that found nothing at all would
// pass the test above.
TEST(SystemBackend, FindsAHidDeviceWineOffersByItsIds) {
    const platform::hid::HidApi& system = platform::hid::SystemHidApi();
    const std::vector<std::wstring> paths = platform::hid::testing::HidInterfacePaths(system, L"");
    ASSERT_FALSE(paths.empty()) << "Wine offers no HID interface";
    const std::wstring path = platform::hid::AsciiLower(paths.front());
    unsigned vendor = 0, product = 0;
    const size_t ids = path.find(L"vid_");
    ASSERT_NE(ids, std::wstring::npos) << std::string(path.begin(), path.end());
    ASSERT_EQ(swscanf(path.c_str() + ids, L"vid_%4x&pid_%4x", &vendor, &product), 2)
        << std::string(path.begin(), path.end());

    UsbDevice::UsbHidInfo info(system, vendor, product);
    const std::wstring found = platform::hid::AsciiLower(info.GetDevicePath());
    EXPECT_NE(found.find(path.substr(ids, 17)), std::wstring::npos) << std::string(found.begin(), found.end());
}

}  // namespace
