#include "protocol/PropertyTable.h"

#include <array>
#include <cstdio>
#include <utility>

namespace Communication::OPOS {

namespace {

// Index 2 has no entry; 8 to 11 are never requested by the service object but are known.
constexpr std::array<std::pair<int32_t, int32_t>, 11> kReadTable{{
    {0, 1}, {1, 2}, {3, 3}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {8, 0}, {9, 21}, {10, 22}, {11, 81},
}};

// The good scan count, written by the statistics.
constexpr std::array<std::pair<int32_t, int32_t>, 1> kWriteTable{{{11, 81}}};

template <size_t N>
std::optional<int32_t> Lookup(const std::array<std::pair<int32_t, int32_t>, N>& table, int32_t index) {
    for (const auto& [key, number] : table) {
        if (key == index) return number;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int32_t> ReadablePropertyNumber(int32_t index) { return Lookup(kReadTable, index); }

std::optional<int32_t> WritablePropertyNumber(int32_t index) { return Lookup(kWriteTable, index); }

std::string PropertyNumberText(int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(number));
    return text;
}

}  // namespace Communication::OPOS
