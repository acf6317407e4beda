/*
 * Builds the report texts for a health check and for the statistics methods, purely from the
 * arguments.
 */
#include "tool/pages/PageTexts.h"

#include <iterator>

namespace tool {

std::optional<std::wstring> CheckHealthEntry(int selectedIndex) {
    constexpr std::wstring_view kNames[] = {L"OPOS_CH_INTERNAL", L"OPOS_CH_EXTERNAL", L"OPOS_CH_INTERACTIVE"};
    // This compares the counts, not the order: reordering the level list means reordering these
    // names too.
    static_assert(std::size(kNames) == std::size(kHealthLevels));
    // Valid indexes are 0 to 2, so -1 and 3 both give no entry.
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= std::size(kNames)) return std::nullopt;
    return L"Scanner: Set Check Health : " + std::wstring(kNames[selectedIndex]);
}

std::wstring StatisticsEntry(StatisticsAction action, long returned) {
    std::wstring entry = L"Scanner: ";
    switch (action) {
        case StatisticsAction::kRetrieve: entry += L"Retrieve"; break;
        case StatisticsAction::kReset: entry += L"Reset"; break;
        case StatisticsAction::kUpdate: entry += L"Update"; break;
    }
    entry += returned == 0 ? L" Statistics : Success" : L" Statistics : Error";
    return entry;
}

}  // namespace tool
