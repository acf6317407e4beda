// ScanvettaCheck's command line:
//   ScanvettaCheck.exe DEVICENAME [--junit FILE] [--report FILE] [--scan-with "COMMAND"]
//                      [--unplug-with "COMMAND" --plug-with "COMMAND"] [--interactive] [--timeout SECONDS]
// Parsing only; what the options mean is said where they are used.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace tool::check {

inline constexpr unsigned kDefaultTimeoutSeconds = 10;
inline constexpr unsigned kMaxTimeoutSeconds = 3600;

struct CheckOptions {
    std::wstring deviceName;
    std::wstring junitFile;    // empty: none
    std::wstring reportFile;   // empty: none
    std::wstring scanWith;     // a command line, run without a shell; empty: none
    std::wstring unplugWith;
    std::wstring plugWith;
    bool interactive = false;
    bool help = false;
    unsigned timeoutSeconds = kDefaultTimeoutSeconds;

    unsigned TimeoutMs() const { return timeoutSeconds * 1000; }
};

// arguments without the program's name. The options, or a one-line reason they are refused.
std::variant<CheckOptions, std::wstring> ParseCheckOptions(const std::vector<std::wstring>& arguments);

// The usage text, several lines.
const wchar_t* CheckUsage();

}  // namespace tool::check
