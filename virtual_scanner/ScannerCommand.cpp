/*
 * Turns one command line into a ScannerCommand or into the reason it is refused; nothing is
 * carried out here. The line is cut at its first blank: the part before it selects a branch, and
 * the part after it is taken verbatim for a label text or as separate words for other arguments.
 * Each branch checks its own arguments and returns at once, so the end of the parser is reached
 * only by a name that matched none. Nothing is kept from one line to the next.
 */
#include "virtual_scanner/ScannerCommand.h"

#include "protocol/OPOSMessage.h"
#include "virtual_scanner/ScannerMessages.h"
#include "virtual_scanner/ScannerModel.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace virtual_scanner {
namespace {

using Kind = ScannerCommand::Kind;

std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, long low, long high, long* value) {
    // strtol would skip leading white space and accept a plus sign; this test on the first
    // character refuses both, so "+5" is no number here.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) return false;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // A lone "-" converts nothing and leaves end on the "-", and "12x" leaves it on the "x", so
    // both fail here; errno catches a number too large for long. *value is written only on
    // success.
    if (errno != 0 || *end != '\0' || number < low || number > high) return false;
    *value = number;
    return true;
}

}  // namespace

std::variant<ScannerCommand, std::string> ParseScannerCommand(const std::string& line) {
    // Only a blank ends the name: a tab stays part of it, and a line that begins with a blank has
    // an empty name.
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    // The label text is everything after the first blank, verbatim.
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const std::vector<std::string> arguments = Words(rest);
    ScannerCommand command;

    if (name == "scan" || name == "badlen" || name == "partial") {
        command.kind = name == "scan" ? Kind::Scan : name == "badlen" ? Kind::BadLength : Kind::Partial;
        // A second blank already counts as text: "scan" followed by two blanks sends a label of
        // one blank.
        if (rest.empty()) return name + " needs the text to send";
        // The text goes between the DMain tags unchanged, so a closing tag inside it would look
        // like the end of the field.
        if (rest.find(Communication::OPOS::OPOSMessage::CloseTag("DMain")) != std::string::npos) {
            return "the text must not contain </DMain>";
        }
        command.text = rest;
        return command;
    }
    if (name == "raw") {
        command.kind = Kind::Raw;
        if (arguments.size() != 1) return "raw needs one run of hexadecimal pairs, e.g. raw 3C4D583E";
        auto bytes = ParseHexBytes(arguments[0]);
        if (!bytes) return "raw needs hexadecimal pairs, e.g. raw 3C4D583E";
        command.text = *bytes;
        return command;
    }
    auto noArguments = [&](Kind kind) -> std::variant<ScannerCommand, std::string> {
        // Blanks after the name pass, since Words drops them.
        if (!arguments.empty()) return name + " takes no arguments";
        command.kind = kind;
        return command;
    };
    if (name == "unplug") return noArguments(Kind::Unplug);
    if (name == "plug") return noArguments(Kind::Plug);
    if (name == "help") return noArguments(Kind::Help);
    if (name == "quit") return noArguments(Kind::Quit);
    if (name == "split") {
        command.kind = Kind::Split;
        // The count is tested first, so neither index can run past the end. The limits are spelled
        // out again in the message below and must change together with the constants.
        if (arguments.size() != 2 || !ParseNumber(arguments[0], 1, kMaxSplitParts, &command.first) ||
            !ParseNumber(arguments[1], 0, kMaxMilliseconds, &command.second)) {
            return "split needs N (1-1000 reports) and MS (0-60000 ms)";
        }
        return command;
    }
    if (name == "mute") {
        command.kind = Kind::Mute;
        if (arguments.size() != 1 || (arguments[0] != "on" && arguments[0] != "off")) return "mute needs on or off";
        command.first = arguments[0] == "on" ? 1 : 0;
        return command;
    }
    if (name == "err") {
        command.kind = Kind::Err;
        // The range is that of a 32-bit signed integer. Its low end is written as a difference
        // because 2147483648 does not fit a 32-bit long.
        if (arguments.size() != 1 || !ParseNumber(arguments[0], -2147483647L - 1, 2147483647L, &command.first)) {
            return "err needs a whole number";
        }
        return command;
    }
    if (name == "delay") {
        command.kind = Kind::Delay;
        if (arguments.size() != 1 || !ParseNumber(arguments[0], 0, kMaxMilliseconds, &command.first)) {
            return "delay needs MS (0-60000)";
        }
        return command;
    }
    if (name == "get") {
        command.kind = Kind::Get;
        if (arguments.size() != 1 || !IsPropertyNumber(arguments[0])) return "get needs a two-digit property number";
        // Kept as text so that the leading zero of a number such as 01 survives for the property
        // lookup.
        command.text = arguments[0];
        return command;
    }
    if (name == "count") {
        command.kind = Kind::Count;
        if (arguments.size() != 1 || !ParseNumber(arguments[0], -2147483647L - 1, 2147483647L, &command.first)) {
            return "count needs a message type";
        }
        return command;
    }
    if (name.empty()) return "no command (help lists them)";
    return "unknown command " + name + " (help lists them)";
}

const char* ScannerCommandHelp() {
    return "commands: scan TEXT | badlen TEXT | partial TEXT | raw HEX | unplug | plug | split N MS | "
           "mute on|off | err N | delay MS | get NN | count T | help | quit";
}

}  // namespace virtual_scanner
