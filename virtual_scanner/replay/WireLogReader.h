// Reads a diagnostics log for replay: its "wire" lines (device/wire/WireLine.h), sorted by device.
// A log that several processes and claims wrote holds the traffic of each connection under the
// device it opened (by path), in the order of the file; removals and arrivals go to the device
// at their path. Other lines are passed over, but each must be a line of the log.
//
// Linear in the file, one line at a time; a line longer than kMaxLineLength, a line that is not
// of the log (a foreign file, a line broken off by a crash) or a wire line that does not parse
// is an error naming the line. Portable.
#pragma once

#include "device/wire/WireLine.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace virtual_scanner::replay {

// The log's lines are at most about 4,100 characters; anything far longer is not one of them.
inline constexpr size_t kMaxLineLength = 16384;

struct WireEvent {
    using Kind = device::wire::WireRecord::Kind;
    Kind kind = Kind::Open;
    int64_t timeMs = 0;  // the line's time stamp, milliseconds of a continuous count
    size_t line = 0;     // 1-based
    std::string bytes;   // Input, Output: the whole report, report ID byte first
};

struct RecordedDevice {
    std::string path;
    device::wire::OpenedDevice opened;  // as its first open line tells it
    std::vector<WireEvent> events;
    // What its answers told: property NN ("01" the model, "02" the serial, ...) and the version.
    std::map<std::string, std::string> properties;
    std::string version;
    size_t reports = 0;
    size_t connections = 0;

    std::string Serial() const;
};

struct WireLog {
    std::vector<RecordedDevice> devices;  // in the order the file first opens them
    size_t lines = 0;
};

struct ReadError {
    size_t line = 0;  // 0: the file as a whole
    std::string why;
};

std::variant<WireLog, ReadError> ReadWireLog(std::istream& in);

// The device wanted (a path, any letter case, or a serial), or the only one when wanted is
// empty; otherwise why not, with the devices the log holds.
std::variant<const RecordedDevice*, std::string> ChooseDevice(const WireLog& log, const std::string& wanted);

}  // namespace virtual_scanner::replay
