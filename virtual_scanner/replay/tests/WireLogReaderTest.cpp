// Reading a log for replay: each device's traffic out of several processes' interleaved lines,
// what its answers tell, and every kind of damage named by its line.
#include "virtual_scanner/replay/WireLogReader.h"

#include "platform/diag/LogLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace virtual_scanner::replay {
namespace {

using device::wire::FormatClose;
using device::wire::FormatDeviceChange;
using device::wire::FormatOpen;
using device::wire::FormatReport;
using device::wire::OpenedDevice;
using platform::diag::Level;

// The two paths differ only in the segment 7&aa or 7&bb; vendor and product are the same. Traffic
// can therefore be told apart by the whole path alone, and a reader that grouped by vendor and
// product ID would merge the two devices.
const std::string kPathA = "\\\\?\\hid#vid_1a2b&pid_0001#7&aa&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string kPathB = "\\\\?\\hid#vid_1a2b&pid_0001#7&bb&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A log line as the log writes it, at second s of a day.
std::string Line(int second, const std::string& subsystem, const std::string& text, int millisecond = 0) {
    // The date, hour, minute and thread are fixed, so two lines differ in time by just the second
    // and millisecond given.
    platform::diag::Stamp stamp;
    stamp.year = 2026;
    stamp.month = 12;
    stamp.day = 31;
    stamp.hour = 23;
    stamp.minute = 59;
    stamp.second = static_cast<uint16_t>(second);
    stamp.millisecond = static_cast<uint16_t>(millisecond);
    stamp.thread = 42;
    // FormatLine ends the line itself. The tests join lines without a separator and count on that
    // for their line numbers.
    return platform::diag::FormatLine(stamp, Level::Info, subsystem, text);
}

// A distinct value in every field, so that the replay's device, declared from these, shows a
// field read into another one, or not at all.
OpenedDevice Device(const std::string& path) {
    // The product ID 0x0C01 deliberately disagrees with pid_0001 in the paths, so an ID taken from
    // the path instead of from the open line shows up.
    OpenedDevice device;
    device.path = path;
    device.vendorId = 0x1A2B;
    device.productId = 0x0C01;
    device.inputReportLength = 64;
    device.outputReportLength = 33;
    device.inputReportId = 2;
    device.outputReportId = 5;
    return device;
}

// The result holds either the whole log or the one error that stopped the reading, so a test must
// ask which it is before std::get.
std::variant<WireLog, ReadError> Read(const std::string& text) {
    std::istringstream in(text);
    return ReadWireLog(in);
}

TEST(WireLogReaderTest, EachDevicesTrafficComesOutOfInterleavedProcessesWithWhatItsAnswersTell) {
    std::string text = Line(0, "log", "log started, level 2, wire (labels masked)");
    text += Line(1, "wire", FormatOpen(100, 1, Device(kPathA)));
    text += Line(1, "wire", FormatOpen(200, 1, Device(kPathB)), 5);
    text += Line(1, "claim", "claimed");
    text += Line(2, "wire", FormatReport(100, 1, false, "\x02<MX><MType>3</MType><PropId>02</PropId></MX>", false));
    // The serial answer breaks off inside its value: this report ends in 02SER and the next input
    // report of the connection starts with -A. The leading byte 2 is the report ID and has to be
    // dropped from each before joining, which gives SER-A once the property number 02 is taken
    // off.
    text += Line(2, "wire", FormatReport(100, 1, true, "\x02<MX><MType>3</MType><Err>0</Err><PropSet>02SER", false), 3);
    // Process 200 also calls its connection 1, so the connection number means something only
    // together with the process. This report must go to device B and must not land in the middle
    // of A's answer.
    text += Line(2, "wire", FormatReport(200, 1, true, "\x02garbage", false), 4);
    // The last argument marks a report that goes on in the next line. This line and the one after
    // it make one report and one event, which keeps the line number and time of its first part.
    text += Line(2, "wire", FormatReport(100, 1, true, "\x02-A</PropSet></MX><MX><MVer>V 1", true), 5);
    text += Line(2, "wire", FormatReport(100, 1, true, "</MVer></MX>", false), 5);
    // A device change names a path and no connection. The path is in upper case here and must
    // still match device A, where it becomes a Removal event.
    text += Line(3, "wire", FormatDeviceChange(100, false, "\\\\?\\HID#VID_1A2B&PID_0001#7&AA&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}"));
    // No connection was opened to this path, so the line adds neither an event to A nor a third
    // device.
    text += Line(3, "wire", FormatDeviceChange(100, false, "\\\\?\\hid#some&other"));
    text += Line(3, "wire", FormatClose(100, 1), 1);
    // A second connection to the same path belongs to the same device, so A has 2 connections and
    // its events go on after the Close.
    text += Line(4, "wire", FormatOpen(100, 2, Device(kPathA)));

    auto read = Read(text);
    // The message after << is evaluated only when the assertion fails. That matters because
    // std::get throws if the variant holds the other type.
    ASSERT_TRUE(std::holds_alternative<WireLog>(read)) << std::get<ReadError>(read).why;
    const WireLog& log = std::get<WireLog>(read);
    EXPECT_EQ(log.lines, 13u);
    ASSERT_EQ(log.devices.size(), 2u);
    const RecordedDevice& a = log.devices[0];
    EXPECT_EQ(a.path, kPathA);
    // Comparing the formatted open lines covers each field that such a line carries in one step.
    EXPECT_EQ(FormatOpen(100, 1, a.opened), FormatOpen(100, 1, Device(kPathA))) << "the whole device, as opened";
    EXPECT_EQ(a.connections, 2u);
    // One output and two inputs make 3, since the report continued over two lines counts once.
    EXPECT_EQ(a.reports, 3u);
    EXPECT_EQ(a.Serial(), "SER-A");
    EXPECT_EQ(a.version, "V 1");
    using Kind = WireEvent::Kind;
    std::vector<Kind> kinds;
    for (const WireEvent& event : a.events) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Open, Kind::Output, Kind::Input, Kind::Input, Kind::Removal, Kind::Close,
                                        Kind::Open}));
    EXPECT_EQ(a.events[3].bytes, "\x02-A</PropSet></MX><MX><MVer>V 1</MVer></MX>") << "joined over two lines";
    EXPECT_EQ(a.events[3].line, 8u);
    // The open is at second 1, millisecond 0, and the first input at second 2, millisecond 3: 1003
    // ms apart.
    EXPECT_EQ(a.events[2].timeMs - a.events[0].timeMs, 1003);
    EXPECT_EQ(log.devices[1].reports, 1u);

    // With no wish given and two devices in the log there is no choice to make, so the answer is a
    // text that lists them.
    auto both = ChooseDevice(log, "");
    ASSERT_TRUE(std::holds_alternative<std::string>(both));
    EXPECT_NE(std::get<std::string>(both).find("holds 2 devices"), std::string::npos);
    EXPECT_NE(std::get<std::string>(both).find(kPathB + ": 1 reports in 1 connection, lines 3 to 7"), std::string::npos)
        << std::get<std::string>(both);
    EXPECT_NE(std::get<std::string>(both).find("(serial SER-A)"), std::string::npos);
    for (const std::string& wanted : {std::string("SER-A"), std::string("\\\\?\\HID#VID_1A2B&PID_0001#7&AA&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}")}) {
        auto chosen = ChooseDevice(log, wanted);
        ASSERT_TRUE(std::holds_alternative<const RecordedDevice*>(chosen)) << wanted;
        // The choice points into the log passed in, so that log must outlive it.
        EXPECT_EQ(std::get<const RecordedDevice*>(chosen), &a);
    }
    EXPECT_TRUE(std::holds_alternative<std::string>(ChooseDevice(log, "nothing")));
}

