#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/BlkConn.h"
#include "device/MorvanDevice.h"
#include "device/tests/ReaderTestSupport.h"
#include "protocol/testing/ForwardingConnection.h"
#include "protocol/testing/FakeConnection.h"

using Communication::OPOS::CreateMXControl;
using Communication::OPOS::OPOSControl;
using MorvanHardware::MorvanDevice;
using MorvanHardware::Testing::BatchSink;
using Transmission::Testing::DataMessage;
using Transmission::Testing::FakeConnection;
using Transmission::Testing::ScannerPeer;
using namespace std::chrono_literals;

namespace {

const std::string kEnableRequest = "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>";
const std::string kDisableRequest = "<MX><MType>6</MType><Exec>0</Exec><Param1>0</Param1></MX>";

// Set on a thread that should, each time it lets go of the connection lock entirely, wait
// until the reader has had a turn with it: the reader then runs first.
thread_local bool yieldToReader = false;

// Writes made while the reader was told to stop (no command waits at a write: the command
// withdrew its announcement once it held the lock).
std::atomic<bool> readerWake{false};
std::atomic<int> writesWhileReaderStopped{0};

// Forwards to a connection the test keeps, so that its log outlives the device's Close.
class KeptConnection : public Transmission::Testing::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    bool Unlock() override {
        const uint64_t before = kept_->Releases();
        const bool unlocked = kept_->Unlock();
        if (yieldToReader && !kept_->HeldByThisThread()) kept_->WaitForTurnOfAnotherThread(before + 1);
        return unlocked;
    }
    void ReaderWakeChanged(bool wake) override {
        readerWake = wake;
        ForwardingConnection::ReaderWakeChanged(wake);
    }
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override {
        if (readerWake) ++writesWhileReaderStopped;
        return ForwardingConnection::Write(data, length, timeoutMs);
    }
};

// A device over the in-memory connection, answered by a scripted scanner.
class FakeScanner : public MorvanDevice {
public:
    explicit FakeScanner(ScannerPeer& peer) : peer_(peer) {}
    ~FakeScanner() override { Close(); }

    bool findable = true;
    bool openable = true;

    // The connection of the latest Open.
    FakeConnection& Connection() { return *latest_; }

protected:
    std::unique_ptr<Transmission::ConnIf> CreateConnection() override {
        if (!findable) return nullptr;
        latest_ = std::make_shared<FakeConnection>();
        latest_->SetResponder(ScannerPeer::For(&peer_));
        latest_->FailOpen(!openable);
        // Blocks as the scanner's connection has them: a read joins reports that come back to back.
        return std::make_unique<Transmission::BlkConn>(std::make_unique<KeptConnection>(latest_), 64, 64);
    }
    std::unique_ptr<OPOSControl> CreateControl(Transmission::ConnIf& connection) override {
        return CreateMXControl(connection);
    }

private:
    ScannerPeer& peer_;
    std::shared_ptr<FakeConnection> latest_;
};

class DeviceTest : public ::testing::Test {
protected:
    std::vector<std::string> RequestsAfterOpen() {
        auto all = device.Connection().Requests();
        return {all.begin() + 8, all.end()};
    }

    ScannerPeer peer;
    FakeScanner device{peer};
    BatchSink sink;
};

TEST_F(DeviceTest, OpenShakesHandsAndReadsTheDeviceInformationInOrder) {
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(device.Open());  // already open
    std::vector<std::string> expected{"<MX><MType>0</MType></MX>"};
    for (const char* id : {"01", "02", "05", "06", "04", "03", "07"}) {
        expected.push_back(std::string("<MX><MType>3</MType><PropId>") + id + "</PropId></MX>");
    }
    EXPECT_EQ(device.Connection().Requests(), expected);
    EXPECT_EQ(device.GetModelName(), "value-01");
    EXPECT_EQ(device.GetSerialNumber(), "value-02");
    EXPECT_EQ(device.GetManufactureDate(), "value-03");
    EXPECT_EQ(device.GetInstallationDate(), "value-04");
    EXPECT_EQ(device.GetMechanicalRevision(), "value-05");
    EXPECT_EQ(device.GetFirmwareRevision(), "value-06");
    EXPECT_EQ(device.GetInterface(), "value-07");
    EXPECT_TRUE(device.CheckAlive());

    EXPECT_TRUE(device.Close());
    EXPECT_EQ(device.GetConnection(), nullptr);
    EXPECT_EQ(device.GetControl(), nullptr);
    EXPECT_EQ(device.GetModelName(), "");
    EXPECT_FALSE(device.CheckAlive());
    EXPECT_TRUE(device.Close());
}

TEST_F(DeviceTest, OpenFailsCleanlyAtEveryStep) {
    device.findable = false;
    EXPECT_FALSE(device.Open());
    device.findable = true;
    device.openable = false;
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(device.GetConnection(), nullptr);
    device.openable = true;
    peer.mute = true;  // no handshake
    EXPECT_FALSE(device.Open());
    peer.mute = false;
    peer.err = 1;  // handshake and properties refused
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(device.GetConnection(), nullptr);
    EXPECT_EQ(device.GetControl(), nullptr);
    EXPECT_FALSE(device.Enable(&BatchSink::Callback, &sink));
    peer.err = 0;
    EXPECT_TRUE(device.Open());
}

