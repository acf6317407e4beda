// The HID connection and the block connection against devices published through the virtual
// table: exclusive open, report framing byte for byte, read time-outs, reports joined.
// This program's devices use vendor ID 0xB3B0.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/BlkConn.h"
#include "device/tests/win/ChildProcess.h"
#include "device/tests/win/VirtualDevices.h"
#include "device/win/BarcodeScanner.h"
#include "device/win/UsbHidConn.h"

using DeviceTesting::DeviceSpec;
using DeviceTesting::Hid;
using DeviceTesting::OutputReports;
using DeviceTesting::Publish;
using DeviceTesting::SendText;
using Transmission::BlkConn;
using Transmission::UsbHidConn;
using UsbDevice::UsbHidInfo;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kVendor = 0xB3B0;

std::unique_ptr<UsbHidConn> Connection(uint16_t product) {
    auto info = std::make_unique<UsbHidInfo>(Hid(), kVendor, product);
    EXPECT_TRUE(info->Probe());
    return std::make_unique<UsbHidConn>(std::move(info));
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

std::string ReadText(Transmission::ConnIf& connection, uint64_t capacity, uint32_t timeoutMs) {
    std::string text(static_cast<size_t>(capacity), '\0');
    text.resize(static_cast<size_t>(connection.Read(reinterpret_cast<uint8_t*>(text.data()), capacity, timeoutMs)));
    return text;
}

// An open connection to a fresh device, with the device's output reports collected.
class OpenDevice : public ::testing::Test {
protected:
    void Open(uint16_t product, platform::hid::VirtualDeviceCaps caps = {}) {
        port = Publish({kVendor, product, L"2&00&0&0000", caps}, reports.Handler());
        ASSERT_TRUE(port);
        auto hid = Connection(product);
        raw = hid.get();
        connection = std::make_unique<BlkConn>(std::move(hid), caps.outputReportLength - 1u,
                                               caps.inputReportLength - 1u);
        ASSERT_TRUE(connection->Open());
        ASSERT_TRUE(port->WaitForHost(true, std::chrono::seconds(20)));
    }

    OutputReports reports;
    std::unique_ptr<platform::hid::VirtualHidPort> port;
    std::unique_ptr<BlkConn> connection;
    UsbHidConn* raw = nullptr;
};

TEST_F(OpenDevice, WriteFramesOneReportByteForByte) {
    platform::hid::VirtualDeviceCaps caps;
    caps.reportId = 5;
    Open(0x0B01, caps);
    const std::string message = "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>";
    ASSERT_EQ(message.size(), 57u);
    // The message bytes carried, not the report ID byte.
    EXPECT_EQ(raw->Write(Bytes(message), message.size(), 1000), 57u);
    ASSERT_TRUE(reports.WaitFor(1));
    std::vector<uint8_t> expected{5};
    expected.insert(expected.end(), message.begin(), message.end());
    expected.resize(65, 0);
    EXPECT_EQ(reports.All().front(), expected);
}

// A request longer than one report's payload goes out whole, over consecutive reports.
TEST_F(OpenDevice, BlockWriteCarriesALongRequestWhole) {
    platform::hid::VirtualDeviceCaps caps;
    caps.outputReportLength = 17;
    Open(0x0B02, caps);
    const std::string message = "<MX><MType>4</MType><PropSet>8112345678901</PropSet></MX>";
    EXPECT_EQ(connection->Write(Bytes(message), message.size(), 1000), message.size());
    const size_t count = (message.size() + 15) / 16;
    ASSERT_TRUE(reports.WaitFor(count));
    std::string carried;
    for (const auto& report : reports.All()) {
        ASSERT_EQ(report.size(), 17u);
        EXPECT_EQ(report[0], caps.reportId);
        carried.append(report.begin() + 1, report.end());
    }
    EXPECT_EQ(carried.substr(0, message.size()), message);
    EXPECT_EQ(carried.substr(message.size()), std::string(count * 16 - message.size(), '\0'));
}

TEST_F(OpenDevice, WriteOfNothingSendsNothing) {
    Open(0x0B03);
    EXPECT_EQ(connection->Write(Bytes("x"), 0, 1000), 0u);
    EXPECT_EQ(raw->Write(Bytes("x"), 0, 1000), 0u);
    EXPECT_FALSE(reports.WaitFor(1, 200ms));
}

TEST_F(OpenDevice, ReadTakesThePayloadWithoutTrailingZerosAndKeepsWhatDoesNotFit) {
    Open(0x0B04);
    ASSERT_TRUE(SendText(*port, "abc"));
    EXPECT_EQ(ReadText(*raw, 64, 1000), "abc");
    ASSERT_TRUE(SendText(*port, "xyz"));
    EXPECT_EQ(ReadText(*raw, 2, 1000), "xy");  // never more than the capacity
    EXPECT_EQ(ReadText(*raw, 2, 1000), "z");   // and the rest is not lost
}

// A read with nothing arriving ends after its time-out with the read cancelled; the device
// keeps working and the next report is not lost to the cancelled read.
TEST_F(OpenDevice, ReadTimesOutAndIsCancelled) {
    Open(0x0B05);
    const auto start = Clock::now();
    EXPECT_EQ(ReadText(*raw, 64, 250), "");
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 240ms);
    EXPECT_LT(elapsed, 15s);  // only catches a read that is never cancelled
    ASSERT_TRUE(SendText(*port, "after"));
    EXPECT_EQ(ReadText(*raw, 64, 1000), "after");
}

