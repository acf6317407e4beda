// Several scanners with the same IDs on one machine, each claimed under a device name of its
// own: in one process and in two, picked by serial number, and unplugged one at a time. The
// virtual scanners publish in order, so the first free one a claim finds is scanner A.
#include "opos/OposConstants.h"
#include "platform/com/testing/ComTestSupport.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
using virtual_scanner::VirtualScannerProcess;

constexpr wchar_t kDevicesKey[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner\\";
constexpr wchar_t kProgId[] = L"Morvantix.OPOS.ScannerSO";

// A device name installed for one test, with the settings of its own key; removed at the end.
class InstalledName {
public:
    explicit InstalledName(std::wstring name, const std::wstring& serialNumber = {}) : key_(kDevicesKey + name) {
        Set(nullptr, kProgId);
        if (!serialNumber.empty()) Set(L"SerialNumber", serialNumber);
    }
    ~InstalledName() { platform::com::testing::DeleteKeyTree(HKEY_LOCAL_MACHINE, key_.c_str()); }
    InstalledName(const InstalledName&) = delete;
    InstalledName& operator=(const InstalledName&) = delete;

private:
    void Set(const wchar_t* name, const std::wstring& value) {
        EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key_.c_str(), name, REG_SZ, value.c_str(),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::wstring key_;
};

std::vector<LONG> Statuses(const PosApplication& app) {
    std::vector<LONG> statuses;
    for (const AppEvent& event : app.Events())
        if (event.kind == Kind::Status) statuses.push_back(event.numbers.at(0));
    return statuses;
}

bool Received(const PosApplication& app, const std::wstring& label) {
    const auto& events = app.Events();
    return std::any_of(events.begin(), events.end(),
                       [&](const AppEvent& event) { return event.kind == Kind::Data && event.scanData == label; });
}

class MultiScannerTest : public testing::Test {
protected:
    void SetUp() override {
        a = Start(L"SN-A", L"1&a&0&0001");
        b = Start(L"SN-B", L"1&b&0&0002");
        ASSERT_TRUE(a && b);
    }

    static std::unique_ptr<VirtualScannerProcess> Start(const std::wstring& serial, const std::wstring& instance) {
        std::string why;
        auto scanner = VirtualScannerProcess::Start(
            {L"--vid", VendorId(), L"--pid", ProductId(), L"--serial", serial, L"--instance", instance}, &why);
        EXPECT_TRUE(scanner) << why;
        return scanner;
    }

    // An application that takes every label: its data events stay enabled.
    static void KeepTaking(PosApplication& app) {
        app.OnEvent([&app](const AppEvent& event, LONG*) {
            if (event.kind == Kind::Data) app.SetDataEventEnabled(true);
        });
        EXPECT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    }

    // Scans on one scanner until it takes the scan (after a plug its host must first switch
    // scanning on again); the label reaches owner and nobody else.
    static void ScanReaches(VirtualScannerProcess& scanner, const std::wstring& label, PosApplication& owner,
                            PosApplication* other) {
        const std::string command = "scan 110" + std::string(label.begin(), label.end());
        ASSERT_TRUE(owner.WaitUntil([&] { return scanner.Command(command) == "ok"; }, 20000));
        ASSERT_TRUE(owner.WaitUntil([&] { return Received(owner, label); }, 20000)) << "label never arrived";
        // What the other claim has received by now (an absence is not waited for).
        if (other) EXPECT_FALSE(Received(*other, label)) << "label crossed to the other claim";
    }

    std::unique_ptr<VirtualScannerProcess> a;
    std::unique_ptr<VirtualScannerProcess> b;
};

// Two device names without settings of their own: the second claim passes over the scanner the
// first holds. Each unplug is its own claim's alone, and the other claim's labels still flow.
TEST_F(MultiScannerTest, TwoClaimsInOneProcessEachHaveTheirOwnScanner) {
    InstalledName counterName(L"Counter");
    InstalledName handheldName(L"Handheld");
    PosApplication counter;
    PosApplication handheld;
    ASSERT_EQ(counter.OpenClaimEnable(OPOS_PN_ENABLED, L"Counter"), OPOS_SUCCESS);
    ASSERT_EQ(handheld.OpenClaimEnable(OPOS_PN_ENABLED, L"Handheld"), OPOS_SUCCESS);
    KeepTaking(counter);
    KeepTaking(handheld);
    ScanReaches(*a, L"FROMA", counter, &handheld);
    ScanReaches(*b, L"FROMB", handheld, &counter);

    ASSERT_EQ(a->Command("unplug"), "ok");
    ASSERT_TRUE(counter.WaitUntil([&] { return Statuses(counter).size() == 1; }, 20000));
    ScanReaches(*b, L"STILLB", handheld, &counter);
    ASSERT_EQ(a->Command("plug"), "ok");
    ASSERT_TRUE(counter.WaitUntil([&] { return Statuses(counter).size() == 2; }, 20000));
    ScanReaches(*a, L"BACKA", counter, &handheld);
    ScanReaches(*b, L"AGAINB", handheld, &counter);

    EXPECT_EQ(Statuses(counter), (std::vector<LONG>{OPOS_SUE_POWER_OFF_OFFLINE, OPOS_SUE_POWER_ONLINE}));
    EXPECT_TRUE(Statuses(handheld).empty());
    EXPECT_EQ(handheld.Number(&IOPOSScanner::get_PowerState), OPOS_PS_ONLINE);
}

// The second claim in another process: the sample application, whose output says what it got.
class ConsoleOutput {
public:
    explicit ConsoleOutput(VirtualScannerProcess& console) : console_(console) {}
    // Reads lines until one holds text; false when the program ends or goes quiet for 20 s.
    bool WaitFor(const std::string& text) {
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        while (auto line = console_.NextLine(20000)) {
            lines_.push_back(*line);
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }
    bool Saw(const std::string& text) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    VirtualScannerProcess& console_;
    std::vector<std::string> lines_;
};

TEST_F(MultiScannerTest, TwoClaimsInTwoProcessesEachHaveTheirOwnScanner) {
    InstalledName counterName(L"Counter");
    InstalledName handheldName(L"Handheld");
    PosApplication counter;
    ASSERT_EQ(counter.OpenClaimEnable(OPOS_PN_ENABLED, L"Counter"), OPOS_SUCCESS);
    KeepTaking(counter);
    std::string why;
    auto console = VirtualScannerProcess::Launch(platform::com::testing::WinePath(MORVANTIX_SCAN_CONSOLE),
                                                 {L"Handheld"}, &why);
    ASSERT_TRUE(console) << why;
    ConsoleOutput output(*console);
    ASSERT_TRUE(output.WaitFor("ready:"));

    ScanReaches(*a, L"FROMA", counter, nullptr);
    ASSERT_EQ(b->Command("scan 110FROMB"), "ok");
    ASSERT_TRUE(output.WaitFor("data: FROMB"));
    EXPECT_FALSE(Received(counter, L"FROMB"));

    ASSERT_EQ(b->Command("unplug"), "ok");
    ASSERT_TRUE(output.WaitFor("status: 2004"));
    ScanReaches(*a, L"STILLA", counter, nullptr);
    ASSERT_EQ(b->Command("plug"), "ok");
    ASSERT_TRUE(output.WaitFor("status: 2001"));
    ASSERT_TRUE(counter.WaitUntil([&] { return b->Command("scan 110BACKB") == "ok"; }, 20000));
    ASSERT_TRUE(output.WaitFor("data: BACKB"));

    EXPECT_TRUE(Statuses(counter).empty());
    EXPECT_FALSE(output.Saw("FROMA"));
    EXPECT_FALSE(output.Saw("STILLA"));
    console->CloseInput();
    EXPECT_EQ(console->WaitForExit(20000), std::optional<DWORD>(0));
}

// SerialNumber picks its scanner whichever is found first; with that scanner absent the claim
// fails as any claim without a scanner does, though another scanner of the same IDs is there.
// Offline, the claim takes no other scanner that arrives; its own brings it back.
TEST_F(MultiScannerTest, SerialNumberPicksItsOwnScannerAndWaitsForIt) {
    InstalledName handheldName(L"Handheld", L"SN-B");
    InstalledName counterName(L"Counter");
    PosApplication handheld;
    ASSERT_EQ(b->Command("unplug"), "ok");
    ASSERT_EQ(handheld.Open(L"Handheld"), OPOS_SUCCESS);
    EXPECT_EQ(handheld.Claim(), OPOS_E_ILLEGAL);
    ASSERT_EQ(b->Command("plug"), "ok");
    ASSERT_EQ(handheld.Claim(), OPOS_SUCCESS);
    ASSERT_EQ(handheld.SetNumber(&IOPOSScanner::put_PowerNotify, OPOS_PN_ENABLED), OPOS_SUCCESS);
    ASSERT_EQ(handheld.SetDeviceEnabled(true), OPOS_SUCCESS);
    KeepTaking(handheld);
    ScanReaches(*b, L"FROMB", handheld, nullptr);

    ASSERT_EQ(b->Command("unplug"), "ok");
    ASSERT_TRUE(handheld.WaitUntil([&] { return Statuses(handheld).size() == 1; }, 20000));
    ASSERT_EQ(a->Command("unplug"), "ok");
    ASSERT_EQ(a->Command("plug"), "ok");  // an arrival of another serial number
    // Scanner A stays free: a claim without a serial number gets it.
    PosApplication counter;
    ASSERT_EQ(counter.OpenClaimEnable(OPOS_PN_ENABLED, L"Counter"), OPOS_SUCCESS);
    KeepTaking(counter);
    ScanReaches(*a, L"FROMA", counter, &handheld);
    EXPECT_EQ(handheld.CheckHealth(OPOS_CH_INTERNAL), OPOS_E_OFFLINE);

    ASSERT_EQ(b->Command("plug"), "ok");
    ASSERT_TRUE(handheld.WaitUntil([&] { return Statuses(handheld).size() == 2; }, 20000));
    ScanReaches(*b, L"BACKB", handheld, &counter);
    EXPECT_EQ(Statuses(handheld), (std::vector<LONG>{OPOS_SUE_POWER_OFF_OFFLINE, OPOS_SUE_POWER_ONLINE}));
    EXPECT_TRUE(Statuses(counter).empty());
}

}  // namespace
}  // namespace end_to_end
