#include "platform/diag/LevelSetting.h"

namespace platform::diag {

std::optional<Level> LevelFromNumber(unsigned long value) noexcept {
    if (value > static_cast<unsigned long>(Level::Trace)) return std::nullopt;
    return static_cast<Level>(value);
}

std::optional<Level> ParseLevel(std::string_view text) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
    return LevelFromNumber(static_cast<unsigned long>(text[0] - '0'));
}

}  // namespace platform::diag
