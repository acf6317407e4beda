// The scanner end to end against the virtual scanner in this process: open (handshake and
// device information), scans through the reader, misbehaving scanners, commands during scans.
// This program's devices use vendor ID 0xB3C0.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "device/tests/ReaderTestSupport.h"
#include "device/BlkConn.h"
#include "device/win/BarcodeScanner.h"
#include "device/tests/win/VirtualDevices.h"
#include "device/win/UsbHidConn.h"
#include "device/win/UsbHidInfo.h"
#include "platform/win/UniqueHandle.h"
#include "virtual_scanner/VirtualScanner.h"

using DeviceTesting::Hid;
using MorvanHardware::BarcodeScanner;
using MorvanHardware::Testing::BatchSink;
using virtual_scanner::VirtualScanner;
using virtual_scanner::VirtualScannerSetup;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kVendor = 0xB3C0;

std::unique_ptr<VirtualScanner> StartScanner(uint16_t product, uint16_t inputLength = 65, uint16_t outputLength = 65) {
    VirtualScannerSetup setup;
    setup.device.vendorId = kVendor;
    setup.device.productId = product;
    setup.device.caps.inputReportLength = inputLength;
    setup.device.caps.outputReportLength = outputLength;
    setup.information.model = "Model-" + std::to_string(product);
    std::string why;
    auto scanner = VirtualScanner::Start(setup, &why);
    EXPECT_TRUE(scanner) << why;
    return scanner;
}

TEST(Scanner, OpensReadsItsInformationAndDeliversScansWhileEnabled) {
    auto virtualScanner = StartScanner(0x0C01);
    BarcodeScanner scanner(Hid(), kVendor, 0x0C01);
    ASSERT_TRUE(scanner.Open());
    EXPECT_EQ(scanner.GetModelName(), "Model-" + std::to_string(0x0C01));
    EXPECT_EQ(scanner.GetSerialNumber(), "VS00000001");
    EXPECT_EQ(scanner.GetManufactureDate(), "2026-01-15");
    EXPECT_EQ(scanner.GetInstallationDate(), "2026-02-01");
    EXPECT_EQ(scanner.GetMechanicalRevision(), "A");
    EXPECT_EQ(scanner.GetFirmwareRevision(), "1.0.0");
    EXPECT_EQ(scanner.GetInterface(), "USB HID");
    EXPECT_TRUE(scanner.CheckAlive());
    EXPECT_EQ(virtualScanner->Execute("scan 001early"), "error: scanning is off");

    BatchSink sink;
    ASSERT_TRUE(scanner.Enable(&BatchSink::Callback, &sink));
    EXPECT_EQ(virtualScanner->Execute("scan 001first label"), "ok");
    EXPECT_EQ(virtualScanner->Execute("scan 003second"), "ok");
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001first label", "003second"}));

    ASSERT_TRUE(scanner.Disable());
    EXPECT_EQ(virtualScanner->Execute("scan 001late"), "error: scanning is off");
    ASSERT_TRUE(scanner.Enable(&BatchSink::Callback, &sink));
    // Close switches scanning off before it lets go of the device.
    scanner.Close();
    EXPECT_EQ(virtualScanner->Execute("scan 001closed"), "error: scanning is off");
    EXPECT_EQ(virtualScanner->Execute("count 6"), "ok 4");
}

// The reader waits for a scan without the lock that every connection of every process shares
// (nothing moves meanwhile), so an idle scanner holds up no other connection; its own commands
// still wait for whoever holds that lock, and scans still arrive after.
TEST(Scanner, IdleReaderLeavesTheSharedLockToOtherConnections) {
    auto virtualScanner = StartScanner(0x0C0C);
    BarcodeScanner scanner(Hid(), kVendor, 0x0C0C);
    ASSERT_TRUE(scanner.Open());
    BatchSink sink;
    ASSERT_TRUE(scanner.Enable(&BatchSink::Callback, &sink));

    platform::win::UniqueKernelHandle shared(
        ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, Transmission::BaseConn::kMutexName));
    ASSERT_TRUE(shared);
    ASSERT_EQ(::WaitForSingleObject(shared.get(), 20000), WAIT_OBJECT_0) << "the idle reader keeps the lock";
    auto alive = std::async(std::launch::async, [&] { return scanner.CheckAlive(); });
    EXPECT_EQ(alive.wait_for(200ms), std::future_status::timeout) << "a command went in beside another holder";
    ASSERT_TRUE(::ReleaseMutex(shared.get()));
    EXPECT_TRUE(alive.get());

    EXPECT_EQ(virtualScanner->Execute("scan 001after"), "ok");
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001after"}));
}

