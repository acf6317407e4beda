/*
 * Builds the finished text of a log line: a prefix with time, thread and level, then the subsystem
 * and the text. The text is cut first and its control characters are replaced while it is copied;
 * the subsystem is copied as given.
 */
#include "platform/diag/LogLine.h"

#include <cstdio>

namespace platform::diag {

const char* LevelName(Level level) noexcept {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Info: return "INFO ";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "-----";
}

std::string FormatLine(const Stamp& stamp, Level level, std::string_view subsystem, std::string_view text) {
    char prefix[64];
    const int length = std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] %s ",
                                     unsigned{stamp.year}, unsigned{stamp.month}, unsigned{stamp.day},
                                     unsigned{stamp.hour}, unsigned{stamp.minute}, unsigned{stamp.second},
                                     unsigned{stamp.millisecond}, static_cast<unsigned long>(stamp.thread),
                                     LevelName(level));
    constexpr std::string_view kCut = " [cut]";
    const bool cut = text.size() > kMaxText;
    if (cut) text = text.substr(0, kMaxText);

    std::string line;
    // The 4 covers ": " and the CR LF, so the appends below need no second allocation.
    line.reserve(static_cast<size_t>(length) + subsystem.size() + text.size() + kCut.size() + 4);
    line.append(prefix, static_cast<size_t>(length));
    line.append(subsystem);
    line.append(": ");
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and become '?'.
    for (char c : text) line.push_back(static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c);
    if (cut) line.append(kCut);
    line.append("\r\n");
    return line;
}

}  // namespace platform::diag
