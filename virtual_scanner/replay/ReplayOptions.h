// The virtual scanner program's replay options:
//   --replay FILE [--speed FACTOR] [--loop] [--device PATH-OR-SERIAL]
// Portable: parsing only.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace virtual_scanner::replay {

struct ReplayOptions {
    std::string file;
    double speed = 1.0;  // 2: twice as fast
    bool loop = false;
    std::string device;  // empty: the only one in the file
};

// Whether the arguments ask for a replay at all (they hold --replay).
bool WantsReplay(const std::vector<std::string>& arguments);
// The options, or why they are refused.
std::variant<ReplayOptions, std::string> ParseReplayOptions(const std::vector<std::string>& arguments);
// The lines --help adds for them.
std::string ReplayOptionsHelp();

}  // namespace virtual_scanner::replay
