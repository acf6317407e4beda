// Portable parsers for the HID settings and the virtual scanner's options.
#include "platform/hid/HidSettings.h"

#include <cctype>

namespace platform::hid {
namespace {

// The casts to unsigned char matter: isspace is undefined for negative char values. Text of blanks
// alone comes back empty.
std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::optional<uint16_t> ParseHexId(const std::string& text) {
    std::string digits = Trimmed(text);
    // The prefix goes before the digits are counted, so "0x1A2B" passes as four digits and a bare
    // "0x" is refused as empty.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
    }
    // Four digits at most keep the value within 0xFFFF, so the final cast loses nothing.
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // "1A2b" builds up as 1, 26, 418, 6699, which is 0x1A2B.
        const int lower = std::tolower(static_cast<unsigned char>(c));
        value = value * 16 + static_cast<unsigned>(lower <= '9' ? lower - '0' : lower - 'a' + 10);
    }
    return static_cast<uint16_t>(value);
}

std::optional<HidBackend> ParseBackend(const std::string& text) {
    const std::string name = Lowered(Trimmed(text));
    if (name == "system") return HidBackend::System;
    if (name == "virtual") return HidBackend::Virtual;
    return std::nullopt;
}

// The names are those ParseBackend accepts, so the result can be parsed back.
const char* BackendName(HidBackend backend) {
    return backend == HidBackend::Virtual ? "virtual" : "system";
}

}  // namespace platform::hid
