// The text of a "wire" line of the diagnostics log: what the recorder writes and what a replay
// reads, in one place. Each line names the process and, for reports, the connection (one per
// opening of the device in that process), so that a log that several processes and claims wrote
// can be taken apart:
//
//   p5512 c1 open vid 1A2B pid 0001 in 65 id 2 out 65 id 2 labels masked path \\?\hid#vid_1a2b&...
//   p5512 c1 out 023C4D583E3C4D547970653E303C2F4D547970653E3C2F4D583E |.<MX><MType>0</MType></MX>|
//   p5512 c1 in 023C4D583E... |.<MX>...|
//   p5512 c1 close
//   p5512 removal \\?\hid#vid_1a2b&...
//   p5512 arrival \\?\hid#vid_1a2b&...
//
// "in" is a report from the scanner, "out" one to it: the report ID byte first, then the
// payload up to its last non-zero byte (the rest of a report is zero fill), in hexadecimal,
// followed by the same bytes as text for a person (bytes outside printable ASCII as '.').
// A report longer than kMaxBytesPerLine goes over several lines, all but the last marked
// "in+" / "out+". Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace device::wire {

inline constexpr const char* kSubsystem = "wire";
// Keeps a line well inside the log's limit on a line's text.
inline constexpr size_t kMaxBytesPerLine = 1024;
// Lengths the report lengths and report IDs of an open line may have.
inline constexpr unsigned kMaxReportLength = 4096;

struct OpenedDevice {
    std::string path;  // UTF-8
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t inputReportLength = 0;  // report ID byte included
    uint16_t outputReportLength = 0;
    uint8_t inputReportId = 0;
    uint8_t outputReportId = 0;
    bool masked = true;
};

struct WireRecord {
    enum class Kind { Open, Input, Output, Close, Removal, Arrival };
    Kind kind = Kind::Open;
    uint32_t process = 0;
    uint32_t connection = 0;  // 0 for removal and arrival, which the monitor sees without one
    bool continued = false;   // Input, Output: more of this report on the next line
    std::string bytes;        // Input, Output
    OpenedDevice device;      // Open; Removal and Arrival: path only
};

std::string FormatOpen(uint32_t process, uint32_t connection, const OpenedDevice& device);
std::string FormatClose(uint32_t process, uint32_t connection);
// One line's share of a report: bytes, hexadecimal and as text.
std::string FormatReport(uint32_t process, uint32_t connection, bool input, std::string_view bytes, bool continued);
std::string FormatDeviceChange(uint32_t process, bool arrival, std::string_view path);

// The text after "wire: ", or why it is not a wire record.
std::variant<WireRecord, std::string> ParseWireText(std::string_view text);

}  // namespace device::wire
