/*
 * Splits selection lists into items and items into name and value, turns value text into counts,
 * and escapes device texts for XML. Split, NameOf and ValueOf return views into the caller's text,
 * so that text must outlive the parts. EscapeXml builds a new string. No function keeps state or
 * reports failure: unusual input gives empty parts, 0, a saturated count or '?'.
 */
#include "service_object/statistics/StatisticsText.h"

#include <limits>

namespace StatisticsText {

std::vector<std::string_view> Split(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto comma = text.find(',');
        // With no comma left the length is npos, which substr cuts to the rest, so the last part
        // is stored before the return.
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

std::string_view NameOf(std::string_view item) {
    return item.substr(0, item.find('='));
}

std::string_view ValueOf(std::string_view item) {
    const auto equals = item.find('=');
    return equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
}

int32_t ToCount(std::string_view text) {
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate in 64 bits and stop growing once past the 32-bit range.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The largest value that can still grow is 2147483648, giving at most 21474836489, far
        // inside 64 bits. Later digits are consumed but change nothing.
        if (magnitude <= limit) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (negative) {
        // A magnitude of exactly 2147483648 is the true minimum here, whereas the positive branch
        // has to saturate it to 2147483647.
        return magnitude >= limit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

std::string EscapeXml(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default:
                // A control character is not allowed in an XML document at all, not even as a
                // reference: a device text holding one would leave the document ill-formed.
                escaped += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        }
    }
    return escaped;
}

}  // namespace StatisticsText
