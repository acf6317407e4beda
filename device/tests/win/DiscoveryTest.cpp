// Discovery, the filter and the probe against devices published through the virtual table.
// This program's devices use vendor ID 0xB3B0.
#include <gtest/gtest.h>

#include "device/tests/win/VirtualDevices.h"
#include "device/win/UsbHidInfo.h"
#include "platform/win/UniqueHandle.h"

#include <memory>
#include <vector>

using DeviceTesting::DeviceSpec;
using DeviceTesting::Hid;
using DeviceTesting::Publish;
using platform::hid::PathCase;
using UsbDevice::UsbHidInfo;

namespace {

constexpr uint16_t kVendor = 0xB3B0;

// Windows writes interface paths in lower case; IDs with hexadecimal letters must still be
// found, and so must a device that writes its path in upper case.
class DiscoveryByCase : public ::testing::TestWithParam<PathCase> {};

TEST_P(DiscoveryByCase, FindsTheDeviceWhateverTheLetterCaseOfItsPath) {
    const uint16_t product = GetParam() == PathCase::Lower ? 0x0A0C : 0x0B0D;
    DeviceSpec spec{kVendor, product, L"1&ab&0&0000"};
    spec.pathCase = GetParam();
    spec.caps.reportId = 7;
    auto port = Publish(spec);
    ASSERT_TRUE(port);
    UsbHidInfo info(Hid(), kVendor, product);
    EXPECT_EQ(info.GetDevicePath(), port->InterfacePath());
    ASSERT_TRUE(info.Probe());
    EXPECT_EQ(info.GetInputReportLength(), 65);
    EXPECT_EQ(info.GetOutputReportLength(), 65);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kInput, UsbHidInfo::kValue, 0), 7);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kOutput, UsbHidInfo::kValue, 0), 7);
    EXPECT_EQ(info.GetVendorId(), kVendor);
    EXPECT_EQ(info.GetProductId(), product);
}

INSTANTIATE_TEST_SUITE_P(Paths, DiscoveryByCase, ::testing::Values(PathCase::Lower, PathCase::Upper),
                         [](const auto& info) { return info.param == PathCase::Lower ? "lower" : "upper"; });

TEST(Discovery, AnotherProductIsNotFound) {
    auto port = Publish({kVendor, 0x0A0D, L"1&cd&0&0000"});
    UsbHidInfo info(Hid(), kVendor, 0x0A0E);
    EXPECT_TRUE(info.GetDevicePath().empty());
    EXPECT_FALSE(info.Probe());
}

TEST(Discovery, OfTwoDevicesWithTheSameIdsTheFirstEnumeratedIsUsed) {
    auto first = Publish({kVendor, 0x0A0F, L"1&01&0&0000"});
    auto second = Publish({kVendor, 0x0A0F, L"1&02&0&0000"});
    UsbHidInfo info(Hid(), kVendor, 0x0A0F);
    EXPECT_EQ(info.GetDevicePath(), first->InterfacePath());
}

// The path names our IDs but the device says otherwise: the probe fails, and no second
// candidate is tried.
TEST(Discovery, AttributesThatDifferFromThePathFailTheProbe) {
    DeviceSpec liar{kVendor, 0x0A10, L"1&03&0&0000"};
    liar.attributesProductId = 0x0A11;
    auto first = Publish(liar);
    auto second = Publish({kVendor, 0x0A10, L"1&04&0&0000"});
    UsbHidInfo info(Hid(), kVendor, 0x0A10);
    EXPECT_EQ(info.GetDevicePath(), first->InterfacePath());
    EXPECT_FALSE(info.Probe());
}

TEST(Discovery, ProbeFailsOnceTheDeviceIsUnplugged) {
    auto port = Publish({kVendor, 0x0A12, L"1&05&0&0000"});
    UsbHidInfo info(Hid(), kVendor, 0x0A12);
    ASSERT_FALSE(info.GetDevicePath().empty());
    port->Unplug();
    EXPECT_FALSE(info.Probe());
    ASSERT_TRUE(port->Plug());
    EXPECT_TRUE(info.Probe());
}

// A path of 260 characters or more does not fit: that device is not used, and the search goes
// on to the next one.
TEST(Discovery, DeviceWithAPathOf260CharactersOrMoreIsNotUsed) {
    const std::wstring longInstance = L"1&" + std::wstring(200, L'e') + L"&0&0000";
    auto tooLong = Publish({kVendor, 0x0A13, longInstance});
    ASSERT_TRUE(tooLong);
    ASSERT_GE(tooLong->InterfacePath().size(), 260u);
    UsbHidInfo alone(Hid(), kVendor, 0x0A13);
    EXPECT_TRUE(alone.GetDevicePath().empty());
    EXPECT_FALSE(alone.Probe());

    auto fits = Publish({kVendor, 0x0A13, L"1&06&0&0000"});
    UsbHidInfo info(Hid(), kVendor, 0x0A13);
    EXPECT_EQ(info.GetDevicePath(), fits->InterfacePath());
    EXPECT_TRUE(info.Probe());
}

