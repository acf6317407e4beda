// The virtual scanner published in this process, met by a host through the virtual HID table.
// This program's devices use vendor ID 0xA3A1, which no other test program uses.
#include "virtual_scanner/VirtualScanner.h"

#include "platform/hid/HidApi.h"
#include "platform/hid/testing/HidHost.h"
#include "protocol/MXMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace virtual_scanner {
namespace {

using namespace platform::hid::testing;
using platform::hid::VirtualHidApi;
using platform::win::UniqueFileHandle;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kVendor = 0xA3A1;
// Param1 switches scanning: 1 here for on, 0 in kDisable for off.
const std::string kEnable = "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>";
const std::string kDisable = "<MX><MType>6</MType><Exec>0</Exec><Param1>0</Param1></MX>";
const std::string kVersion = "<MX><MType>0</MType></MX>";

// A host with the device open: writes requests as output reports and collects messages from
// input reports, remembering each report whole.
class Host {
public:
    // The lengths include the report ID byte and must agree with the device's, or reports are
    // framed wrongly. A failed open does not throw; it shows in Open().
    Host(const std::wstring& path, size_t inputLength = 65, size_t outputLength = 65, uint8_t reportId = 2)
        : device_(OpenHidDevice(VirtualHidApi(), path)),
          inputLength_(inputLength),
          outputLength_(outputLength),
          reportId_(reportId) {}

    bool Open() const { return device_.valid(); }
    void Close() { device_.reset(); }

    bool Send(const std::string& request) {
        // One byte of the report goes to the ID. With length 65 a request of 100 bytes goes out as
        // 64 and 36. The length must be at least 2, since capacity is also the loop's step.
        const size_t capacity = outputLength_ - 1;
        for (size_t offset = 0; offset < request.size(); offset += capacity) {
            if (!WriteReport(device_.get(), Frame(reportId_, request.substr(offset, capacity), outputLength_))) {
                return false;
            }
        }
        return true;
    }

    // The next whole message (bytes in front of its envelope included), or empty after timeoutMs.
    std::string Message(int timeoutMs = 2000) {
        // One deadline covers the whole message, however many reports it takes.
        const auto giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Communication::OPOS::MXMessage message;
            // Parsing comes before reading, so a message already in pending_ is returned without
            // touching the device, and one completed by the last read is returned even if the
            // deadline has passed meanwhile.
            const size_t consumed = message.Parse(pending_);
            if (consumed > 0) {
                std::string whole = pending_.substr(0, consumed);
                // Bytes after the message stay for the next call.
                pending_.erase(0, consumed);
                return whole;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
            // The rest is cut to whole milliseconds, so less than one counts as time-out. What has
            // arrived of an unfinished message stays in pending_.
            if (left <= 0) return {};
            if (!ReadOne(static_cast<DWORD>(left))) return {};
        }
    }

    // Reads one report into pending_; false on time-out or failure.
    bool ReadOne(DWORD timeoutMs) {
        auto report = ReadReport(device_.get(), inputLength_, timeoutMs);
        if (!report) return false;
        // The time is when the host took the report, which can be later than when the scanner sent
        // it.
        reports_.push_back({Clock::now(), *report});
        pending_ += Payload(*report);
        return true;
    }

    // Empty stands for a failed write as well as for no answer. Message hands out the oldest
    // message first, so one left unread from before would be taken for the answer.
    std::string Exchange(const std::string& request) { return Send(request) ? Message() : std::string(); }

    struct Arrival {
        Clock::time_point when;
        std::vector<uint8_t> report;
    };
    // Grows with each report read; tests that count reports clear it first.
    std::vector<Arrival> reports_;
    // Payload bytes received but not yet returned by Message. Tests look here for fragments that
    // do not form a message.
    std::string pending_;

private:
    UniqueFileHandle device_;
    size_t inputLength_;
    size_t outputLength_;
    uint8_t reportId_;
};

class VirtualScannerTest : public ::testing::Test {
protected:
    void Start(uint16_t productId, VirtualScannerSetup setup = {}) {
        // The IDs given here replace those in the setup, so a test fills in only what it wants
        // different.
        setup.device.vendorId = kVendor;
        setup.device.productId = productId;
        std::string why;
        scanner_ = VirtualScanner::Start(setup, &why);
        ASSERT_TRUE(scanner_) << why;
        // The host takes its lengths and report ID from the same setup as the scanner, so both
        // sides frame reports alike.
        host_ = std::make_unique<Host>(scanner_->InterfacePath(), setup.device.caps.inputReportLength,
                                       setup.device.caps.outputReportLength, setup.device.caps.reportId);
        ASSERT_TRUE(host_->Open());
    }
    // Reading the answer also removes it from the host's queue, so the next Message gives what the
    // test causes afterwards.
    void EnableScanning() { ASSERT_EQ(host_->Exchange(kEnable), "<MX><MType>6</MType><Err>0</Err></MX>"); }

