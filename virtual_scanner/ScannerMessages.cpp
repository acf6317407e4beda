/*
 * Makes the bytes that go to the host and puts together those that come from it. Outward, a data
 * message is built and then cut into payloads that give it back when joined in order. Inward, each
 * report is stripped to its text, and the assembler collects such text until a whole request
 * parses. Only the assembler keeps state between calls.
 */
#include "virtual_scanner/ScannerMessages.h"

#include "protocol/MXMessage.h"

#include <algorithm>
#include <cctype>

namespace virtual_scanner {

using Communication::OPOS::MXMessage;

std::string DataMessage(const std::string& text, int lengthError) {
    MXMessage message;
    message.AddIntField("MType", 2);
    message.AddIntField("DLen", static_cast<int32_t>(text.size()) + lengthError);
    message.AddField("DMain", text);
    return message.ToString();
}

std::vector<std::string> SplitIntoReports(const std::string& message, size_t payloadCapacity, unsigned parts) {
    std::vector<std::string> pieces;
    if (message.empty() || payloadCapacity == 0) return pieces;
    const size_t needed = (message.size() + payloadCapacity - 1) / payloadCapacity;
    // Never more pieces than bytes, so none is empty, and never fewer than the capacity demands.
    // With 10 bytes, a capacity of 4 and parts 1, needed is 3 and count is 3; base is 3 and larger
    // is 1, so the sizes are 4, 3 and 3.
    const size_t count = std::min(message.size(), std::max<size_t>(needed, std::max(parts, 1u)));
    const size_t base = message.size() / count;
    const size_t larger = message.size() % count;
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t size = base + (i < larger ? 1 : 0);
        pieces.push_back(message.substr(offset, size));
        offset += size;
    }
    return pieces;
}

std::optional<std::string> ParseHexBytes(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
        const int lower = std::tolower(static_cast<unsigned char>(c));
        return lower <= '9' ? lower - '0' : lower - 'a' + 10;
    };
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "3C" high is 3 and low is 12, which gives the byte 60, the character "<".
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string ReportPayload(const std::vector<uint8_t>& report) {
    if (report.size() < 2) return {};
    const auto begin = report.begin() + 1;
    const auto end = std::find(begin, report.end(), 0);
    return std::string(begin, end);
}

void RequestAssembler::Add(const std::string& bytes) { pending_ += bytes; }

// Gives one request per call, so a caller repeats it until it returns nothing; several requests
// may have come in one Add.
std::optional<std::string> RequestAssembler::Next() {
    for (;;) {
        MXMessage probe;
        const size_t consumed = probe.ParseKeys(pending_);
        if (consumed > 0) {
            std::string request = pending_.substr(0, consumed);
            pending_.erase(0, consumed);
            return request;
        }
        // An envelope that has ended and still does not parse never will (empty, or blocked by
        // an unclosed "<" in front of it): drop it and look at what follows.
        const size_t end = pending_.find(Communication::OPOS::kEnvelopeEnd);
        if (end == std::string::npos) break;
        pending_.erase(0, end + Communication::OPOS::kEnvelopeEnd.size());
    }
    // Reached only when no ended envelope is left, so whole requests are handed out first however
    // much is pending.
    if (pending_.size() > kMaxPending) pending_.clear();
    return std::nullopt;
}

}  // namespace virtual_scanner
