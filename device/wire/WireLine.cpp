/*
 * Converts wire records to log text and back. The formatters put one line together behind a common
 * prefix. ParseWireText cuts a line up word by word, each step shortening the same view, and
 * passes the remainder with the half-filled record to ParseOpen or ParseReport; the result is the
 * record or a sentence saying what did not match. Nothing is kept between calls, so pieces of a
 * split report come back as separate records. Words are matched exactly and in order, so a format
 * and its parser must change together.
 */
#include "device/wire/WireLine.h"

#include <cstdio>

namespace device::wire {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Connection 0 means none and is left out; ParseWireText accordingly refuses "c0".
std::string Prefix(uint32_t process, uint32_t connection) {
    std::string text = "p" + std::to_string(process);
    if (connection != 0) text += " c" + std::to_string(connection);
    return text;
}

// Splits off the next word (up to a blank); the rest without its leading blank.
std::string_view NextWord(std::string_view& text) {
    // Without a blank, find gives npos: the whole text is the word and the rest becomes empty. Two
    // blanks in a row give an empty word, which the parsers refuse.
    const size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

// A decimal number of at most 10 digits, no more than limit.
bool Number(std::string_view word, uint64_t limit, uint64_t& value) {
    // Ten digits reach at most 9999999999, which 64 bits hold, so the sum cannot overflow before
    // it meets the limit; 4294967296 passes here and fails a 32-bit limit below.
    if (word.empty() || word.size() > 10) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= limit;
}

// "p123" / "c4".
bool Tagged(std::string_view word, char tag, uint32_t& value) {
    uint64_t number = 0;
    // The size test comes first, so word[0] exists; the limit makes the narrowing below lossless.
    if (word.size() < 2 || word[0] != tag || !Number(word.substr(1), 0xFFFFFFFFu, number)) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly four digits always fit 16 bits: "1A2B" runs through 1, 0x1A and 0x1A2 to 0x1A2B. On
// failure value may be half built.
bool HexId(std::string_view word, uint16_t& value) {
    if (word.size() != 4) return false;
    value = 0;
    for (char c : word) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return true;
}

// "WORD VALUE" pairs of an open line, in their order.
bool Expect(std::string_view& rest, std::string_view word) { return NextWord(rest) == word; }

// Each condition consumes its keyword, then its value, left to right. "id" occurs twice, and only
// its position tells the input ID from the output ID.
std::variant<WireRecord, std::string> ParseOpen(WireRecord record, std::string_view rest) {
    OpenedDevice& device = record.device;
    uint64_t number = 0;
    if (!Expect(rest, "vid") || !HexId(NextWord(rest), device.vendorId)) return "open: no vid";
    if (!Expect(rest, "pid") || !HexId(NextWord(rest), device.productId)) return "open: no pid";
    if (!Expect(rest, "in") || !Number(NextWord(rest), kMaxReportLength, number)) return "open: no input report length";
    device.inputReportLength = static_cast<uint16_t>(number);
    if (!Expect(rest, "id") || !Number(NextWord(rest), 255, number)) return "open: no input report ID";
    device.inputReportId = static_cast<uint8_t>(number);
    if (!Expect(rest, "out") || !Number(NextWord(rest), kMaxReportLength, number)) return "open: no output report length";
    device.outputReportLength = static_cast<uint16_t>(number);
    if (!Expect(rest, "id") || !Number(NextWord(rest), 255, number)) return "open: no output report ID";
    device.outputReportId = static_cast<uint8_t>(number);
    if (!Expect(rest, "labels")) return "open: no labels word";
    const std::string_view labels = NextWord(rest);
    if (labels != "masked" && labels != "unmasked") return "open: labels neither masked nor unmasked";
    device.masked = labels == "masked";
    if (!Expect(rest, "path") || rest.empty()) return "open: no device path";
    // The path comes last and takes all that remains, blanks included.
    device.path.assign(rest);
    return record;
}

std::variant<WireRecord, std::string> ParseReport(WireRecord record, std::string_view rest) {
    const std::string_view hex = NextWord(rest);
    // Two digits make a byte, so an odd count means a damaged line. The size limit is the one the
    // recorder splits by.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > kMaxBytesPerLine) return "a report without its bytes";
    record.bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return "a report whose bytes are not hexadecimal";
        record.bytes.push_back(static_cast<char>(high * 16 + low));
    }
    // The text beside the bytes is for a person; the bytes alone count.
    return record;
}

}  // namespace

std::string FormatOpen(uint32_t process, uint32_t connection, const OpenedDevice& device) {
    // The widest values give 78 characters, so nothing is cut; the path, whose length has no bound
    // here, is appended outside the buffer.
    char ids[128];
    std::snprintf(ids, sizeof ids, " open vid %04X pid %04X in %u id %u out %u id %u labels %s path ",
                  unsigned{device.vendorId}, unsigned{device.productId}, unsigned{device.inputReportLength},
                  unsigned{device.inputReportId}, unsigned{device.outputReportLength},
                  unsigned{device.outputReportId}, device.masked ? "masked" : "unmasked");
    return Prefix(process, connection) + ids + device.path;
}

std::string FormatClose(uint32_t process, uint32_t connection) { return Prefix(process, connection) + " close"; }

std::string FormatReport(uint32_t process, uint32_t connection, bool input, std::string_view bytes, bool continued) {
    std::string text = Prefix(process, connection);
    text += input ? " in" : " out";
    if (continued) text += '+';
    text += ' ';
    // Three characters a byte, two digits and one of text, plus three for " |" and the closing
    // bar.
    text.reserve(text.size() + bytes.size() * 3 + 3);
    for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside kHex.
        const unsigned char byte = static_cast<unsigned char>(c);
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    text += " |";
    // Bytes from 0x80 up become '.' whether char is signed or not. A '|' in the data stays as it
    // is, so the bars do not reliably delimit the text.
    for (char c : bytes) text += c >= 0x20 && c < 0x7F ? c : '.';
    text += '|';
    return text;
}

std::string FormatDeviceChange(uint32_t process, bool arrival, std::string_view path) {
    std::string text = Prefix(process, 0);
    text += arrival ? " arrival " : " removal ";
    text.append(path);
    return text;
}

std::variant<WireRecord, std::string> ParseWireText(std::string_view text) {
    WireRecord record;
    if (!Tagged(NextWord(text), 'p', record.process)) return "no process (p<number>) at the start";
    std::string_view word = NextWord(text);
    // Tested before the connection, because these lines carry none.
    if (word == "removal" || word == "arrival") {
        if (text.empty()) return std::string(word) + " without a device path";
        record.kind = word == "arrival" ? WireRecord::Kind::Arrival : WireRecord::Kind::Removal;
        record.device.path.assign(text);
        return record;
    }
    if (!Tagged(word, 'c', record.connection) || record.connection == 0) return "no connection (c<number>)";
    word = NextWord(text);
    if (word == "open") {
        record.kind = WireRecord::Kind::Open;
        return ParseOpen(std::move(record), text);
    }
    if (word == "close") {
        record.kind = WireRecord::Kind::Close;
        return record;
    }
    if (word == "in" || word == "in+" || word == "out" || word == "out+") {
        // The first letter tells in from out, a final '+' that the report goes on in the next
        // line.
        record.kind = word[0] == 'i' ? WireRecord::Kind::Input : WireRecord::Kind::Output;
        record.continued = word.back() == '+';
        return ParseReport(std::move(record), text);
    }
    // At most 20 characters are quoted, which keeps the message short for a damaged line.
    return "unknown wire record \"" + std::string(word.substr(0, 20)) + "\"";
}

}  // namespace device::wire