    std::unique_ptr<VirtualScanner> scanner_;
    // Declared after scanner_ and so destroyed before it: the host's handle is closed while the
    // scanner still exists.
    std::unique_ptr<Host> host_;
};

TEST_F(VirtualScannerTest, AnswersTheHandshakeAndKeepsWrites) {
    VirtualScannerSetup setup;
    setup.information.model = "Model-X";
    setup.information.firmwareRevision = "4.5";
    setup.information.version = "FW 4.5";
    Start(0x0001, setup);

    EXPECT_EQ(host_->Exchange(kVersion), "<MX><MType>0</MType><Err>0</Err><MVer>FW 4.5</MVer></MX>");
    EXPECT_EQ(host_->Exchange("<MX><MType>3</MType><PropId>01</PropId></MX>"),
              "<MX><MType>3</MType><Err>0</Err><PropSet>01Model-X</PropSet></MX>");
    // The answer joins the property ID and its value without a separator: 06 and 4.5 give 064.5.
    EXPECT_EQ(host_->Exchange("<MX><MType>3</MType><PropId>06</PropId></MX>"),
              "<MX><MType>3</MType><Err>0</Err><PropSet>064.5</PropSet></MX>");
    EXPECT_EQ(host_->Exchange("<MX><MType>4</MType><PropSet>81123</PropSet></MX>"),
              "<MX><MType>4</MType><Err>0</Err></MX>");
    EXPECT_EQ(scanner_->Execute("get 81"), "ok 123");
    // count goes by message type: two reads of MType 3, one MType 0 and no MType 2 have come in.
    EXPECT_EQ(scanner_->Execute("count 3"), "ok 2");
    EXPECT_EQ(scanner_->Execute("count 0"), "ok 1");
    EXPECT_EQ(scanner_->Execute("count 2"), "ok 0");
    EXPECT_EQ(scanner_->Execute("get 55"), "error: the scanner has no property 55");
}

TEST_F(VirtualScannerTest, ScansOnlyWhileScanningIsOn) {
    Start(0x0002);
    EXPECT_EQ(scanner_->Execute("scan 001abc"), "error: scanning is off");
    // Waits briefly to show that the refused scan sent nothing.
    EXPECT_EQ(host_->Message(150), "");

    EnableScanning();
    EXPECT_EQ(scanner_->Execute("scan 001abc"), "ok");
    EXPECT_EQ(host_->Message(), "<MX><MType>2</MType><DLen>6</DLen><DMain>001abc</DMain></MX>");
    // One report: ID, the message, zeros to the report length.
    ASSERT_FALSE(host_->reports_.empty());
    // The message has 60 bytes, so with the ID in front four zeros fill the report to 65.
    EXPECT_EQ(host_->reports_.back().report,
              Frame(2, "<MX><MType>2</MType><DLen>6</DLen><DMain>001abc</DMain></MX>", 65));

    EXPECT_EQ(host_->Exchange(kDisable), "<MX><MType>6</MType><Err>0</Err></MX>");
    EXPECT_EQ(scanner_->Execute("scan 001abc"), "error: scanning is off");
    EXPECT_EQ(scanner_->Execute("raw 3C4D583E"), "ok");  // raw goes regardless
    // ReadOne instead of Message, because the four bytes 3C4D583E, "<MX>", open an envelope that
    // is not closed.
    EXPECT_TRUE(host_->ReadOne(1000));
    EXPECT_EQ(host_->pending_, "<MX>");
}

TEST_F(VirtualScannerTest, LongScansAndSplitsSpreadOverReports) {
    VirtualScannerSetup setup;
    setup.device.caps.inputReportLength = 17;  // 16 payload bytes a report
    setup.device.caps.reportId = 9;
    Start(0x0003, setup);
    EnableScanning();

    const std::string label = "0014901234567894-a-long-label-over-many-reports";
    const std::string expected = "<MX><MType>2</MType><DLen>" + std::to_string(label.size()) +
                                 "</DLen><DMain>" + label + "</DMain></MX>";
    // Drops the reports of the answer to EnableScanning, which would spoil the count below.
    host_->reports_.clear();
    EXPECT_EQ(scanner_->Execute("scan " + label), "ok");
    EXPECT_EQ(host_->Message(), expected);
    // Division rounded up: the label has 47 characters and the message 102 bytes, so (102 + 15) /
    // 16 gives 7 reports, the last with 6 bytes of data.
    EXPECT_EQ(host_->reports_.size(), (expected.size() + 15) / 16);
    for (const auto& arrival : host_->reports_) {
        EXPECT_EQ(arrival.report.size(), 17u);
        EXPECT_EQ(arrival.report[0], 9);
    }

    // split 3 60: an answer over three reports, 60 ms apart.
    EXPECT_EQ(scanner_->Execute("split 3 60"), "ok");
    host_->reports_.clear();
    // Taken before the request is sent, so the measured time can only be longer than the scanner's
    // own waits.
    const auto asked = Clock::now();
    ASSERT_TRUE(host_->Send(kVersion));
    const std::string answer = host_->Message();
    EXPECT_EQ(answer.rfind("<MX><MType>0</MType><Err>0</Err><MVer>", 0), 0u) << answer;
    // At least three, not exactly: the 59 bytes of the default version's answer do not fit in
    // three 16-byte payloads. Being fatal, the check also guards back() and the subtraction below.
    ASSERT_GE(host_->reports_.size(), 3u);
    // The scanner waits 60 ms between reports; how the host's reads fall does not matter.
    EXPECT_GE(host_->reports_.back().when - asked, std::chrono::milliseconds(60) * (host_->reports_.size() - 1));

    EXPECT_EQ(scanner_->Execute("split 1 0"), "ok");
    host_->reports_.clear();
    EXPECT_EQ(scanner_->Execute("scan 001x"), "ok");
    EXPECT_EQ(host_->Message(), "<MX><MType>2</MType><DLen>4</DLen><DMain>001x</DMain></MX>");
    EXPECT_EQ(host_->reports_.size(), 4u);  // 58 bytes need four 16-byte payloads, no more
}

TEST_F(VirtualScannerTest, BrokenMessagesOnCommand) {
    Start(0x0004);
    EnableScanning();
    EXPECT_EQ(scanner_->Execute("badlen 001abc"), "ok");
    // DLen says 7 for six characters. The message still comes through Message whole, so the host's
    // parser finds its end by the envelope and not by DLen.
    EXPECT_EQ(host_->Message(), "<MX><MType>2</MType><DLen>7</DLen><DMain>001abc</DMain></MX>");

    const std::string whole = "<MX><MType>2</MType><DLen>6</DLen><DMain>001abc</DMain></MX>";
    EXPECT_EQ(scanner_->Execute("partial 001abc"), "ok");
    EXPECT_TRUE(host_->ReadOne(1000));
    EXPECT_FALSE(host_->ReadOne(200));  // never the rest
    // Half of 60 bytes: the fragment stops after the first 30, inside the closing DLen tag.
    EXPECT_EQ(host_->pending_, whole.substr(0, whole.size() / 2));
}

TEST_F(VirtualScannerTest, SilenceErrorsAndDelaysOnCommand) {
    Start(0x0005);
    EXPECT_EQ(scanner_->Execute("mute on"), "ok");
    // The request is written, but Message runs into its 2000 ms time-out.
    EXPECT_EQ(host_->Exchange(kVersion), "");
    EXPECT_EQ(scanner_->Execute("count 0"), "ok 1");  // heard, not answered
    EXPECT_EQ(scanner_->Execute("mute off"), "ok");

    EXPECT_EQ(scanner_->Execute("err 5"), "ok");
    // The error is set for requests in general, so even a correct enable request comes back with
    // Err 5.
    EXPECT_EQ(host_->Exchange(kEnable), "<MX><MType>6</MType><Err>5</Err></MX>");
    EXPECT_EQ(scanner_->Execute("scan 001x"), "error: scanning is off");  // the failed request did nothing
    EXPECT_EQ(scanner_->Execute("err 0"), "ok");
    EnableScanning();

    // A delayed answer is overtaken by a scan made meanwhile: the host meets the data first.
    EXPECT_EQ(scanner_->Execute("delay 300"), "ok");
    const auto asked = Clock::now();
    ASSERT_TRUE(host_->Send(kVersion));
    // The command is answered while the version request is still being held back.
    EXPECT_EQ(scanner_->Execute("scan 001late"), "ok");
    EXPECT_EQ(host_->Message(), "<MX><MType>2</MType><DLen>7</DLen><DMain>001late</DMain></MX>");
    EXPECT_EQ(host_->Message(), "<MX><MType>0</MType><Err>0</Err><MVer>MVS 1.0.0</MVer></MX>");
    // The bound is 20 ms under the delay, which leaves room for timer inaccuracy.
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(280));
}