// Reports that arrive back to back are joined by one block read; one sent only after that read
// has returned is left for the next read.
TEST_F(OpenDevice, BlockReadJoinsReportsThatArriveBackToBack) {
    Open(0x0B06);
    ASSERT_TRUE(SendText(*port, "<MX><MType>2</MType>"));
    ASSERT_TRUE(SendText(*port, "<DLen>3</DLen>"));
    ASSERT_TRUE(SendText(*port, "<DMain>abc</DMain></MX>"));
    EXPECT_EQ(ReadText(*connection, 8192, 250), "<MX><MType>2</MType><DLen>3</DLen><DMain>abc</DMain></MX>");
    std::thread late([&] { SendText(*port, "late"); });
    EXPECT_EQ(ReadText(*connection, 8192, 20000), "late");
    late.join();
}

TEST_F(OpenDevice, OnlyOneConnectionHasTheDeviceOpen) {
    Open(0x0B07);
    auto info = std::make_unique<UsbHidInfo>(Hid(), kVendor, 0x0B07);
    EXPECT_FALSE(info->Probe());  // the probe cannot open it either
    UsbHidConn second(std::make_unique<UsbHidInfo>(Hid(), kVendor, 0x0B07));
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(connection->Close());
    EXPECT_TRUE(connection->Close());  // twice is harmless
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_TRUE(connection->Open());   // and it opens again
}

TEST_F(OpenDevice, UnpluggedDeviceFailsTransfersWithoutHanging) {
    Open(0x0B08);
    port->Unplug();
    const auto start = Clock::now();
    EXPECT_EQ(ReadText(*connection, 64, 250), "");
    EXPECT_EQ(connection->Write(Bytes("x"), 1, 250), 0u);
    EXPECT_LT(Clock::now() - start, 15s);  // only catches a hang
}

// Without the lock that every scanner connection shares, a connection would do its I/O beside
// every other user unseen: it does not open. An event of the lock's name keeps the mutex from
// being made; only programs holding the virtual_hid lock make connections meanwhile.
TEST(UsbHidConn, WithoutTheSharedLockItDoesNotOpen) {
    auto port = Publish({kVendor, 0x0B0E, L"2&0e&0&0000"});
    ASSERT_TRUE(port);
    {
        platform::win::UniqueKernelHandle squatter(
            ::CreateEventW(nullptr, TRUE, FALSE, Transmission::BaseConn::kMutexName));
        ASSERT_TRUE(squatter) << "a connection of this prefix is alive: error " << ::GetLastError();
        auto connection = Connection(0x0B0E);
        EXPECT_FALSE(connection->HasLock());
        EXPECT_FALSE(connection->Open());
        EXPECT_FALSE(connection->IsOpen());
        EXPECT_FALSE(connection->Lock());
        MorvanHardware::BarcodeScanner scanner(Hid(), kVendor, 0x0B0E);
        EXPECT_FALSE(scanner.Open());
    }
    auto connection = Connection(0x0B0E);
    EXPECT_TRUE(connection->HasLock());
    EXPECT_TRUE(connection->Open());
    connection->Close();
}