TEST(Discovery, ReportIdsOutsideTheCapabilitiesAreMinusOne) {
    DeviceSpec inputOnly{kVendor, 0x0A14, L"1&07&0&0000"};
    inputOnly.caps.outputReportLength = 0;  // declares no output value capability
    inputOnly.caps.reportId = 3;
    auto port = Publish(inputOnly);
    UsbHidInfo info(Hid(), kVendor, 0x0A14);
    ASSERT_TRUE(info.Probe());
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kOutput, UsbHidInfo::kValue, 0), -1);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kInput, UsbHidInfo::kValue, 0), 3);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kInput, UsbHidInfo::kValue, 1), -1);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kInput, UsbHidInfo::kValue, -1), -1);
    EXPECT_EQ(info.GetReportId(2, UsbHidInfo::kValue, 0), -1);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kInput, 2, 0), -1);
    EXPECT_EQ(info.GetReportId(UsbHidInfo::kInput, UsbHidInfo::kButton, 0), -1);
}

// Several devices with the same IDs: the first that is free and fits the selection is taken,
// opened once and for good (its handle goes on to the connection), whatever the order they
// were plugged in. A device held by anyone, of another serial number, not at the configured
// path or whose attributes lie is passed over; none that fits leaves nothing taken.
struct PickCase {
    const char* name;
    std::wstring serialNumber;  // the selection's
    std::wstring devicePath;    // the selection's, as a prefix
    bool holdFirst;             // the first device is open elsewhere
    int expected;               // index of the device taken, -1 none
};

class DiscoveryPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(DiscoveryPick, TakesTheFirstFreeDeviceThatFits) {
    const PickCase& c = GetParam();
    const uint16_t product = 0x0A20;
    DeviceSpec liar{kVendor, product, L"1&20&0&0000"};
    liar.attributesProductId = 0x0A21;
    liar.serialNumber = L"SN-B";
    DeviceSpec first{kVendor, product, L"1&21&0&0000"};
    first.serialNumber = L"SN-A";
    DeviceSpec second{kVendor, product, L"1&22&0&0000"};
    second.serialNumber = L"SN-B";
    DeviceSpec third{kVendor, product, L"1&23&0&0000"};  // no serial number
    auto ports = std::vector<std::unique_ptr<platform::hid::VirtualHidPort>>();
    for (const DeviceSpec& spec : {liar, first, second, third}) ports.push_back(Publish(spec));
    for (const auto& port : ports) ASSERT_TRUE(port);

    platform::win::UniqueFileHandle held;
    if (c.holdFirst) {
        held.reset(Hid().CreateFileW(ports[1]->InterfacePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        ASSERT_TRUE(held);
    }
    UsbDevice::DeviceSelection selection{kVendor, product, c.serialNumber, c.devicePath};
    UsbHidInfo info(Hid(), selection);
    if (c.expected < 0) {
        EXPECT_FALSE(info.OpenFirstFree());
        EXPECT_FALSE(info.TakeOpenHandle());
        return;
    }
    ASSERT_TRUE(info.OpenFirstFree());
    EXPECT_EQ(info.GetDevicePath(), ports[static_cast<size_t>(c.expected)]->InterfacePath());
    EXPECT_EQ(info.GetInputReportLength(), 65);
    platform::win::UniqueFileHandle taken = info.TakeOpenHandle();
    ASSERT_TRUE(taken);
    // Exclusive: nobody else gets the device while the handle is kept.
    UsbHidInfo again(Hid(), UsbDevice::DeviceSelection{kVendor, product, {}, info.GetDevicePath()});
    EXPECT_FALSE(again.OpenFirstFree());
}

const std::wstring kSecondPath = L"\\\\?\\HID#VID_B3B0&PID_0A20#1&22";

INSTANTIATE_TEST_SUITE_P(
    Selections, DiscoveryPick,
    ::testing::Values(PickCase{"AnyTakesTheFirstThatIsTheScanner", L"", L"", false, 1},
                      PickCase{"AHeldOneIsPassedOver", L"", L"", true, 2},
                      PickCase{"SerialNumberPicksItsOwnWhateverTheOrder", L"SN-B", L"", false, 2},
                      PickCase{"SerialNumberHeldLeavesNone", L"SN-A", L"", true, -1},
                      PickCase{"AbsentSerialNumberLeavesNone", L"SN-C", L"", false, -1},
                      PickCase{"DevicePathPrefixInAnyCase", L"", kSecondPath, false, 2},
                      PickCase{"DevicePathAndAnotherSerialNumberLeaveNone", L"SN-A", kSecondPath, false, -1}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

}  // namespace
