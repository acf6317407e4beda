/*
 * Turns the argument list into options or a one-line refusal in a single pass from left to right.
 * Options that take text share a table of names and target fields, while the timeout goes through
 * a number parser of its own. Rules that involve several options wait until the pass is over,
 * because arguments may come in any order. The usage text repeats the option names and has to
 * change with them.
 */
#include "tool/check/CheckOptions.h"

namespace tool::check {
namespace {

// Accepts digits only, with no sign or spaces. Four characters at most keep the value within 9999,
// so the sum cannot overflow: "3600" passes, "0010" gives 10, "0" and "3601" are refused. The
// target is written only on success.
bool ParseSeconds(const std::wstring& text, unsigned* seconds) {
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value == 0 || value > kMaxTimeoutSeconds) return false;
    *seconds = value;
    return true;
}

}  // namespace

std::variant<CheckOptions, std::wstring> ParseCheckOptions(const std::vector<std::wstring>& arguments) {
    CheckOptions options;
    struct Text {
        const wchar_t* name;
        std::wstring* target;
    };
    // The targets point into the local options object, so storing a value through the table fills
    // the result directly.
    const Text texts[] = {{L"--junit", &options.junitFile},      {L"--report", &options.reportFile},
                          {L"--scan-with", &options.scanWith},   {L"--unplug-with", &options.unplugWith},
                          {L"--plug-with", &options.plugWith}};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
            options.help = true;
            continue;
        }
        if (argument == L"--interactive") {
            options.interactive = true;
            continue;
        }
        // Whatever does not start with "--" is taken as the device name, even "-x"; that is why
        // "-h" and "/?" are matched earlier.
        if (argument.rfind(L"--", 0) != 0) {
            if (!options.deviceName.empty()) return L"only one DEVICENAME may be given (\"" + argument + L"\" is a second)";
            options.deviceName = argument;
            continue;
        }
        bool known = false;
        for (const Text& text : texts) {
            if (argument != text.name) continue;
            known = true;
            // The next argument is taken as the value whatever it looks like: "--junit --help"
            // names a file "--help". A repeated option keeps its last value.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return argument + L" needs a value";
            *text.target = arguments[++i];
        }
        if (known) continue;
        if (argument == L"--timeout") {
            if (i + 1 >= arguments.size() || !ParseSeconds(arguments[i + 1], &options.timeoutSeconds)) {
                return L"--timeout needs whole seconds from 1 to " + std::to_wstring(kMaxTimeoutSeconds);
            }
            ++i;
            continue;
        }
        return L"unknown option " + argument + L" (--help shows the usage)";
    }
    // Help excuses a missing device name or an unpaired option, but not errors met during the
    // pass: "--help --bogus" is still refused.
    if (options.help) return options;
    if (options.deviceName.empty()) return L"DEVICENAME is missing (--help shows the usage)";
    // True when exactly one of the two is given.
    if (options.unplugWith.empty() != options.plugWith.empty()) {
        return L"--unplug-with and --plug-with go together";
    }
    // The plug command needs no test of its own, since the check above ensures it comes with the
    // unplug command.
    if (options.interactive && (!options.scanWith.empty() || !options.unplugWith.empty())) {
        return L"--interactive asks a person for scans and plugging; it does not go with --scan-with, --unplug-with "
               L"or --plug-with";
    }
    return options;
}

// The default of 10 is written out in the text, so it must be kept in step with
// kDefaultTimeoutSeconds.
const wchar_t* CheckUsage() {
    return L"Usage: ScanvettaCheck.exe DEVICENAME [--junit FILE] [--report FILE] [--scan-with \"COMMAND\"]\n"
           L"                          [--unplug-with \"COMMAND\" --plug-with \"COMMAND\"] [--interactive]\n"
           L"                          [--timeout SECONDS]\n"
           L"Opens DEVICENAME through OPOS.Scanner, checks the service object against the UnifiedPOS rules and\n"
           L"prints PASS, FAIL or SKIP per check, then \"N passed, M failed, K skipped\".\n"
           L"  --junit FILE          also write the results as JUnit XML\n"
           L"  --report FILE         also write the results as text\n"
           L"  --scan-with COMMAND   run COMMAND (no shell) whenever a check needs a scan; the first line it\n"
           L"                        prints is the label to expect (empty: any label)\n"
           L"  --unplug-with COMMAND, --plug-with COMMAND   the same for unplugging and plugging the scanner\n"
           L"  --interactive         ask a person at the lane to scan, unplug and plug instead\n"
           L"  --timeout SECONDS     the bound of every wait (default 10)\n"
           L"Exit code: 0 nothing failed, 1 a check failed, 2 the checks could not run.\n";
}

}  // namespace tool::check
