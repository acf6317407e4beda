// The scanner unplugged and plugged back in while the application has it enabled: status
// updates 2004 and 2001 and the PowerState when PowerNotify is on (none when it is off),
// CheckHealth offline and DeviceEnabled 107 while it is absent, and scanning that resumes
// without any call from the application.
#include "opos/OposConstants.h"
#include "platform/hid/VirtualDevicePath.h"
#include "platform/hid/VirtualHidDirectory.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;

class PowerTest : public EndToEndTest, public testing::WithParamInterface<bool> {};

TEST_P(PowerTest, UnplugAndPlugOfAnEnabledScanner) {
    const bool notify = GetParam();
    ASSERT_EQ(app.OpenClaimEnable(notify ? OPOS_PN_ENABLED : OPOS_PN_DISABLED), OPOS_SUCCESS);
    EXPECT_EQ(app.Number(&IOPOSScanner::get_CapPowerReporting), OPOS_PR_STANDARD);
    EXPECT_EQ(app.Number(&IOPOSScanner::get_PowerState), notify ? OPOS_PS_ONLINE : OPOS_PS_UNKNOWN);
    EXPECT_EQ(app.SetNumber(&IOPOSScanner::put_PowerNotify, OPOS_PN_ENABLED), OPOS_E_ILLEGAL) << "while enabled";
    EXPECT_EQ(app.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    EXPECT_EQ(app.Text(&IOPOSScanner::get_CheckHealthText), L"Internal HCheck: Successful");
    EXPECT_EQ(app.CheckHealth(OPOS_CH_EXTERNAL), OPOS_E_ILLEGAL);
    EXPECT_EQ(app.Text(&IOPOSScanner::get_CheckHealthText), L"Check Level NOT supported");
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind == Kind::Data) app.SetDataEventEnabled(true);
    });

    ASSERT_EQ(Scanner("unplug"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.CheckHealth(OPOS_CH_INTERNAL) == OPOS_E_OFFLINE; }));
    EXPECT_EQ(app.Text(&IOPOSScanner::get_CheckHealthText), L"Internal HCheck: Offline");
    EXPECT_EQ(app.CheckHealth(OPOS_CH_EXTERNAL), OPOS_E_OFFLINE) << "absence comes before the level";
    EXPECT_EQ(app.SetDeviceEnabled(true), OPOS_E_NOHARDWARE);
    EXPECT_TRUE(app.Flag(&IOPOSScanner::get_DeviceEnabled)) << "the application still owns an enabled device";
    EXPECT_TRUE(app.Flag(&IOPOSScanner::get_Claimed));
    if (notify) {
        ASSERT_TRUE(app.WaitForEvents(1));
        EXPECT_EQ(app.Events()[0].kind, Kind::Status);
        EXPECT_EQ(app.Events()[0].numbers, std::vector<LONG>{OPOS_SUE_POWER_OFF_OFFLINE});
        EXPECT_EQ(app.Number(&IOPOSScanner::get_PowerState), OPOS_PS_OFF_OFFLINE);
    }

    ASSERT_EQ(Scanner("plug"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.CheckHealth(OPOS_CH_INTERNAL) == OPOS_SUCCESS; }, 20000));
    if (notify) {
        ASSERT_TRUE(app.WaitForEvents(2));
        EXPECT_EQ(app.Events()[1].kind, Kind::Status);
        EXPECT_EQ(app.Events()[1].numbers, std::vector<LONG>{OPOS_SUE_POWER_ONLINE});
        EXPECT_EQ(app.Number(&IOPOSScanner::get_PowerState), OPOS_PS_ONLINE);
    } else {
        EXPECT_EQ(app.Number(&IOPOSScanner::get_PowerState), OPOS_PS_UNKNOWN);
    }

    // Scanning was switched on again by the service object: the scanner takes the scan.
    const size_t before = app.Events().size();
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(app.WaitUntil([&] { return Scanner("scan 110BACK") == "ok"; }, 20000));
    ASSERT_TRUE(app.WaitForEvents(before + 1));
    EXPECT_EQ(app.Events().back().scanData, L"BACK");
    app.Pump(200);
    EXPECT_EQ(app.EventsOf(Kind::Status).size(), notify ? 2u : 0u);
}

// Any desktop program can send a removal notice: one for the claim's scanner while the scanner
// is still there leaves the claim online and its labels flowing; the real unplug after it still
// gives 2004, and the plug 2001.
TEST_F(EndToEndTest, AForgedRemovalNoticeOfAScannerStillThereIsNotBelieved) {
    ASSERT_EQ(app.OpenClaimEnable(OPOS_PN_ENABLED), OPOS_SUCCESS);
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind == Kind::Data) app.SetDataEventEnabled(true);
    });
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    std::wstring path;
    const std::wstring ids = L"vid_" + VendorId() + L"&pid_" + ProductId();
    for (const platform::hid::VirtualDeviceRecord& record : platform::hid::VirtualHidDirectory::Get()->Devices()) {
        if (record.present && platform::hid::AsciiLower(record.interfacePath).find(platform::hid::AsciiLower(ids)) !=
                                  std::wstring::npos)
            path = record.interfacePath;
    }
    ASSERT_FALSE(path.empty()) << "the scanner is not published";
    // Sent: the monitor has judged the notice once this returns.
    platform::hid::BroadcastVirtualDeviceChange(false, path);
    ASSERT_TRUE(Scan({"110STILLHERE"}));
    ASSERT_TRUE(app.WaitUntil([&] { return !app.EventsOf(Kind::Data).empty(); }));
    EXPECT_EQ(app.Events().back().scanData, L"STILLHERE");
    EXPECT_EQ(app.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    EXPECT_EQ(app.Number(&IOPOSScanner::get_PowerState), OPOS_PS_ONLINE);
    EXPECT_TRUE(app.EventsOf(Kind::Status).empty());

    ASSERT_EQ(Scanner("unplug"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.EventsOf(Kind::Status).size() == 1; }));
    ASSERT_EQ(Scanner("plug"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.EventsOf(Kind::Status).size() == 2; }, 20000));
    const std::vector<AppEvent> statuses = app.EventsOf(Kind::Status);
    EXPECT_EQ(statuses[0].numbers, std::vector<LONG>{OPOS_SUE_POWER_OFF_OFFLINE});
    EXPECT_EQ(statuses[1].numbers, std::vector<LONG>{OPOS_SUE_POWER_ONLINE});
}

INSTANTIATE_TEST_SUITE_P(PowerNotify, PowerTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Enabled" : "Disabled"; });

}  // namespace
}  // namespace end_to_end
