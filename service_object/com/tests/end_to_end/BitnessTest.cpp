// A lane where 32-bit and 64-bit POS applications both run (this program is the 32-bit one): one
// device name, installed in both registry views, serves both; its settings are read from the one
// view both bitnesses read; and the two applications take turns on one scanner, which the 64-bit
// virtual scanner program publishes.
#include "opos/OposConstants.h"
#include "platform/com/testing/ComTestSupport.h"
#include "platform/win/UniqueHandle.h"
#include "service_object/com/tests/end_to_end/ConsoleOutput.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"
#include "settings/KitKeys.h"

#include <optional>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
using platform::com::testing::RunProgram;
using platform::com::testing::WinePath;
using virtual_scanner::VirtualScannerProcess;

constexpr wchar_t kDeviceName[] = L"Lane";
constexpr wchar_t kProgId[] = L"Morvantix.OPOS.ScannerSO";

// The 64-bit registry view and the 64-bit system folder, as a 32-bit process reaches them.
LSTATUS SetText(REGSAM view, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    platform::win::UniqueRegKey key;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                                       nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    return ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool HasValue(REGSAM view, const std::wstring& path, const wchar_t* name) {
    platform::win::UniqueRegKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS &&
           ::RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void DeleteTree(REGSAM view, const std::wstring& path) {
    const size_t cut = path.rfind(L'\\');
    platform::win::UniqueRegKey parent;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | view, parent.put()) ==
        ERROR_SUCCESS)
        ::RegDeleteTreeW(parent.get(), path.substr(cut + 1).c_str());
}

long Regsvr32Of64BitView(const std::string& dll, bool unregister) {
    return RunProgram(L"C:\\windows\\sysnative\\regsvr32.exe /s " + std::wstring(unregister ? L"/u " : L"") + L"\"" +
                      WinePath(dll) + L"\"");
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class BitnessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Regsvr32Of64BitView(MORVANTIX_SO_DLL_64, false), 0);
        ASSERT_EQ(Regsvr32Of64BitView(MORVANTIX_CONTROL_DLL_64, false), 0);
        // The device name in both views, as the package installs it; its setting in the 64-bit view only.
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            ASSERT_EQ(SetText(view, deviceKey_, nullptr, kProgId), ERROR_SUCCESS);
        ASSERT_EQ(SetText(settings::kSettingsView, deviceKey_, L"SerialNumber", L"SN-B"), ERROR_SUCCESS);
        ASSERT_FALSE(HasValue(KEY_WOW64_32KEY, deviceKey_, L"SerialNumber"));
        // Two identical scanners: A, published first, is the one a claim that missed the setting takes.
        a_ = StartIdenticalScanner(L"SN-A", L"1&a&0&0001");
        b_ = StartIdenticalScanner(L"SN-B", L"1&b&0&0002");
        ASSERT_TRUE(a_ && b_);
    }
    void TearDown() override {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) DeleteTree(view, deviceKey_);
        EXPECT_EQ(Regsvr32Of64BitView(MORVANTIX_CONTROL_DLL_64, true), 0);
        EXPECT_EQ(Regsvr32Of64BitView(MORVANTIX_SO_DLL_64, true), 0);
    }

    const std::wstring deviceKey_ = std::wstring(settings::kScannerDevicesKey) + L"\\" + kDeviceName;
    std::unique_ptr<VirtualScannerProcess> a_;
    std::unique_ptr<VirtualScannerProcess> b_;
};

TEST_F(BitnessTest, ApplicationsOfBothBitnessesTakeTurnsOnOneScanner) {
    PosApplication app32;
    ASSERT_EQ(app32.Open(kDeviceName), OPOS_SUCCESS);
    app32.OnEvent([&app32](const AppEvent& event, LONG*) {
        if (event.kind == Kind::Data) app32.SetDataEventEnabled(true);
    });
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const std::wstring label32 = L"TURN32N" + std::to_wstring(turn);
        const std::wstring label64 = L"TURN64N" + std::to_wstring(turn);

        ASSERT_EQ(app32.Claim(10000), OPOS_SUCCESS);
        ASSERT_EQ(app32.SetDeviceEnabled(true), OPOS_SUCCESS);
        ASSERT_EQ(app32.SetDataEventEnabled(true), OPOS_SUCCESS);
        // After a claim the scanner takes scans once its host has switched scanning on.
        ASSERT_TRUE(app32.WaitUntil([&] { return b_->Command("scan 110" + Narrow(label32)) == "ok"; }, 60000));
        ASSERT_TRUE(app32.WaitUntil([&] { return app32.Received(label32); }, 60000));
        ASSERT_EQ(app32.SetDeviceEnabled(false), OPOS_SUCCESS);
        ASSERT_EQ(app32.Release(), OPOS_SUCCESS);

        // The 64-bit application: the 64-bit build's sample application.
        std::string why;
        auto console64 = VirtualScannerProcess::Launch(WinePath(MORVANTIX_SCAN_CONSOLE_64), {kDeviceName}, &why);
        ASSERT_TRUE(console64) << why;
        ConsoleOutput console(*console64, 60000);
        ASSERT_TRUE(console.WaitFor("ready:"));
        ASSERT_TRUE(app32.WaitUntil([&] { return b_->Command("scan 110" + Narrow(label64)) == "ok"; }, 60000));
        ASSERT_TRUE(console.WaitFor("data: " + Narrow(label64)));
        console64->CloseInput();
        EXPECT_EQ(console64->WaitForExit(60000), std::optional<DWORD>(0));
        EXPECT_FALSE(console.Saw(Narrow(label32)));
        EXPECT_FALSE(app32.Received(label64));
    }
    // Each label reached its application once.
    EXPECT_EQ(app32.EventsOf(Kind::Data).size(), 3u);
    EXPECT_EQ(app32.Close(), OPOS_SUCCESS);
}

}  // namespace
}  // namespace end_to_end
