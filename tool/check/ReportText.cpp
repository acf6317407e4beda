/*
 * Puts the run into words, one line at a time. ReportText strings together the same identity,
 * result and summary lines that the console prints singly, so both read alike; text stays wide
 * until a whole line is converted to UTF-8.
 */
#include "tool/check/ReportText.h"

#include "platform/text/TextConversion.h"

namespace tool::check {

std::vector<std::wstring> IdentityLines(const RunIdentity& identity) {
    return {L"device: " + identity.deviceName,
            L"service object: " + identity.serviceObjectDescription + L", version " + identity.serviceObjectVersion,
            L"control object: " + identity.controlObjectDescription + L", version " + identity.controlObjectVersion};
}

std::wstring ResultLine(const CheckResult& result) {
    const wchar_t* tag = result.verdict == Verdict::Pass ? L"PASS" : result.verdict == Verdict::Fail ? L"FAIL" : L"SKIP";
    std::wstring line = std::wstring(tag) + L"  " + result.suite + L": " + result.name;
    // A passed check has no message, so its line ends with the name and no stray colon.
    if (!result.message.empty()) line += L": " + result.message;
    return line;
}

std::wstring SummaryLine(const RunReport& report) {
    return std::to_wstring(report.Count(Verdict::Pass)) + L" passed, " + std::to_wstring(report.Count(Verdict::Fail)) +
           L" failed, " + std::to_wstring(report.Count(Verdict::Skip)) + L" skipped";
}

std::string ReportText(const RunReport& report) {
    std::string text;
    auto add = [&text](const std::wstring& line) { text += platform::text::Utf8(line) + "\r\n"; };
    // A run that could not go on is reported by its reason alone, without results or a summary.
    if (!report.cannotRun.empty()) {
        add(L"cannot run: " + report.cannotRun);
        return text;
    }
    // Without this test an unread identity would give lines with empty descriptions and versions.
    if (report.identity.read) {
        for (const std::wstring& line : IdentityLines(report.identity)) add(line);
    }
    for (const CheckResult& result : report.results) add(ResultLine(result));
    add(SummaryLine(report));
    return text;
}

}  // namespace tool::check
