// The recorder of one connection's HID reports: every report read from and written to the
// scanner goes through the connection's tap, which writes it as a "wire" line of the diagnostics
// log (WireLine.h) when the log was recording the wire as the connection opened (LogWire, at
// level 2 or more), labels masked unless LogWire is 2. Otherwise a report costs one branch.
// Also the device events a replay needs that the connection does not see: removal and arrival.
// Portable. A tap belongs to whoever holds its connection's lock, and to the opening thread
// while no reader runs, as the connection's other members do.
#pragma once

#include "device/wire/LabelMasker.h"
#include "device/wire/WireLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace device::wire {

class ConnectionTap {
public:
    // The connection is open: it gets a number of its own in this process and an open line,
    // when the log records the wire now.
    void Opened(const OpenedDevice& device) noexcept;
    void Closed() noexcept;
    // One whole report, report ID byte first.
    void Input(const uint8_t* report, size_t length) noexcept {
        if (number_ != 0) Record(true, report, length);
    }
    void Output(const uint8_t* report, size_t length) noexcept {
        if (number_ != 0) Record(false, report, length);
    }

private:
    void Record(bool input, const uint8_t* report, size_t length) noexcept;

    uint32_t number_ = 0;  // 0: not recording
    bool masked_ = true;
    LabelMasker masker_;   // the scanner's stream on this connection
    std::string scratch_;  // the report as written, kept to spare an allocation per report
};

// A removal or arrival notice of the scanner at path (UTF-8), as the hot-plug monitor hears it.
void RecordDeviceChange(bool arrival, std::string_view path) noexcept;
#ifdef _WIN32
// The same for a path as Windows gives it; converted only when it is recorded.
void RecordDeviceChange(bool arrival, std::wstring_view path) noexcept;
#endif

}  // namespace device::wire
