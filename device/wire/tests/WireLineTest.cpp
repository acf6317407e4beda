// Every wire record reads back as it was written; a text that is no wire record says why.
#include "device/wire/WireLine.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace device::wire {
namespace {

// A text that does not parse is reported with the parser's own reason as a non-fatal failure, and
// a default record comes back. The caller's comparisons then still run, where a bare std::get
// would throw and end the test.
WireRecord Parsed(const std::string& text) {
    auto parsed = ParseWireText(text);
    if (auto* why = std::get_if<std::string>(&parsed)) ADD_FAILURE() << text << ": " << *why;
    return std::holds_alternative<WireRecord>(parsed) ? std::get<WireRecord>(parsed) : WireRecord();
}

// The record written again: each kind's text carries every field the record holds for that kind,
// so comparing it with the text read compares the whole record.
std::string Written(const WireRecord& record) {
    // Input and output share one format and differ only in the flag taken from the kind, as
    // arrival and removal do. A device change is written from the process and the path alone.
    switch (record.kind) {
        case WireRecord::Kind::Open: return FormatOpen(record.process, record.connection, record.device);
        case WireRecord::Kind::Input:
        case WireRecord::Kind::Output:
            return FormatReport(record.process, record.connection, record.kind == WireRecord::Kind::Input, record.bytes,
                                record.continued);
        case WireRecord::Kind::Close: return FormatClose(record.process, record.connection);
        case WireRecord::Kind::Removal:
        case WireRecord::Kind::Arrival:
            return FormatDeviceChange(record.process, record.kind == WireRecord::Kind::Arrival, record.device.path);
    }
    return "";
}

// A distinct value in every field, so that a field read into another one, or not at all, shows.
TEST(WireLineTest, RecordsReadBackAsWritten) {
    OpenedDevice device;
    // The path names product 0001 while productId below is 0C01, so a product id taken from the
    // path instead of its own field would show.
    device.path = "\\\\?\\hid#vid_1a2b&pid_0001#7&1a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    device.vendorId = 0x1A2B;
    device.productId = 0x0C01;
    device.inputReportLength = 65;
    device.outputReportLength = 33;
    device.inputReportId = 7;
    // 255 is the highest report id a record may carry: the same field with 256 is among the
    // refused texts below.
    device.outputReportId = 255;
    device.masked = false;
    const std::string openText = FormatOpen(4242, 9, device);
    EXPECT_EQ(openText, "p4242 c9 open vid 1A2B pid 0C01 in 65 id 7 out 33 id 255 labels unmasked path " + device.path);
    const WireRecord open = Parsed(openText);
    EXPECT_EQ(open.kind, WireRecord::Kind::Open);
    EXPECT_EQ(Written(open), openText);
    // The flag has only two values, so one pass could match a default by chance; reading both back
    // proves that it is parsed.
    device.masked = true;
    EXPECT_EQ(Written(Parsed(FormatOpen(4242, 9, device))), FormatOpen(4242, 9, device));

    // The length of 8 is given because the text holds a zero byte, at which the string would
    // otherwise end after five characters.
    const std::string bytes("\x02<MX>\x00\xFF|", 8);
    const std::string reportText = FormatReport(1, 2, true, bytes, true);
    // The bytes 02, 00 and FF all show as dots, and the data's own bar stands unescaped before the
    // closing one. The text column therefore cannot give the bytes back; only the hex can.
    EXPECT_EQ(reportText, "p1 c2 in+ 023C4D583E00FF7C |.<MX>..||");
    const WireRecord report = Parsed(reportText);
    EXPECT_EQ(report.kind, WireRecord::Kind::Input);
    EXPECT_EQ(report.bytes, bytes);
    EXPECT_EQ(Written(report), reportText);
    for (const std::string& text : {FormatReport(3, 4, false, "\x05", false), FormatClose(9, 3),
                                    FormatDeviceChange(9, false, "\\\\?\\hid#x"), FormatDeviceChange(8, true, "p")}) {
        EXPECT_EQ(Written(Parsed(text)), text);
    }
    const WireRecord removal = Parsed(FormatDeviceChange(9, false, "\\\\?\\hid#x"));
    EXPECT_EQ(removal.kind, WireRecord::Kind::Removal);
    // Zero stands for no connection here, and a report line that names c0 is refused.
    EXPECT_EQ(removal.connection, 0u);
}

TEST(WireLineTest, TextsThatAreNoRecordSayWhy) {
    // Each text breaks a rule of the format: a missing or zero number, half a hex byte, a process
    // number beyond 32 bits, an input length of 5000, a vendor id of three digits, or a path that
    // is missing.
    const std::vector<std::string> damaged = {
        "",
        "c1 in 02",
        "p12 in 02",
        "p12 c0 in 02",
        "p12 c1 in 0",
        "p12 c1 in 0G",
        "p12 c1 in",
        "p12 c1 sideways 02",
        "p12 removal",
        "p99999999999 c1 close",
        "p1 c1 open vid 1A2B pid 0001 in 65 id 2 out 65 id 2 labels masked path",
        "p1 c1 open vid 1A2B pid 0001 in 5000 id 2 out 65 id 2 labels masked path x",
        "p1 c1 open vid 1A2 pid 0001 in 65 id 2 out 65 id 2 labels masked path x",
        "p1 c1 open vid 1A2B pid 0001 in 65 id 2 out 65 id 256 labels masked path x",
        "p1 c1 open vid 1A2B pid 0001 in 65 id 2 out 65 id 2 labels maybe path x",
    };
    for (const std::string& text : damaged) {
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseWireText(text))) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace device::wire
