/*
 * Turns the argument list into a ScannerOptions, or into one sentence saying why it is refused. A
 * single pass walks the list: help flags stand alone, and an option of another kind takes the
 * argument after it as its value. Text options are matched against a table that points into the
 * result, numbers and choices in an if chain with their own checks. The first problem ends the
 * parse, so the caller gets either finished options or one message. The help text is a plain
 * literal and must be kept in step with the parser by hand.
 */
#include "virtual_scanner/ScannerOptions.h"

#include "platform/hid/HidSettings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace virtual_scanner {
namespace {

constexpr size_t kMaxTextLength = 200;  // keeps every answer well inside what a host collects

// Takes a whole text of decimal digits from low to high, both included, and writes *value only on
// success. With 0 to 4096, "65" gives 65, "65x" fails on the leftover x and "4097" on the upper
// bound.
bool ParseNumber(const std::string& text, long low, long high, long* value) {
    // strtol alone would skip leading blanks and accept a sign, so a digit is required first: "
    // 5", "+5" and "-5" are refused. The cast matters because isdigit is undefined for a negative
    // char.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    // strtol sets errno on overflow but does not clear it on success; a value left by an earlier
    // call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < low || number > high) return false;
    *value = number;
    return true;
}

// A text that goes into a response field must not end that field early.
std::optional<std::string> CheckText(const std::string& option, const std::string& value, const char* field) {
    // Counts bytes, and exactly 200 still passes. The number is written out in the message too, so
    // it changes together with kMaxTextLength.
    if (value.size() > kMaxTextLength) return option + " takes at most 200 characters";
    // With the field PropSet, the value "A</PropSet>B" would reach the host as "A" followed by
    // stray text.
    if (value.find(std::string("</") + field + ">") != std::string::npos) {
        return option + " must not contain </" + field + ">";
    }
    return std::nullopt;
}

}  // namespace

// A repeated option overwrites the earlier one: "--serial A --serial B" leaves B. The default IDs
// are set first, so they hold only where --vid or --pid is absent.
std::variant<ScannerOptions, std::string> ParseScannerOptions(const std::vector<std::string>& arguments,
                                                              uint16_t defaultVendorId, uint16_t defaultProductId) {
    ScannerOptions options;
    options.vendorId = defaultVendorId;
    options.productId = defaultProductId;
    // The table below stores pointers through this reference, so an accepted text lands directly
    // in the result.
    DeviceInformation& info = options.information;

    struct TextOption {
        const char* name;
        std::string* target;
        // The response field the value travels in; CheckText looks for the closing tag of that
        // field only.
        const char* field;
    };
    const TextOption textOptions[] = {
        {"--model", &info.model, "PropSet"},
        {"--serial", &info.serialNumber, "PropSet"},
        {"--manufacture-date", &info.manufactureDate, "PropSet"},
        {"--installation-date", &info.installationDate, "PropSet"},
        {"--mechanical-revision", &info.mechanicalRevision, "PropSet"},
        {"--firmware-revision", &info.firmwareRevision, "PropSet"},
        {"--interface", &info.interfaceName, "PropSet"},
        {"--version", &info.version, "MVer"},
    };

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Parsing goes on after a help flag, so a later mistake still wins: "--help --vid" is
        // refused because --vid has no value.
        if (option == "--help" || option == "-h" || option == "/?") {
            options.help = true;
            continue;
        }
        // Keeps the ++i below inside the list. It runs before the name is looked up, so an unknown
        // option in last place is reported as lacking a value, not as unknown.
        if (i + 1 >= arguments.size()) return option + " needs a value (--help lists the options)";
        // Whatever follows is the value, even if it looks like an option: "--model --help" sets
        // the model to "--help" and asks for no help.
        const std::string& value = arguments[++i];

        bool handled = false;
        for (const TextOption& text : textOptions) {
            if (option == text.name) {
                if (auto problem = CheckText(option, value, text.field)) return *problem;
                *text.target = value;
                handled = true;
            }
        }
        if (handled) continue;

        long number = 0;
        if (option == "--vid" || option == "--pid" || option == "--attributes-vid" || option == "--attributes-pid") {
            auto id = platform::hid::ParseHexId(value);
            if (!id) return option + " needs a hexadecimal ID from 0 to FFFF";
            // The four names share one parse and at most one of these lines applies. The
            // attributes IDs stay unset without their options, which differs from being set to 0.
            if (option == "--vid") options.vendorId = *id;
            if (option == "--pid") options.productId = *id;
            if (option == "--attributes-vid") options.attributesVendorId = *id;
            if (option == "--attributes-pid") options.attributesProductId = *id;
        } else if (option == "--input-report-length" || option == "--output-report-length") {
            // Short lengths are allowed on purpose: hosts must refuse such devices.
            if (!ParseNumber(value, 0, 4096, &number)) return option + " needs a length from 0 to 4096";
            (option == "--input-report-length" ? options.inputReportLength : options.outputReportLength) =
                static_cast<uint16_t>(number);
        } else if (option == "--report-id") {
            if (!ParseNumber(value, 0, 255, &number)) return "--report-id needs a number from 0 to 255";
            // The range check above makes this narrowing lossless.
            options.reportId = static_cast<uint8_t>(number);
        } else if (option == "--instance") {
            options.instance = value;
        } else if (option == "--send") {
            options.send = value;
        } else if (option == "--path-case") {
            if (value != "lower" && value != "upper") return "--path-case needs lower or upper";
            options.upperCasePath = value == "upper";
        } else {
            return "unknown option " + option + " (--help lists the options)";
        }
    }
    // Checked after the loop, so --send and --instance may come in either order. An empty instance
    // counts as none: the name would be made up, and nobody could address it.
    if (options.send && options.instance.empty()) return "--send needs --instance NAME of the running scanner";
    return options;
}