TEST(Scanner, WritesTheGoodScanCount) {
    auto virtualScanner = StartScanner(0x0C02);
    BarcodeScanner scanner(Hid(), kVendor, 0x0C02);
    ASSERT_TRUE(scanner.Open());
    EXPECT_TRUE(scanner.GetControl()->SetProperty(11, "4294967295"));
    EXPECT_EQ(virtualScanner->Execute("get 81"), "ok 4294967295");
}

// With output reports of 17 bytes (16 of payload) the 57-byte requests take several reports:
// every request must still arrive whole, or the handshake fails.
TEST(Scanner, RequestsLongerThanOneReportArriveWhole) {
    auto virtualScanner = StartScanner(0x0C03, 65, 17);
    BarcodeScanner scanner(Hid(), kVendor, 0x0C03);
    ASSERT_TRUE(scanner.Open());
    EXPECT_TRUE(scanner.GetControl()->SetProperty(11, "12345678901"));
    EXPECT_EQ(virtualScanner->Execute("get 81"), "ok 12345678901");
    BatchSink sink;
    ASSERT_TRUE(scanner.Enable(&BatchSink::Callback, &sink));
}

// Input and output reports of different lengths: a long label in 64-byte input reports comes
// through whole although the output reports are short.
TEST(Scanner, InputReportsLongerThanOutputReportsAreNotCut) {
    auto virtualScanner = StartScanner(0x0C04, 65, 9);
    BarcodeScanner scanner(Hid(), kVendor, 0x0C04);
    ASSERT_TRUE(scanner.Open());
    BatchSink sink;
    ASSERT_TRUE(scanner.Enable(&BatchSink::Callback, &sink));
    const std::string label = "001" + std::string(150, 'L');
    EXPECT_EQ(virtualScanner->Execute("scan " + label), "ok");
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{label});
}

// The driver is asked to buffer enough input reports to fill the reader's 8192-byte buffer,
// counted in input report payloads (what it buffers), at least 2 and at most 128: a device that
// declares long input reports cannot make the driver hold megabytes of them.
struct Buffering {
    uint16_t product;
    uint16_t inputLength;
    int32_t count;
};

class InputBuffering : public ::testing::TestWithParam<Buffering> {};

TEST_P(InputBuffering, FollowsTheInputReportLength) {
    auto virtualScanner = StartScanner(GetParam().product, GetParam().inputLength);
    BarcodeScanner scanner(Hid(), kVendor, GetParam().product);
    ASSERT_TRUE(scanner.Open());
    auto& block = static_cast<Transmission::BlkConn&>(*scanner.GetConnection());
    auto& hid = static_cast<Transmission::UsbHidConn&>(block.GetInner());
    EXPECT_EQ(hid.GetInputBufferCount(), GetParam().count);
    EXPECT_EQ(hid.GetDeviceInfo()->GetProductId(), GetParam().product);
}

INSTANTIATE_TEST_SUITE_P(Lengths, InputBuffering,
                         ::testing::Values(Buffering{0x0C09, 65, 128}, Buffering{0x0C0A, 257, 32},
                                           Buffering{0x0C0B, 4096, 2}));

struct Broken {
    const char* name;
    std::string setting;
};
std::ostream& operator<<(std::ostream& os, const Broken& c) { return os << c.name; }

class ScannerThatDoesNotAnswer : public ::testing::TestWithParam<Broken> {};