TEST_F(VirtualScannerTest, UnplugAndPlug) {
    Start(0x0006);
    EnableScanning();
    const std::wstring path = scanner_->InterfacePath();

    EXPECT_EQ(scanner_->Execute("unplug"), "ok");
    EXPECT_EQ(scanner_->Execute("unplug"), "error: the device is already unplugged");
    // The host still holds its handle from before the unplug, and writing through it fails.
    EXPECT_FALSE(host_->Send(kVersion));
    EXPECT_FALSE(OpenHidDevice(VirtualHidApi(), path));
    EXPECT_EQ(scanner_->Execute("raw 41"), "error: the device is unplugged");

    EXPECT_EQ(scanner_->Execute("plug"), "ok");
    EXPECT_EQ(scanner_->Execute("plug"), "error: the device is already plugged in");
    // The host opens the same path anew, since its old handle belongs to the device that was
    // removed. The default lengths and ID suit this scanner, which was started with the default
    // setup.
    host_ = std::make_unique<Host>(path);
    ASSERT_TRUE(host_->Open());
    // Back from a power cycle: scanning is off until the host switches it on.
    EXPECT_EQ(scanner_->Execute("scan 001x"), "error: scanning is off");
    EnableScanning();
    EXPECT_EQ(scanner_->Execute("scan 001x"), "ok");
    EXPECT_EQ(host_->Message(), "<MX><MType>2</MType><DLen>4</DLen><DMain>001x</DMain></MX>");

    // With the host gone there is nobody to send to.
    host_->Close();
    EXPECT_EQ(scanner_->Execute("scan 001x"), "error: no host has the device open");
}

