// Several scanners with the same IDs on one machine, each claimed under a device name of its
// own: in one process and in two, picked by serial number, and unplugged one at a time. The
// virtual scanners publish in order, so the first free one a claim finds is scanner A.
#include "opos/OposConstants.h"
#include "platform/com/testing/ComTestSupport.h"
#include "service_object/com/tests/end_to_end/ConsoleOutput.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cwctype>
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

    void Set(const wchar_t* name, const std::wstring& value) {
        EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key_.c_str(), name, REG_SZ, value.c_str(),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void Set(const wchar_t* name, DWORD value) {
        EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key_.c_str(), name, REG_DWORD, &value, sizeof value),
                  ERROR_SUCCESS);
    }

private:
    std::wstring key_;
};

std::vector<LONG> Statuses(const PosApplication& app) {
    std::vector<LONG> statuses;
    for (const AppEvent& event : app.Events())
        if (event.kind == Kind::Status) statuses.push_back(event.numbers.at(0));
    return statuses;
}

class MultiScannerTest : public testing::Test {
protected:
    void SetUp() override {
        a = StartIdenticalScanner(L"SN-A", L"1&a&0&0001");
        b = StartIdenticalScanner(L"SN-B", L"1&b&0&0002");
        ASSERT_TRUE(a && b);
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
        ASSERT_TRUE(owner.WaitUntil([&] { return owner.Received(label); }, 20000)) << "label never arrived";
        // What the other claim has received by now (an absence is not waited for).
        if (other) EXPECT_FALSE(other->Received(label)) << "label crossed to the other claim";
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
    EXPECT_FALSE(counter.Received(L"FROMB"));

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

// Scanner A reports every 5 ms, on and on, as a fast scanner in presentation mode (or a noisy or
// hostile one) does, until the test has done what it needs of scanner B. Meanwhile B is claimed,
// checked and enabled, and scans: nothing of B waits for A's stream to pause.
class Stream {
public:
    explicit Stream(VirtualScannerProcess& scanner)
        : thread_([this, &scanner] {
              auto next = std::chrono::steady_clock::now();
              const auto end = next + std::chrono::seconds(60);  // a test that hangs still ends its stream
              while (!stop_ && next < end) {
                  if (scanner.Command("scan 110STREAM" + std::to_string(sent_)) == "ok") ++sent_;
                  next += std::chrono::milliseconds(5);
                  std::this_thread::sleep_until(next);  // the scanner's pace, not a wait for a condition
              }
              stopped_ = true;
          }) {}
    ~Stream() { Stop(); }
    // Labels sent so far; whether it was still streaming.
    unsigned Sent() const { return sent_; }
    bool Streaming() const { return !stopped_; }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<unsigned> sent_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

// Counter claims scanner A, which streams until the test stops it; Handheld is left for B.
class StreamingTest : public MultiScannerTest {
protected:
    void SetUp() override {
        MultiScannerTest::SetUp();
        ASSERT_EQ(counter.OpenClaimEnable(OPOS_PN_ENABLED, L"Counter"), OPOS_SUCCESS);
        KeepTaking(counter);
        stream = std::make_unique<Stream>(*a);
        ASSERT_TRUE(counter.WaitUntil([&] { return !counter.EventsOf(Kind::Data).empty(); }, 20000)) << "A streams";
    }
    void TearDown() override { stream.reset(); }

    InstalledName counterName{L"Counter"};
    InstalledName handheldName{L"Handheld"};
    PosApplication counter;
    std::unique_ptr<Stream> stream;
};

TEST_F(StreamingTest, AStreamingScannerNeverHoldsUpAnotherClaimInThisProcess) {

    // Each returns its result, where it used to give 111 after the shared lock's 5 s.
    PosApplication handheld;
    ASSERT_EQ(handheld.Open(L"Handheld"), OPOS_SUCCESS);
    ASSERT_EQ(handheld.Claim(), OPOS_SUCCESS);
    ASSERT_EQ(handheld.SetDeviceEnabled(true), OPOS_SUCCESS);
    EXPECT_EQ(handheld.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    KeepTaking(handheld);
    for (int i = 0; i < 10; ++i) ScanReaches(*b, L"FROMB" + std::to_wstring(i), handheld, &counter);
    EXPECT_EQ(handheld.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    EXPECT_TRUE(stream->Streaming()) << "B's turn came only after A's stream";
    stream->Stop();
    ASSERT_TRUE(counter.WaitUntil([&] { return counter.EventsOf(Kind::Data).size() >= 1 + stream->Sent() / 2; },
                                  20000))
        << "A's own labels keep coming: " << counter.EventsOf(Kind::Data).size() << " of " << stream->Sent();
    EXPECT_TRUE(handheld.EventsOf(Kind::Status).empty());
}

TEST_F(StreamingTest, AStreamingScannerNeverHoldsUpAnotherClaimInAnotherProcess) {

    std::string why;
    auto console = VirtualScannerProcess::Launch(platform::com::testing::WinePath(MORVANTIX_SCAN_CONSOLE),
                                                 {L"Handheld"}, &why);
    ASSERT_TRUE(console) << why;
    ConsoleOutput output(*console);
    ASSERT_TRUE(output.WaitFor("ready:")) << "claimed and enabled beside the stream";
    for (int i = 0; i < 10; ++i) {
        const std::string label = "FROMB" + std::to_string(i);
        ASSERT_EQ(b->Command("scan 110" + label), "ok");
        ASSERT_TRUE(output.WaitFor("data: " + label));
    }
    EXPECT_TRUE(stream->Streaming()) << "B's turn came only after A's stream";
    stream->Stop();
    console->CloseInput();
    EXPECT_EQ(console->WaitForExit(20000), std::optional<DWORD>(0));
    EXPECT_FALSE(output.Saw("STREAM"));
}

// Two scanners whose paths share a start: "...#7&2f3a9c&0&0000#..." published first, so that a
// claim that took any free scanner would take it, and "...#7&2f3a&0&0000#...". A DevicePath
// picks the whole path or a start ending at a separator; a SerialNumber or DevicePath that is
// there but unusable refuses the claim (106) instead of taking any scanner. Empty is "not set"
// (the package writes a value it was not given so): the first free scanner.
class DeviceSelectionTest : public MultiScannerTest {
protected:
    void SetUp() override {
        longer = StartIdenticalScanner(L"SN-LONGER", L"7&2f3a9c&0&0000");
        shorter = StartIdenticalScanner(L"SN-SHORTER", L"7&2f3a&0&0000");
        ASSERT_TRUE(longer && shorter);
    }
    static std::wstring PathStart(const std::wstring& instance) {
        std::wstring path = L"\\\\?\\hid#vid_" + VendorId() + L"&pid_" + ProductId() + L"#" + instance;
        for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
        return path;
    }

    std::unique_ptr<VirtualScannerProcess> longer;
    std::unique_ptr<VirtualScannerProcess> shorter;
};

TEST_F(DeviceSelectionTest, DevicePathAndSerialNumberTakeTheRightScannerOrRefuse) {
    enum class Takes { Longer, Shorter, Refused };
    struct Case {
        const char* name;
        const wchar_t* value;
        std::optional<std::wstring> text;  // REG_SZ; REG_DWORD 1 when absent
        Takes takes;
    };
    const std::wstring exact = PathStart(L"7&2f3a&0&0000") + L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const Case cases[] = {
        {"exact path", L"DevicePath", exact, Takes::Shorter},
        {"exact path, upper case", L"DevicePath", std::wstring(L"\\\\?\\HID") + exact.substr(7), Takes::Shorter},
        {"start followed by a separator", L"DevicePath", PathStart(L"7&2f3a"), Takes::Shorter},
        {"start ending with a separator", L"DevicePath", PathStart(L"7&2f3a9c&"), Takes::Longer},
        {"start ending inside a token", L"DevicePath", PathStart(L"7&2f3"), Takes::Refused},
        {"path of the wrong type", L"DevicePath", std::nullopt, Takes::Refused},
        {"empty path: not set", L"DevicePath", L"", Takes::Longer},
        {"path too long", L"DevicePath", exact + std::wstring(32768, L'x'), Takes::Refused},
        {"serial number", L"SerialNumber", L"SN-SHORTER", Takes::Shorter},
        {"serial number of the wrong type", L"SerialNumber", std::nullopt, Takes::Refused},
        {"empty serial number: not set", L"SerialNumber", L"", Takes::Longer},
        {"serial number too long", L"SerialNumber", std::wstring(127, L'S'), Takes::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledName lane(L"Lane");
        if (c.text)
            lane.Set(c.value, *c.text);
        else
            lane.Set(c.value, DWORD{1});
        PosApplication app;
        ASSERT_EQ(app.Open(L"Lane"), OPOS_SUCCESS);
        if (c.takes == Takes::Refused) {
            EXPECT_EQ(app.Claim(), OPOS_E_ILLEGAL);
            continue;
        }
        ASSERT_EQ(app.Claim(), OPOS_SUCCESS);
        ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
        KeepTaking(app);
        ScanReaches(c.takes == Takes::Longer ? *longer : *shorter, L"PICKED", app, nullptr);
        ASSERT_EQ(app.Release(), OPOS_SUCCESS);
    }
}

}  // namespace
}  // namespace end_to_end