// The defaults quoted here (65, 65, 2, lower) repeat the initialisers of ScannerOptions; changing
// one of those means changing this text.
std::string ScannerOptionsHelp() {
    return "Usage: MorvantixVirtualScanner [options]\n"
           "Publishes one virtual HID barcode scanner, prints \"ready\" once it can be opened, then reads\n"
           "commands from standard input, one per line, and answers each with one line:\n"
           "\"ok\", \"ok VALUE\" or \"error: <why>\".\n"
           "\n"
           "Device:\n"
           "  --vid HEX                   vendor ID in the device path (default: the configured VendorId)\n"
           "  --pid HEX                   product ID in the device path (default: the configured ProductId)\n"
           "  --attributes-vid HEX        vendor ID the device reports, if not the path's\n"
           "  --attributes-pid HEX        product ID the device reports, if not the path's\n"
           "  --instance TEXT             instance part of the device path (default: made up); with it,\n"
           "                              other programs can send commands (--send)\n"
           "  --send COMMAND              with --instance: send COMMAND to the running scanner of that\n"
           "                              instance, print what it answers (for scan: the label) and end;\n"
           "                              exit code 0 ok, 1 an error answer, 2 no such scanner runs\n"
           "  --path-case lower|upper     letter case of the device path (default: lower, as Windows)\n"
           "  --input-report-length N     input report length with the report ID byte (default 65)\n"
           "  --output-report-length N    output report length with the report ID byte (default 65)\n"
           "  --report-id N               report ID of every report (default 2)\n"
           "Scanner:\n"
           "  --model TEXT                device information 01\n"
           "  --serial TEXT               device information 02, and the HID serial-number string\n"
           "  --manufacture-date TEXT     device information 03\n"
           "  --installation-date TEXT    device information 04\n"
           "  --mechanical-revision TEXT  device information 05\n"
           "  --firmware-revision TEXT    device information 06\n"
           "  --interface TEXT            device information 07\n"
           "  --version TEXT              the answer to the version request (MVer)\n"
           "  --help                      this text\n"
           "\n"
           "Commands:\n"
           "  scan TEXT      send one scan: TEXT is the symbology code and the label (e.g. scan 0014901234567894)\n"
           "  badlen TEXT    a scan whose DLen is one too large\n"
           "  partial TEXT   the first half of a scan message, never the rest\n"
           "  raw HEX        these bytes as report payloads, even while scanning is off\n"
           "  unplug, plug   remove the device / bring it back\n"
           "  split N MS     later messages go out over N reports, MS ms apart (split 1 0 restores)\n"
           "  mute on|off    stop / resume answering requests\n"
           "  err N          answer requests with Err N (err 0 restores)\n"
           "  delay MS       answer requests MS ms late\n"
           "  get NN         show property NN as last written (get 81: the good scan count)\n"
           "  count T        how many requests of message type T have arrived\n"
           "  help           list the commands\n"
           "  quit           remove the device and end (so does the end of input)\n";
}

}  // namespace virtual_scanner