TEST_F(DeviceTest, EnableDeliversScansAndDisableStopsThem) {
    ASSERT_TRUE(device.Open());
    device.Connection().Deliver(DataMessage("001before"));
    ASSERT_TRUE(device.Connection().WaitUntilConsumed());  // read while no callback was there
    ASSERT_TRUE(device.Enable(&BatchSink::Callback, &sink));
    EXPECT_TRUE(device.Enable(&BatchSink::Callback, &sink));  // already enabled: nothing sent
    device.Connection().Deliver(DataMessage("001during"));
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_TRUE(device.Disable());
    EXPECT_TRUE(device.Disable());  // sends nothing more
    device.Connection().Deliver(DataMessage("001after"));
    ASSERT_TRUE(device.Connection().WaitUntilConsumed());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"001during"});
    EXPECT_EQ(RequestsAfterOpen(), (std::vector<std::string>{kEnableRequest, kDisableRequest}));
    EXPECT_EQ(device.Connection().UnlockedTransfers(), 0);
}

// A scan that comes in the same read as the scanning-on answer was made once scanning was on:
// it reaches the callback. The exchange sets it aside for the reader, which may take the lock
// the moment the exchange lets go of it (here: the enabling thread lets the reader go first
// each time it lets go) - the callback must be in place by then.
TEST_F(DeviceTest, ScanRightBehindTheScanningOnAnswerIsDelivered) {
    ASSERT_TRUE(device.Open());
    peer.behind = DataMessage("001first");
    yieldToReader = true;
    const bool enabled = device.Enable(&BatchSink::Callback, &sink);
    yieldToReader = false;
    ASSERT_TRUE(enabled);
    EXPECT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"001first"});
}

TEST_F(DeviceTest, RefusedEnableLeavesTheDeviceDisabled) {
    ASSERT_TRUE(device.Open());
    peer.err = 5;
    EXPECT_FALSE(device.Enable(&BatchSink::Callback, &sink));
    device.Connection().Deliver(DataMessage("001x"));
    ASSERT_TRUE(device.Connection().WaitUntilConsumed());
    device.Close();
    EXPECT_TRUE(sink.Texts().empty());
    EXPECT_EQ(RequestsAfterOpen(), std::vector<std::string>{kEnableRequest});  // no scanning-off
}

// Close on an enabled device stops the reader before it switches scanning off, so that a
// scanner that never stops streaming cannot keep the command (and the release) waiting.
TEST_F(DeviceTest, CloseStopsTheReaderBeforeScanningGoesOff) {
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(device.Enable(&BatchSink::Callback, &sink));
    writesWhileReaderStopped = 0;
    device.Close();
    EXPECT_EQ(RequestsAfterOpen(), (std::vector<std::string>{kEnableRequest, kDisableRequest}));
    EXPECT_EQ(writesWhileReaderStopped, 1) << "scanning was switched off while the reader still ran";
    EXPECT_FALSE(device.Connection().IsOpen());
}

// AutoDisable: the batch handler disables the device from the reader thread.
TEST_F(DeviceTest, DisableFromInsideTheCallbackDoesNotBlock) {
    struct Context {
        MorvanDevice* device;
        BatchSink* sink;
    } context{&device, &sink};
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(device.Enable(
        [](const std::vector<std::string>& texts, void* raw) {
            auto* c = static_cast<Context*>(raw);
            c->device->Disable();
            c->sink->Add(texts);
        },
        &context));
    device.Connection().Deliver(DataMessage("001one") + DataMessage("001two"));
    ASSERT_TRUE(sink.WaitForTexts(2));
    device.Connection().Deliver(DataMessage("001three"));
    ASSERT_TRUE(device.Connection().WaitUntilConsumed());
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001one", "001two"}));
    EXPECT_EQ(RequestsAfterOpen(), (std::vector<std::string>{kEnableRequest, kDisableRequest}));
}

TEST_F(DeviceTest, ReopensOnAFreshConnection) {
    ASSERT_TRUE(device.Open());
    device.Close();
    ASSERT_TRUE(device.Open());
    EXPECT_EQ(device.Connection().Requests().size(), 8u);  // a new connection, a new handshake
    ASSERT_TRUE(device.Enable(&BatchSink::Callback, &sink));
    device.Connection().Deliver(DataMessage("001again"));
    EXPECT_TRUE(sink.WaitForTexts(1));
}

// The reader lets commands in between two scans, so a release does not wait for a backlog to
// drain; and once Close has returned, nothing more is delivered.
TEST_F(DeviceTest, CloseWhileTheScannerStreamsIsPromptAndNothingFollowsIt) {
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(device.Enable(&BatchSink::Callback, &sink));
    std::vector<FakeConnection::Reply> stream;
    std::vector<std::string> sent;
    for (int i = 0; i < 5000; ++i) {
        sent.push_back("001label-" + std::to_string(i));
        stream.push_back({DataMessage(sent.back()), 2ms});
    }
    device.Connection().Deliver(stream);
    ASSERT_TRUE(sink.WaitForTexts(10));
    ASSERT_TRUE(device.Close());
    const std::vector<std::string> atClose = sink.Texts();
    EXPECT_TRUE(device.Connection().HasUndelivered()) << "the release waited for the whole stream";
    // Whatever the scanner still sends reaches no one.
    device.Connection().Deliver(DataMessage("001after"));
    EXPECT_EQ(sink.Texts(), atClose);
    ASSERT_LE(atClose.size(), sent.size());
    EXPECT_EQ(atClose, std::vector<std::string>(sent.begin(), sent.begin() + atClose.size()));
}

}  // namespace
