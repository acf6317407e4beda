// The system table under Wine: the real functions, which find no scanner here.
#include "platform/hid/HidApi.h"
#include "platform/hid/HidSettings.h"
#include "platform/hid/VirtualDevicePath.h"
#include "platform/hid/VirtualHidDirectory.h"
#include "platform/hid/testing/HidHost.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform::hid {
namespace {

TEST(SystemHidApiTest, NamesItselfAndGivesTheHidClass) {
    const HidApi& api = SystemHidApi();
    EXPECT_STREQ(api.name, L"system");
    GUID hid{};
    api.HidD_GetHidGuid(&hid);
    EXPECT_TRUE(::IsEqualGUID(hid, kHidInterfaceClass));
}

TEST(SystemHidApiTest, FindsNoScannerAndOpeningFailsAtOnce) {
    const HidApi& api = SystemHidApi();
    // Wine offers HID interfaces of its own: an enumeration that is broken outright would find
    // nothing either.
    const std::vector<std::wstring> all = testing::HidInterfacePaths(api, L"");
    ASSERT_FALSE(all.empty()) << "no HID interface at all";
    for (const std::wstring& path : all) {
        EXPECT_EQ(AsciiLower(path.substr(0, 8)), L"\\\\?\\hid#") << std::string(path.begin(), path.end());
    }
    // None of them is the scanner.
    wchar_t filter[32];
    swprintf(filter, 32, L"vid_%04x&pid_%04x", kDefaultVendorId, kDefaultProductId);
    EXPECT_TRUE(testing::HidInterfacePaths(api, filter).empty());

    const auto start = std::chrono::steady_clock::now();
    DWORD error = 0;
    auto device = testing::OpenHidDevice(
        api, L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", &error);
    EXPECT_FALSE(device);
    EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));  // only catches a hang
}

TEST(SystemHidApiTest, EachBackendSettingNamesItsTable) {
    EXPECT_EQ(&HidApiFor(HidBackend::System), &SystemHidApi());
    EXPECT_EQ(&HidApiFor(HidBackend::Virtual), &VirtualHidApi());
}

}  // namespace
}  // namespace platform::hid
