/*
 * Turns the command line into a ReplayOptions or into the sentence that says why it is refused;
 * WantsReplay only tells whether that parsing is called for.
 */
#include "virtual_scanner/replay/ReplayOptions.h"

#include <cerrno>
#include <cstdlib>

namespace virtual_scanner::replay {

// Looks at each argument by itself, so --replay counts wherever it stands; whether a file follows
// is left to ParseReplayOptions.
bool WantsReplay(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--replay") return true;
    }
    return false;
}

// Stops at the first problem and returns its text. An option given twice keeps its last value.
std::variant<ReplayOptions, std::string> ParseReplayOptions(const std::vector<std::string>& arguments) {
    ReplayOptions options;
    bool haveFile = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--loop") {
            options.loop = true;
            continue;
        }
        // Past this test the option takes a value, so the code below can read one for all three.
        if (option != "--replay" && option != "--speed" && option != "--device") {
            return option + " does not go with --replay (it takes --speed, --loop and --device)";
        }
        if (i + 1 >= arguments.size()) return option + " needs a value";
        // The value is taken as it stands, even when it looks like an option: "--replay --loop"
        // names a file called "--loop" and leaves loop off.
        const std::string& value = arguments[++i];
        if (option == "--replay") {
            options.file = value;
            haveFile = !value.empty();
        } else if (option == "--device") {
            options.device = value;
        } else {
            // strtod sets errno on overflow but does not clear it on success, so an older error
            // would refuse a good number.
            errno = 0;
            char* end = nullptr;
            const double speed = std::strtod(value.c_str(), &end);
            // "2x" fails because end stops at the x. "nan" parses in full, but its comparisons are
            // false, which is why the range is tested as a negated whole.
            if (value.empty() || errno != 0 || *end != '\0' || !(speed >= 0.01 && speed <= 1000)) {
                return "--speed needs a factor from 0.01 to 1000";
            }
            options.speed = speed;
        }
    }
    if (!haveFile) return "--replay needs a file";
    return options;
}

// The exit codes told here are those that Replay::Summary and RunReplay return, so they have to
// change together.
std::string ReplayOptionsHelp() {
    return "\n"
           "Replay (instead of the device options):\n"
           "  --replay FILE               play back the scanner's side of a diagnostics log recorded with\n"
           "                              LogWire 1 or 2: the recorded IDs and report lengths, the reports\n"
           "                              it sent on its own at their recorded offsets, each answer once\n"
           "                              the host's request of that message type has come, unplug and plug\n"
           "  --speed FACTOR              play FACTOR times as fast (default 1)\n"
           "  --loop                      start again at the end (with an unplug and plug where the\n"
           "                              recording begins with the host opening the device)\n"
           "  --device PATH-OR-SERIAL     the device to play where the log holds several\n"
           "  Standard input: quit (or its end) stops early. Exit code 0: every request matched;\n"
           "  3: some did not; 2: the file cannot be replayed.\n";
}

}  // namespace virtual_scanner::replay
