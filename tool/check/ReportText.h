// The run as a person reads it: the same lines on the console (as the checks run) and in the
// --report file.
#pragma once

#include "tool/check/RunReport.h"

#include <string>
#include <vector>

namespace tool::check {

// "device: ...", "service object: ...", "control object: ..." lines.
std::vector<std::wstring> IdentityLines(const RunIdentity& identity);
// "PASS  suite: name", "FAIL  suite: name: message", "SKIP  suite: name: why".
std::wstring ResultLine(const CheckResult& result);
// "N passed, M failed, K skipped".
std::wstring SummaryLine(const RunReport& report);
// Every line of the run, each ended by "\r\n", as UTF-8.
std::string ReportText(const RunReport& report);

}  // namespace tool::check
