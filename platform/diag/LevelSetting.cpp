/*
 * Turns numbers and texts of the two log settings into enum values, and gives nullopt for whatever
 * lies outside their range. Each text parser takes its digit from Digit and hands it to the
 * matching number function, so the upper bound holds alike for both sources.
 */
#include "platform/diag/LevelSetting.h"

namespace platform::diag {

std::optional<Level> LevelFromNumber(unsigned long value) noexcept {
    if (value > static_cast<unsigned long>(Level::Trace)) return std::nullopt;
    return static_cast<Level>(value);
}

namespace {

// One decimal digit, surrounding blanks allowed.
std::optional<unsigned long> Digit(std::string_view text) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // After trimming, " 2 " is "2" and yields 2; an empty text, "12" or "-1" fails on its length.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
    return static_cast<unsigned long>(text[0] - '0');
}

}  // namespace

std::optional<Level> ParseLevel(std::string_view text) noexcept {
    const auto digit = Digit(text);
    return digit ? LevelFromNumber(*digit) : std::nullopt;
}

std::optional<WireMode> WireModeFromNumber(unsigned long value) noexcept {
    if (value > static_cast<unsigned long>(WireMode::Unmasked)) return std::nullopt;
    return static_cast<WireMode>(value);
}

std::optional<WireMode> ParseWireMode(std::string_view text) noexcept {
    const auto digit = Digit(text);
    return digit ? WireModeFromNumber(*digit) : std::nullopt;
}

}  // namespace platform::diag
