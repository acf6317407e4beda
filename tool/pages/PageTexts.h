// What the property pages offer and write beyond plain property lines: the health-check levels
// of the "Device Health" page and the outcome lines of the "Statistics" page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tool {

struct HealthLevel {
    std::wstring_view text;  // the level box's item
    long level;              // its item data, the OPOS health-check level
};
// In the order of the level box; index 0 is selected at start and after a successful Close.
inline constexpr HealthLevel kHealthLevels[] = {{L"Internal", 1}, {L"External", 2}, {L"Interactive", 3}};

// The entry of "Check Health" for the selected index of the level box; none for an index that
// names no level (nothing selected gives -1).
std::optional<std::wstring> CheckHealthEntry(int selectedIndex);

enum class StatisticsAction { kRetrieve, kReset, kUpdate };
// "Scanner: <action> Statistics : Success" when the method returned 0, else ": Error". The
// method's own result decides, not ResultCode read afterwards.
std::wstring StatisticsEntry(StatisticsAction action, long returned);

}  // namespace tool
