// Where the test report's time stamps come from. The program reads the local time; tests set the
// time themselves so that report lines compare byte for byte.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace tool {

class ReportClock {
public:
    // The local time now, or nothing when it cannot be converted.
    virtual std::optional<std::tm> Now() = 0;

protected:
    ~ReportClock() = default;
};

class LocalClock final : public ReportClock {
public:
    std::optional<std::tm> Now() override;
};

// A clock that stands still at the time it was last set to. One owner: the thread that runs the
// report (tests set it between clicks).
class ManualClock final : public ReportClock {
public:
    ManualClock(int hour, int minute, int second) { Set(hour, minute, second); }
    void Set(int hour, int minute, int second);
    // From now on Now() fails, as a clock that cannot be converted does.
    void Break() { time_.reset(); }
    std::optional<std::tm> Now() override { return time_; }

private:
    std::optional<std::tm> time_;
};

// "%H:%M:%S" of the time, or "" when there is none or it does not format.
std::wstring FormatStamp(const std::optional<std::tm>& time);

}  // namespace tool