TEST(WireLogReaderTest, DamageIsNamedByItsLine) {
    const std::string open = Line(1, "wire", FormatOpen(7, 1, Device(kPathA)));
    const std::string report = Line(2, "wire", FormatReport(7, 1, true, "\x02<MX>", false));
    std::string broken = report;
    broken.resize(broken.size() / 2);
    struct Case {
        const char* name;
        std::string text;
        size_t line;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a foreign file", "\x89PNG\r\n\x1a\nbinary", 1, "not a line of the diagnostics log"},
        {"a line broken off", open + broken + report, 2, "not a line of the diagnostics log"},
        {"bad hexadecimal", open + Line(2, "wire", "p7 c1 in 02ZZ"), 2, "not hexadecimal"},
        {"a connection never opened", open + Line(2, "wire", FormatReport(7, 2, true, "\x02", false)), 2,
         "was not opened"},
        {"a continued report that breaks off", open + Line(2, "wire", FormatReport(7, 1, true, "\x02<", true)) +
         Line(2, "wire", FormatReport(7, 1, false, "\x02", false)), 3, "breaks off"},
        {"a file ending inside a continued report", open + Line(2, "wire", FormatReport(7, 1, true, "\x02<", true)), 2,
         "ends inside"},
        {"a line far too long", open + std::string(kMaxLineLength + 10, 'x') + "\r\n", 2, "longer than"},
        {"a wire line cut by the log", open + Line(2, "wire", "p7 c1 in 02 [cut]"), 2, "cut short"},
    };
    for (const Case& c : cases) {
        auto read = Read(c.text);
        ASSERT_TRUE(std::holds_alternative<ReadError>(read)) << c.name;
        const ReadError& error = std::get<ReadError>(read);
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.why;
        EXPECT_NE(error.why.find(c.why), std::string::npos) << c.name << ": " << error.why;
    }

    // A log without wire lines is valid and has no devices. The blank line between the two is
    // accepted and counted, hence 3 lines.
    auto none = Read(Line(0, "log", "log started, level 3") + "\r\n" + Line(1, "claim", "claimed"));
    ASSERT_TRUE(std::holds_alternative<WireLog>(none));
    EXPECT_TRUE(std::get<WireLog>(none).devices.empty());
    EXPECT_EQ(std::get<WireLog>(none).lines, 3u);
}

}  // namespace
}  // namespace virtual_scanner::replay