TEST_F(VirtualScannerTest, CommandsAnswerWithOneLine) {
    Start(0x0007);
    const std::string help = scanner_->Execute("help");
    EXPECT_EQ(help.rfind("ok commands: scan TEXT", 0), 0u) << help;
    // Answers must stay on one line, because a client of the scanner program reads them line by
    // line.
    EXPECT_EQ(help.find('\n'), std::string::npos);
    EXPECT_EQ(scanner_->Execute("jump"), "error: unknown command jump (help lists them)");
    EXPECT_EQ(scanner_->Execute("split 0 5"), "error: split needs N (1-1000 reports) and MS (0-60000 ms)");
    EXPECT_EQ(scanner_->Execute("quit"), "ok");
}

// split 1000 60000: a scan would take about 16 hours to go out.
TEST_F(VirtualScannerTest, AMessageThatWouldTakeHoursIsWithdrawnAfterTheCommandsBound) {
    Start(0x0009);
    EnableScanning();
    // 1000 reports have 999 waits of 60 s between them, 59940 s in all.
    EXPECT_EQ(scanner_->Execute("split 1000 60000"), "ok");
    // This call blocks until the 5000 ms bound runs out, and the test with it.
    EXPECT_EQ(scanner_->Execute("scan 001abc"),
              "error: the message did not go out within 5000 ms; the rest of it is withdrawn");
    EXPECT_TRUE(host_->ReadOne(2000)) << "its first report went out";

    EXPECT_EQ(scanner_->Execute("split 1 0"), "ok");
    EXPECT_EQ(scanner_->Execute("scan 001def"), "ok") << "nothing of the withdrawn message holds the next one up";
    ASSERT_TRUE(host_->ReadOne(2000));
    // pending_ still begins with the fragment of the withdrawn message, so the new one is searched
    // for instead of compared from the start.
    EXPECT_NE(host_->pending_.find("<DMain>001def</DMain>"), std::string::npos) << host_->pending_;
}

TEST_F(VirtualScannerTest, StopEndsTheWaitOfACommandAtOnceAndRefusesTheNext) {
    Start(0x000A);
    EnableScanning();
    EXPECT_EQ(scanner_->Execute("split 1000 60000"), "ok");
    // Written by the command thread and read here after join, which makes the access orderly
    // without a lock.
    std::string answer;
    std::thread command([&] { answer = scanner_->Execute("scan 001abc"); });
    // Kept in a variable and asserted after join: a fatal assertion at this point would leave the
    // function with the thread still joinable, and its destructor would end the whole test
    // program.
    const bool firstReport = host_->ReadOne(5000);  // the command now waits for the rest
    scanner_->Stop();
    command.join();
    ASSERT_TRUE(firstReport);
    // This text, and not the one about 5000 ms, shows that Stop ended the wait and not the
    // command's own bound.
    EXPECT_EQ(answer, "error: the scanner is stopping");
    EXPECT_EQ(scanner_->Execute("count 0"), "error: the scanner is stopping");
    // quit is still answered with ok after Stop, unlike count.
    EXPECT_EQ(scanner_->Execute("quit"), "ok");
}

TEST_F(VirtualScannerTest, AnInputLengthWithoutRoomSendsNothing) {
    VirtualScannerSetup setup;
    // The single byte is taken by the report ID.
    setup.device.caps.inputReportLength = 1;
    setup.device.vendorId = kVendor;
    setup.device.productId = 0x0008;
    std::string why;
    // Started without the fixture's Start, so no host opens the device and host_ stays null; the
    // answer below names the report length all the same.
    scanner_ = VirtualScanner::Start(setup, &why);
    ASSERT_TRUE(scanner_) << why;
    EXPECT_EQ(scanner_->Execute("raw 41"), "error: the input report length leaves no room for data");
}

}  // namespace
}  // namespace virtual_scanner
