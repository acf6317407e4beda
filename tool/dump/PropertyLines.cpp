/*
 * Builds the text of single report lines. The other builders turn their value into words and pass
 * it to PropertyLine, so the prefix and the separator are set in one place.
 */
#include "tool/dump/PropertyLines.h"

#include "tool/names/NameTables.h"

#include <iterator>

namespace tool {

namespace {

// Each list's constants are 0, 1, 2...: the value is the index.
constexpr std::wstring_view kBinaryConversions[] = {L"OPOS_BC_NONE", L"OPOS_BC_NIBBLE", L"OPOS_BC_DECIMAL"};
constexpr std::wstring_view kPowerReportings[] = {L"OPOS_PR_NONE", L"OPOS_PR_STANDARD", L"OPOS_PR_ADVANCED"};
constexpr std::wstring_view kPowerNotifies[] = {L"OPOS_PN_DISABLED", L"OPOS_PN_ENABLED"};

// N comes from the array itself, so a list can grow without a change here.
template <std::size_t N>
std::optional<std::wstring_view> NameAt(const std::wstring_view (&names)[N], long value) {
    // The bounds check comes before the indexing: with three names, 2 gives the last one, while -1
    // and 3 give nullopt.
    if (value < 0 || static_cast<unsigned long>(value) >= N) return std::nullopt;
    return names[value];
}

}  // namespace

std::wstring PropertyLine(std::wstring_view label, std::wstring_view value) {
    std::wstring line = L"Scanner: ";
    line.append(label).append(L" : ").append(value);
    return line;
}

std::wstring TrueFalseLine(std::wstring_view label, bool value) {
    return PropertyLine(label, value ? L"True" : L"False");
}

std::wstring NumberLine(std::wstring_view label, long value) { return PropertyLine(label, std::to_wstring(value)); }

std::wstring ResultCodeLine(std::wstring_view label, long value) {
    return PropertyLine(label, ResultCodeToText(value));
}

std::optional<std::wstring> ListedLine(std::wstring_view label, ValueList list, long value) {
    // Stays empty when NameAt finds no name, and then no line is built, not even the label.
    std::optional<std::wstring_view> name;
    switch (list) {
        case ValueList::kBinaryConversion: name = NameAt(kBinaryConversions, value); break;
        case ValueList::kCapPowerReporting: name = NameAt(kPowerReportings, value); break;
        case ValueList::kPowerNotify: name = NameAt(kPowerNotifies, value); break;
    }
    if (!name) return std::nullopt;
    return PropertyLine(label, *name);
}

}  // namespace tool
