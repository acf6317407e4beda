/*
 * Reads a diagnostics log line by line and sorts its wire records into one event list per device,
 * then lets a caller pick a device from the result. Each line is checked and split into stamp,
 * subsystem and text; wire text goes on to Reader::Take, which finds the device through the open
 * connection and joins reports continued over lines. Finished input reports also pass through an
 * AnswerWatcher, which picks up the properties and version that ChooseDevice and its messages rely
 * on. The first problem ends the reading with its line number, so a connection's opening must come
 * before its traffic.
 */
#include "virtual_scanner/replay/WireLogReader.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace virtual_scanner::replay {
namespace {

using device::wire::WireRecord;

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The caller must make sure that at + count lies within text, as nothing here checks it.
// ParseLogLine does so with its minimum length.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the shifted year.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // For months after February the -3 turns unsigned, and the sum wraps round to month - 3 as
    // intended, so March is month 0 and February month 11.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the shifted year is 1969: era 4, year of era 369, day of year 306, day of era
    // 135080. 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The views point into the line that was parsed, so they hold good only until that line is changed
// or read over.
struct LogLine {
    int64_t timeMs = 0;
    std::string_view subsystem;
    std::string_view text;
};

// "2026-12-15 21:34:51.123 [4242] INFO  claim: text": the stamp, the subsystem and the text;
// false for anything else.
bool ParseLogLine(std::string_view line, LogLine& parsed) {
    // 34 is the 25 characters up to and including the bracket, one digit, the closing bracket with
    // its space, and the six of the level. It makes the fixed positions below safe to index.
    if (line.size() < 34) return false;
    int year, month, day, hour, minute, second, milli;
    if (!Digits(line, 0, 4, year) || line[4] != '-' || !Digits(line, 5, 2, month) || line[7] != '-' ||
        !Digits(line, 8, 2, day) || line[10] != ' ' || !Digits(line, 11, 2, hour) || line[13] != ':' ||
        !Digits(line, 14, 2, minute) || line[16] != ':' || !Digits(line, 17, 2, second) || line[19] != '.' ||
        !Digits(line, 20, 3, milli) || line[23] != ' ' || line[24] != '[') {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    const size_t close = line.find("] ", 25);
    // With the digits starting at 25, a close from 26 to 36 allows one to eleven of them.
    if (close == std::string_view::npos || close == 25 || close > 36) return false;
    for (size_t i = 25; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    std::string_view rest = line.substr(close + 2);
    if (rest.size() < 6) return false;
    const std::string_view level = rest.substr(0, 6);
    if (level != "ERROR " && level != "INFO  " && level != "TRACE ") return false;
    rest.remove_prefix(6);
    // The first colon and space end the subsystem, so the text itself may hold more of them.
    const size_t colon = rest.find(": ");
    if (colon == std::string_view::npos || colon == 0 || colon > 32) return false;
    parsed.subsystem = rest.substr(0, colon);
    parsed.text = rest.substr(colon + 2);
    parsed.timeMs = ((DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 24 + hour) * 60 +
                     minute) * 60000LL + second * 1000LL + milli;
    return true;
}

// What the scanner's answers on one connection tell about it: property values and the version.
// Holds the text since the last complete element it looked for, at most kKept bytes.
class AnswerWatcher {
public:
    // Takes reports in the order they came, since an element may begin in one and end in a later
    // one. A value told again replaces the earlier one.
    void Add(std::string_view payload, RecordedDevice& device) {
        text_.append(payload);
        size_t from = 0;
        // Where to keep the text from: an element begun but not ended, or the last few bytes
        // (an opening tag may be cut between reports).
        size_t keep = text_.size() > kTagTail ? text_.size() - kTagTail : 0;
        for (;;) {
            const size_t prop = text_.find("<PropSet>", from);
            const size_t ver = text_.find("<MVer>", from);
            // The element that begins first is taken first, so that from never moves past one not
            // yet looked at.
            const bool isProp = prop != std::string::npos && (ver == std::string::npos || prop < ver);
            const size_t open = isProp ? prop : ver;
            if (open == std::string::npos) break;
            const std::string_view closeTag = isProp ? "</PropSet>" : "</MVer>";
            const size_t valueAt = open + (isProp ? 9 : 6);
            const size_t close = text_.find(closeTag, valueAt);
            if (close == std::string::npos) {
                keep = open;
                break;
            }
            const std::string value = text_.substr(valueAt, close - valueAt);
            if (!isProp) {
                device.version = value;
            } else if (value.size() >= 2) {
                // "02ABC" becomes property "02" with value "ABC"; a value shorter than the
                // two-character number is passed over.
                device.properties[value.substr(0, 2)] = value.substr(2);
            }
            from = close + closeTag.size();
            // An element that ends within the last nine bytes moves keep behind it, so its remains
            // are not searched again.
            keep = std::max(keep, from);
        }
        text_.erase(0, keep);
        // An element that never ends would grow without limit. Past kKept its front goes, opening
        // tag included, and its value is given up.
        if (text_.size() > kKept) text_.erase(0, text_.size() - kKept);
    }

private:
    static constexpr size_t kKept = 1024;
    static constexpr size_t kTagTail = 9;  // "<PropSet>"
    std::string text_;
};

// The device is held as an index because log_.devices grows while connections are open, which
// would leave a pointer dangling.
struct Connection {
    size_t device = 0;
    std::string partial;  // a report continued on the next line
    size_t partialLine = 0;  // where it began
    bool partialInput = false;
    bool hasPartial = false;
    AnswerWatcher answers;
};

// Good for one Read: the log is moved out at the end and the maps are not reset.
class Reader {
public:
    std::variant<WireLog, ReadError> Read(std::istream& in) {
        std::string line;
        size_t number = 0;
        for (;;) {
            bool tooLong = false;
            if (!NextLine(in, line, tooLong)) break;
            ++number;
            if (tooLong) return ReadError{number, "longer than " + std::to_string(kMaxLineLength) +
                                                      " characters: not a line of the diagnostics log"};
            if (line.empty()) continue;
            LogLine parsed;
            // The check comes before the subsystem filter, so a foreign file is refused even when
            // it holds no wire line.
            if (!ParseLogLine(line, parsed)) {
                return ReadError{number, number == 1 ? "not a line of the diagnostics log (is this file a log of the kit?)"
                                                     : "not a line of the diagnostics log (damaged?)"};
            }
            if (parsed.subsystem != device::wire::kSubsystem) continue;
            // Refused before parsing, so that a shortened line cannot end up as a shorter report.
            if (parsed.text.size() >= 6 && parsed.text.substr(parsed.text.size() - 6) == " [cut]") {
                return ReadError{number, "a wire line cut short"};
            }
            auto record = device::wire::ParseWireText(parsed.text);
            if (auto* why = std::get_if<std::string>(&record)) return ReadError{number, "wire line: " + *why};
            if (auto problem = Take(std::get<WireRecord>(record), parsed.timeMs, number)) {
                return ReadError{number, *problem};
            }
        }
        if (in.bad()) return ReadError{0, "the file could not be read"};
        // A connection still open at the end is fine; a half-joined report is not.
        for (const auto& [key, connection] : connections_) {
            if (connection.hasPartial) return ReadError{number, "the file ends inside a report continued over lines"};
        }
        log_.lines = number;
        return std::move(log_);
    }

private:
    // One line, without its CR LF; false at the end of the file. A line past kMaxLineLength is
    // read to its end and flagged.
    static bool NextLine(std::istream& in, std::string& line, bool& tooLong) {
        // Whether any character was read, not whether line has text, tells the end of the file: a
        // blank line gives true with an empty line, and a last line without a line feed still
        // counts.
        line.clear();
        std::streambuf* buffer = in.rdbuf();
        bool any = false;
        for (;;) {
            const int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) break;
            any = true;
            if (c == '\n') break;
            // Characters past the limit are dropped but still consumed, which bounds the memory a
            // line can take.
            if (line.size() < kMaxLineLength) {
                line.push_back(static_cast<char>(c));
            } else {
                tooLong = true;
            }
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return any;
    }

    // Files one record under its device and returns the problem, or nothing when all is well.
    // Removals and arrivals find the device by path; openings create it when new; the other kinds
    // go through the connection opened earlier.
    std::optional<std::string> Take(WireRecord& record, int64_t timeMs, size_t number) {
        using Kind = WireRecord::Kind;
        if (record.kind == Kind::Removal || record.kind == Kind::Arrival) {
            // A notice of a device this file never opened has nothing to replay.
            const auto found = byPath_.find(Lower(record.device.path));
            if (found != byPath_.end()) {
                log_.devices[found->second].events.push_back(WireEvent{record.kind, timeMs, number, {}});
            }
            return std::nullopt;
        }
        const std::pair<uint32_t, uint32_t> key{record.process, record.connection};
        if (record.kind == Kind::Open) {
            const std::string path = Lower(record.device.path);
            auto found = byPath_.find(path);
            if (found == byPath_.end()) {
                // The index is the size before push_back, and so the place the new device is about
                // to take.
                found = byPath_.emplace(path, log_.devices.size()).first;
                RecordedDevice device;
                device.path = record.device.path;
                device.opened = record.device;
                log_.devices.push_back(std::move(device));
            }
            Connection connection;
            connection.device = found->second;
            // An opening under a key still held, as when no close was logged, replaces the old
            // connection, so its partial report and watcher start afresh.
            connections_[key] = std::move(connection);
            // Looked up after the push_back above, which may have moved the devices.
            RecordedDevice& device = log_.devices[found->second];
            ++device.connections;
            device.events.push_back(WireEvent{Kind::Open, timeMs, number, {}});
            return std::nullopt;
        }
        const auto found = connections_.find(key);
        if (found == connections_.end()) {
            return "p" + std::to_string(record.process) + " c" + std::to_string(record.connection) +
                   " was not opened earlier in this file (if the log was rotated, join the older file in front of it)";
        }
        Connection& connection = found->second;
        RecordedDevice& device = log_.devices[connection.device];
        if (record.kind == Kind::Close) {
            if (connection.hasPartial) return std::string("a report continued over lines breaks off");
            device.events.push_back(WireEvent{Kind::Close, timeMs, number, {}});
            // From here on a record with this key is an error until it is opened again.
            connections_.erase(found);
            return std::nullopt;
        }
        const bool input = record.kind == Kind::Input;
        // The parts of one report must run the same way; input in the middle of a continued output
        // means that a line is missing or out of order.
        if (connection.hasPartial && connection.partialInput != input) {
            return std::string("a report continued over lines breaks off");
        }
        if (!connection.hasPartial) connection.partialLine = number;
        connection.partial += record.bytes;
        connection.partialInput = input;
        connection.hasPartial = record.continued;
        // Checked after each part, so a long chain of continued lines cannot pile up bytes.
        if (connection.partial.size() > device::wire::kMaxReportLength) {
            return std::string("a report longer than any report length");
        }
        if (record.continued) return std::nullopt;
        if (input && connection.partial.size() > 1) {
            connection.answers.Add(std::string_view(connection.partial).substr(1), device);
        }
        device.events.push_back(WireEvent{record.kind, timeMs, connection.partialLine, std::move(connection.partial)});
        // A moved-from string has no specified content, so it is emptied before the next report is
        // appended.
        connection.partial.clear();
        ++device.reports;
        return std::nullopt;
    }

    WireLog log_;
    std::map<std::string, size_t> byPath_;                          // lower-case path -> device
    std::map<std::pair<uint32_t, uint32_t>, Connection> connections_;  // open ones, by process and number
};

std::string Describe(const RecordedDevice& device) {
    std::string text = "  " + device.path;
    const std::string serial = device.Serial();
    if (!serial.empty()) text += " (serial " + serial + ")";
    text += ": " + std::to_string(device.reports) + " reports in " + std::to_string(device.connections) +
            " connection" + (device.connections == 1 ? "" : "s");
    if (!device.events.empty()) {
        text += ", lines " + std::to_string(device.events.front().line) + " to " +
                std::to_string(device.events.back().line);
    }
    return text + "\n";
}

}  // namespace

// Empty until an input report has told property "02", so a device whose recording lacks that
// answer can be chosen by path alone.
std::string RecordedDevice::Serial() const {
    const auto found = properties.find("02");
    return found == properties.end() ? std::string() : found->second;
}

std::variant<WireLog, ReadError> ReadWireLog(std::istream& in) { return Reader().Read(in); }

// The pointer returned leads into log, which must outlive it and keep its devices unchanged.
std::variant<const RecordedDevice*, std::string> ChooseDevice(const WireLog& log, const std::string& wanted) {
    std::vector<const RecordedDevice*> chosen;
    for (const RecordedDevice& device : log.devices) {
        // The test for an empty wanted comes first, so a device without a known serial is never
        // matched by its empty one. Paths compare in any letter case, serials exactly.
        if (wanted.empty() || Lower(device.path) == Lower(wanted) || device.Serial() == wanted) chosen.push_back(&device);
    }
    if (chosen.size() == 1) return chosen.front();
    std::string list;
    for (const RecordedDevice& device : log.devices) list += Describe(device);
    if (chosen.empty() && !wanted.empty()) return "no device " + wanted + " in the file; it holds:\n" + list;
    // Reached with several matches, or with none when nothing was asked for and the log holds no
    // device.
    return "the file holds " + std::to_string(chosen.size()) + " devices" + (wanted.empty() ? "" : " of " + wanted) +
           "; choose one with --device PATH-OR-SERIAL:\n" + list;
}

}  // namespace virtual_scanner::replay
