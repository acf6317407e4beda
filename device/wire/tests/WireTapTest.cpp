// The tap writes a connection's reports as wire lines only where the log records the wire, masks
// the scanner's labels unless told otherwise, and splits a long report over lines.
#include "device/wire/WireTap.h"

#include "platform/diag/ProcessLog.h"
#include "platform/diag/Stamp.h"
#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <string>

namespace device::wire {
namespace {

using platform::diag::Level;
using platform::diag::Logger;
using platform::diag::WireMode;
using platform::diag::testing::FakeFiles;
using platform::diag::testing::FakeLogFile;

// One connection's session recorded through a process log of this level and wire mode: the
// file's text.
std::string Recorded(Level level, WireMode mode, const std::string& input) {
    // Shared with the fake log file, so the written text can still be read after the log is
    // released.
    auto files = std::make_shared<FakeFiles>();
    {
        // The log has to be held before the tap is used: neither the tap nor RecordDeviceChange is
        // handed one, they reach it as the process log. Leaving the inner block lets go of it, so
        // that the next call can build one with its own level and mode.
        auto log = platform::diag::AcquireProcessLog([&] {
            return std::make_unique<Logger>(level, std::make_unique<FakeLogFile>(files), platform::diag::LoggerLimits{},
                                            "", mode);
        });
        ConnectionTap tap;
        OpenedDevice device;
        device.path = "\\\\?\\hid#vid_1a2b&pid_0001#1#{x}";
        device.vendorId = 0x1A2B;
        device.productId = 0x0001;
        device.inputReportLength = device.outputReportLength = 65;
        tap.Opened(device);
        // The 20 zeros stand for the padding of a report; the expected output line ends at the
        // last '>' without them.
        const std::string request = std::string("\x02<MX><MType>0</MType></MX>") + std::string(20, '\0');
        tap.Output(reinterpret_cast<const uint8_t*>(request.data()), request.size());
        tap.Input(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        tap.Closed();
        RecordDeviceChange(false, std::string_view("\\\\?\\hid#vid_1a2b&pid_0001#1#{x}"));
        // Waits, for at most 20 seconds, until the queued lines are in the file that is read
        // below.
        log->Flush(std::chrono::seconds(20));
    }
    return files->All();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(WireTapTest, ReportsAreRecordedMaskedByDefaultAndOnlyAtLevelTwoOrMore) {
    const std::string scan = std::string("\x02<MX><MType>2</MType><DLen>7</DLen><DMain>110AB-12</DMain></MX>") +
                             std::string(10, '\0');
    const std::string p = "wire: p" + std::to_string(platform::diag::CurrentProcessId()) + " ";

    const std::string masked = Recorded(Level::Info, WireMode::Masked, scan);
    EXPECT_NE(masked.find("log started, level 2, wire (labels masked)"), std::string::npos) << masked;
    // The pattern ends in the c of the connection number, which keeps the removal line out of the
    // count: it has no connection.
    EXPECT_EQ(Count(masked, " INFO  " + p + "c"), 4u) << masked;  // open, out, in, close
    EXPECT_NE(masked.find(" open vid 1A2B pid 0001 in 65 id 0 out 65 id 0 labels masked path \\\\?\\hid#"),
              std::string::npos) << masked;
    EXPECT_NE(masked.find(" out 023C4D583E3C4D547970653E303C2F4D547970653E3C2F4D583E |.<MX><MType>0</MType></MX>|\r\n"),
              std::string::npos) << masked;
    // The code 110 stays, AB becomes XX, the hyphen an asterisk and 12 becomes 00.
    EXPECT_NE(masked.find("<DMain>110XX*00</DMain></MX>|\r\n"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("AB-12"), std::string::npos) << masked;
    EXPECT_NE(masked.find(p + "removal \\\\?\\hid#"), std::string::npos) << masked;

    const std::string unmasked = Recorded(Level::Trace, WireMode::Unmasked, scan);
    EXPECT_NE(unmasked.find("<DMain>110AB-12</DMain></MX>|\r\n"), std::string::npos) << unmasked;
    EXPECT_NE(unmasked.find("labels unmasked"), std::string::npos) << unmasked;

    // Either setting alone silences the wire: level Error although the labels may be shown, and
    // mode Off although the level is Trace.
    for (auto [level, mode] : {std::pair{Level::Error, WireMode::Unmasked}, std::pair{Level::Trace, WireMode::Off}}) {
        const std::string none = Recorded(level, mode, scan);
        EXPECT_EQ(none.find("wire:"), std::string::npos) << none;
    }
}

TEST(WireTapTest, AReportLongerThanALineGoesOverSeveralLines) {
    // The size is 2 * kMaxBytesPerLine + 6, which gives two full lines and a last one of six
    // bytes.
    std::string big(1 + kMaxBytesPerLine * 2 + 5, 'a');
    big[0] = '\x02';
    const std::string text = Recorded(Level::Info, WireMode::Unmasked, big);
    // The plus marks a line whose report goes on in the next one, so both full lines carry it and
    // the last does not.
    EXPECT_EQ(Count(text, " in+ "), 2u) << text;
    EXPECT_EQ(Count(text, " in 6161"), 1u);
}

}  // namespace
}  // namespace device::wire
