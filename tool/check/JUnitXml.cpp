/*
 * Builds the whole JUnit report as one UTF-8 string, with one testsuite element for each distinct
 * suite in the results. A suite's totals stand in its opening tag, ahead of its cases, so the
 * cases are collected in a separate string while they are counted. Texts taken from the report go
 * through Escaped before they are put into the markup.
 */
#include "tool/check/JUnitXml.h"

#include "platform/text/TextConversion.h"

#include <vector>

namespace tool::check {
namespace {

// Works in two passes: the first replaces what XML 1.0 cannot hold in any form, the second writes
// markup characters as references. The second can go byte by byte, because in UTF-8 the bytes of a
// non-ASCII character are all 0x80 or above and match no case.
std::string Escaped(const std::wstring& text) {
    std::wstring clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        // A valid surrogate pair is copied whole and the index moves past its second half: D83D
        // DE00 stays one character, while D83D alone becomes a question mark.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            clean += c;
            clean += text[++i];
        } else if (high || low || (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || c == 0xFFFE || c == 0xFFFF) {
            clean += L'?';
        } else {
            clean += c;
        }
    }
    std::string out;
    for (char c : platform::text::Utf8(clean)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Line ends and tabs are written as references because a parser turns literal ones in
            // an attribute into spaces, which would run a message's lines together.
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c;
        }
    }
    return out;
}

// Pads the fraction to three digits: 1005 ms gives 1 and 5, hence 1.005. The remainder is at most
// 999, so 3 minus its length cannot go below zero.
std::string Seconds(unsigned milliseconds) {
    std::string fraction = std::to_string(milliseconds % 1000);
    return std::to_string(milliseconds / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

// Adds the quotes but escapes nothing, so value must already be fit for an attribute.
std::string Attribute(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }

std::string Properties(const RunIdentity& identity) {
    const std::pair<const char*, std::wstring> properties[] = {
        {"DeviceName", identity.deviceName},
        {"ServiceObjectDescription", identity.serviceObjectDescription},
        {"ServiceObjectVersion", identity.serviceObjectVersion},
        {"ControlObjectDescription", identity.controlObjectDescription},
        {"ControlObjectVersion", identity.controlObjectVersion}};
    std::string out = "    <properties>\n";
    for (const auto& [name, value] : properties) {
        out += "      <property" + Attribute("name", name) + Attribute("value", Escaped(value)) + "/>\n";
    }
    return out + "    </properties>\n";
}

}  // namespace

std::string JUnitXml(const RunReport& report) {
    // Suites in the order their first check ran.
    std::vector<std::wstring> suites;
    for (const CheckResult& result : report.results) {
        bool known = false;
        for (const std::wstring& suite : suites) known = known || suite == result.suite;
        if (!known) suites.push_back(result.suite);
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites" + Attribute("name", "ScanvettaCheck") + Attribute("tests", std::to_string(report.results.size())) +
           Attribute("failures", std::to_string(report.Count(Verdict::Fail))) + Attribute("errors", "0") +
           Attribute("skipped", std::to_string(report.Count(Verdict::Skip))) +
           Attribute("time", Seconds(report.milliseconds)) + ">\n";
    for (const std::wstring& suite : suites) {
        size_t tests = 0, failures = 0, skipped = 0;
        unsigned milliseconds = 0;
        std::string cases;
        // Goes through all results again for each suite, so checks of one suite end up together
        // even if others ran between them.
        for (const CheckResult& result : report.results) {
            if (result.suite != suite) continue;
            ++tests;
            // The suite's time is the sum of its checks, whereas the testsuites element carries
            // the run's own figure, so the two need not agree.
            milliseconds += result.milliseconds;
            cases += "    <testcase" + Attribute("classname", "ScanvettaCheck." + Escaped(suite)) +
                     Attribute("name", Escaped(result.name)) + Attribute("time", Seconds(result.milliseconds));
            if (result.verdict == Verdict::Pass) {
                cases += "/>\n";
                continue;
            }
            cases += ">\n";
            if (result.verdict == Verdict::Fail) {
                ++failures;
                cases += "      <failure" + Attribute("message", Escaped(result.message)) +
                         Attribute("type", "UnifiedPOS") + ">" + Escaped(result.suite + L": " + result.name + L"\n" +
                                                                       result.message) +
                         "</failure>\n";
            } else {
                // Reached by every verdict other than Pass and Fail.
                ++skipped;
                cases += "      <skipped" + Attribute("message", Escaped(result.message)) + "/>\n";
            }
            cases += "    </testcase>\n";
        }
        out += "  <testsuite" + Attribute("name", Escaped(suite)) + Attribute("tests", std::to_string(tests)) +
               Attribute("failures", std::to_string(failures)) + Attribute("errors", "0") +
               Attribute("skipped", std::to_string(skipped)) + Attribute("time", Seconds(milliseconds)) + ">\n";
        // The same identity is repeated in each suite, ahead of its cases.
        out += Properties(report.identity);
        out += cases;
        out += "  </testsuite>\n";
    }
    out += "</testsuites>\n";
    return out;
}

}  // namespace tool::check