TEST(UsbHidConn, InputBufferCountIsCappedAt128) {
    UsbHidConn connection(nullptr);
    EXPECT_EQ(connection.GetInputBufferCount(), 32);
    connection.SetInputBufferCount(300);
    EXPECT_EQ(connection.GetInputBufferCount(), 128);
    connection.SetInputBufferCount(64);
    EXPECT_EQ(connection.GetInputBufferCount(), 64);
}

TEST(UsbHidConn, WithoutADeviceNothingOpens) {
    UsbHidConn connection(nullptr);
    EXPECT_FALSE(connection.Open());
    EXPECT_TRUE(connection.Close());
    EXPECT_EQ(connection.Read(nullptr, 0, 10), 0u);
}

}  // namespace

namespace {

constexpr uint16_t kHeldProduct = 0x0B09;
constexpr const wchar_t* kHeldEvent = L"Local\\MorvantixDeviceTest-held";
constexpr const wchar_t* kReleaseEvent = L"Local\\MorvantixDeviceTest-release";

TEST(HeldDeviceChild, Hold) {
    if (DeviceTesting::ChildValue() != L"hold") GTEST_SKIP() << "runs only as the child of HeldDevice";
    platform::win::UniqueKernelHandle held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kHeldEvent));
    platform::win::UniqueKernelHandle release(::OpenEventW(SYNCHRONIZE, FALSE, kReleaseEvent));
    ASSERT_TRUE(held && release);
    auto connection = Connection(kHeldProduct);
    ASSERT_TRUE(connection->Open());
    ::SetEvent(held.get());
    ::WaitForSingleObject(release.get(), 30000);
    connection->Close();
}

TEST(HeldDevice, OpenFailsWhileAnotherProcessHoldsTheDevice) {
    auto port = Publish({kVendor, kHeldProduct, L"2&09&0&0000"});
    platform::win::UniqueKernelHandle held(::CreateEventW(nullptr, TRUE, FALSE, kHeldEvent));
    platform::win::UniqueKernelHandle release(::CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent));
    auto info = std::make_unique<UsbHidInfo>(Hid(), kVendor, kHeldProduct);
    ASSERT_TRUE(info->Probe());
    UsbHidConn connection(std::move(info));

    DWORD childResult = static_cast<DWORD>(-1);
    std::thread child([&] { childResult = DeviceTesting::RunChildTest(L"HeldDeviceChild.Hold", L"hold"); });
    const bool childHolds = ::WaitForSingleObject(held.get(), 30000) == WAIT_OBJECT_0;
    EXPECT_TRUE(childHolds);
    if (childHolds) {
        EXPECT_FALSE(connection.Open());
    }
    ::SetEvent(release.get());
    child.join();
    EXPECT_EQ(childResult, 0u);
    EXPECT_TRUE(connection.Open());
    connection.Close();
}

}  // namespace

namespace {

// A report of fewer than 2 bytes carries no message byte (and the input buffer count would
// divide by zero): such a device is not used, and opening fails at once.
struct ShortReports {
    const char* name;
    uint16_t product;
    uint16_t inputLength;
    uint16_t outputLength;
};
std::ostream& operator<<(std::ostream& os, const ShortReports& c) { return os << c.name; }

class ReportsTooShort : public ::testing::TestWithParam<ShortReports> {};

TEST_P(ReportsTooShort, DeviceIsNotUsed) {
    platform::hid::VirtualDeviceCaps caps;
    caps.inputReportLength = GetParam().inputLength;
    caps.outputReportLength = GetParam().outputLength;
    auto port = Publish({kVendor, GetParam().product, L"2&0a&0&0000", caps});
    MorvanHardware::BarcodeScanner scanner(Hid(), kVendor, GetParam().product);
    EXPECT_FALSE(scanner.Open());

    // The connection itself refuses: the scanner never gets to its settle pause or handshake.
    UsbHidConn direct(std::make_unique<UsbHidInfo>(Hid(), kVendor, GetParam().product));
    EXPECT_FALSE(direct.Open());
    EXPECT_FALSE(port->HasHost());
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReportsTooShort,
                         ::testing::Values(ShortReports{"output_1", 0x0B0A, 65, 1},
                                           ShortReports{"output_0", 0x0B0B, 65, 0},
                                           ShortReports{"input_1", 0x0B0C, 1, 65}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
