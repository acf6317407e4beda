/*
 * Records a connection's opening, reports and close, and device changes, as wire lines of the log.
 * Opened settles the mode and the number for the whole connection, Record trims, masks and splits
 * each report while that number is set, and Closed clears it. Device changes consult the current
 * mode each time. Exceptions are caught here and become an error line, as the callers are promised
 * none.
 */
#include "device/wire/WireTap.h"

#include "platform/diag/Log.h"
#include "platform/diag/Stamp.h"

#include <algorithm>
#include <atomic>

namespace device::wire {
namespace {

using platform::diag::Level;
using platform::diag::WireMode;

// Connection numbers of this process, never reused while it runs.
std::atomic<uint32_t> lastConnection{0};

}  // namespace

void ConnectionTap::Opened(const OpenedDevice& device) noexcept {
    const WireMode mode = platform::diag::CurrentWireMode();
    // Cleared before the mode is looked at, so a tap used again with recording off does not go on
    // under its old number.
    number_ = 0;
    if (mode == WireMode::Off) return;
    masked_ = mode == WireMode::Masked;
    // The previous connection may have ended inside a label.
    masker_.Reset();
    number_ = lastConnection.fetch_add(1, std::memory_order_relaxed) + 1;
    // After 4294967295 the sum wraps to 0, which means not recording, so the next number, 1, is
    // drawn.
    if (number_ == 0) number_ = lastConnection.fetch_add(1, std::memory_order_relaxed) + 1;
    try {
        OpenedDevice described = device;
        described.masked = masked_;
        platform::diag::LogText(Level::Info, kSubsystem,
                                FormatOpen(platform::diag::CurrentProcessId(), number_, described));
    } catch (...) {
        platform::diag::Error(kSubsystem, "no memory to record the connection: its reports are not recorded");
        // Without its open line the connection's reports could not be interpreted, so none follow.
        number_ = 0;
    }
}

void ConnectionTap::Closed() noexcept {
    if (number_ == 0) return;
    try {
        platform::diag::LogText(Level::Info, kSubsystem, FormatClose(platform::diag::CurrentProcessId(), number_));
    } catch (...) {
        platform::diag::Error(kSubsystem, "no memory to record a close");
    }
    // Outside the try, so the connection ends even when its close line fails.
    number_ = 0;
}

void ConnectionTap::Record(bool input, const uint8_t* report, size_t length) noexcept {
    if (length == 0) return;
    try {
        // As the host sees a report: its payload ends at the last non-zero byte.
        size_t used = length;
        while (used > 1 && report[used - 1] == 0) --used;
        scratch_.assign(reinterpret_cast<const char*>(report), used);
        // Index 1 skips the report ID, which is not part of the label stream. The whole payload is
        // masked in the copy before it is split, leaving the caller's report untouched.
        if (input && masked_ && used > 1) masker_.Mask(&scratch_[1], used - 1);
        const uint32_t process = platform::diag::CurrentProcessId();
        const std::string_view bytes(scratch_);
        // A report of 2500 bytes gives pieces of 1024, 1024 and 452, the first two marked as
        // continued.
        for (size_t offset = 0; offset < bytes.size(); offset += kMaxBytesPerLine) {
            const size_t piece = std::min(kMaxBytesPerLine, bytes.size() - offset);
            platform::diag::LogText(Level::Info, kSubsystem,
                                    FormatReport(process, number_, input, bytes.substr(offset, piece),
                                                 offset + piece < bytes.size()));
        }
    } catch (...) {
        platform::diag::Error(kSubsystem, "no memory to record a report: the recording has a gap");
    }
}

void RecordDeviceChange(bool arrival, std::string_view path) noexcept {
    if (platform::diag::CurrentWireMode() == WireMode::Off) return;
    try {
        platform::diag::LogText(Level::Info, kSubsystem,
                                FormatDeviceChange(platform::diag::CurrentProcessId(), arrival, path));
    } catch (...) {
        platform::diag::Error(kSubsystem, "no memory to record a device %s", arrival ? "arrival" : "removal");
    }
}

#ifdef _WIN32
void RecordDeviceChange(bool arrival, std::wstring_view path) noexcept {
    if (platform::diag::CurrentWireMode() == WireMode::Off) return;
    try {
        // The explicit string_view selects the UTF-8 overload; a temporary it views lives until
        // that call returns.
        RecordDeviceChange(arrival, std::string_view(platform::diag::Utf8(path)));
    } catch (...) {
        platform::diag::Error(kSubsystem, "no memory to record a device %s", arrival ? "arrival" : "removal");
    }
}
#endif

}  // namespace device::wire
