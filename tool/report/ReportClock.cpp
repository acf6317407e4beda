/*
 * Supplies local or preset times and turns them into stamps; a failed reading travels as an empty
 * optional and ends as an empty string.
 */
#include "tool/report/ReportClock.h"

#include <cwchar>

namespace tool {

std::optional<std::tm> LocalClock::Now() {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return std::nullopt;
    std::tm local{};
#ifdef _WIN32
    // The two platform functions take their arguments in opposite order and report failure
    // differently.
    if (localtime_s(&local, &now) != 0) return std::nullopt;
#else
    if (!localtime_r(&now, &local)) return std::nullopt;
#endif
    return local;
}

void ManualClock::Set(int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 126;  // any valid date: only the time of day is printed
    time.tm_mday = 1;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    time_ = time;
}

std::wstring FormatStamp(const std::optional<std::tm>& time) {
    if (!time) return {};
    wchar_t text[16];
    // wcsftime returns 0 if the text does not fit, which makes the string empty.
    const std::size_t length = std::wcsftime(text, sizeof text / sizeof text[0], L"%H:%M:%S", &*time);
    return std::wstring(text, length);
}

}  // namespace tool