TEST_P(ScannerThatDoesNotAnswer, CannotBeOpened) {
    auto virtualScanner = StartScanner(0x0C05);
    EXPECT_EQ(virtualScanner->Execute(GetParam().setting), "ok");
    BarcodeScanner scanner(Hid(), kVendor, 0x0C05);
    EXPECT_FALSE(scanner.Open());
    EXPECT_EQ(scanner.GetConnection(), nullptr);
    // The failed attempt let go of the device: another host can open it at once.
    {
        auto info = std::make_unique<UsbDevice::UsbHidInfo>(Hid(), kVendor, 0x0C05);
        EXPECT_TRUE(info->Probe());
        Transmission::UsbHidConn raw(std::move(info));
        EXPECT_TRUE(raw.Open());
        raw.Close();
    }
    // Answers are not matched to requests: a late one still on its way would be taken for the
    // next handshake's. Unplugging drops whatever the scanner still had to send.
    EXPECT_EQ(virtualScanner->Execute("unplug"), "ok");
    EXPECT_EQ(virtualScanner->Execute("plug"), "ok");
    EXPECT_EQ(virtualScanner->Execute("mute off"), "ok");
    EXPECT_EQ(virtualScanner->Execute("err 0"), "ok");
    EXPECT_EQ(virtualScanner->Execute("delay 0"), "ok");
    EXPECT_TRUE(scanner.Open());
}

INSTANTIATE_TEST_SUITE_P(Settings, ScannerThatDoesNotAnswer,
                         ::testing::Values(Broken{"mute", "mute on"}, Broken{"error", "err 3"},
                                           Broken{"too_late", "delay 800"}),
                         [](const auto& info) { return std::string(info.param.name); });

class EnabledScanner : public ::testing::Test {
protected:
    void Enable(uint16_t product) {
        virtualScanner = StartScanner(product);
        ASSERT_TRUE(virtualScanner);
        scanner = std::make_unique<BarcodeScanner>(Hid(), kVendor, product);
        ASSERT_TRUE(scanner->Open());
        ASSERT_TRUE(scanner->Enable(&BatchSink::Callback, &sink));
    }
    void TearDown() override { scanner.reset(); }

    std::unique_ptr<VirtualScanner> virtualScanner;
    std::unique_ptr<BarcodeScanner> scanner;
    BatchSink sink;
};

TEST_F(EnabledScanner, MessageSplitOverReportsWithPausesIsDeliveredOnce) {
    Enable(0x0C06);
    EXPECT_EQ(virtualScanner->Execute("split 3 50"), "ok");
    EXPECT_EQ(virtualScanner->Execute("scan 001split"), "ok");
    // A label behind it shows that nothing more came of the split one.
    EXPECT_EQ(virtualScanner->Execute("scan 001after"), "ok");
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001split", "001after"}));
}

TEST_F(EnabledScanner, BrokenMessagesReachTheCallbackAsEmptyTexts) {
    Enable(0x0C07);
    EXPECT_EQ(virtualScanner->Execute("badlen 001abc"), "ok");
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(virtualScanner->Execute("partial 001half"), "ok");
    ASSERT_TRUE(sink.WaitForTexts(2));  // five empty reads later
    EXPECT_EQ(virtualScanner->Execute("scan 001whole"), "ok");
    ASSERT_TRUE(sink.WaitForTexts(3));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"", "", "001whole"}));
}

// A scan that overtakes a command's answer is delivered and the command still succeeds.
TEST_F(EnabledScanner, ScanArrivingDuringACommandIsDelivered) {
    Enable(0x0C08);
    EXPECT_EQ(virtualScanner->Execute("delay 200"), "ok");
    auto command = std::async(std::launch::async, [&] { return scanner->CheckAlive(); });
    // Once the version request is in (the handshake's and this one), its answer is 200 ms away.
    ASSERT_TRUE(DeviceTesting::WaitUntil([&] { return virtualScanner->Execute("count 0") == "ok 2"; }));
    EXPECT_EQ(virtualScanner->Execute("scan 001overtaking"), "ok");
    EXPECT_TRUE(command.get());
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"001overtaking"});
}

}  // namespace
