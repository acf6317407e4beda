/*
 * Sums up a run as counts and an exit code, and formats version numbers.
 */
#include "tool/check/RunReport.h"

namespace tool::check {

size_t RunReport::Count(Verdict verdict) const {
    size_t count = 0;
    for (const CheckResult& result : results) count += result.verdict == verdict ? 1 : 0;
    return count;
}

int RunReport::ExitCode() const {
    if (!cannotRun.empty()) return 2;
    return Count(Verdict::Fail) > 0 ? 1 : 0;
}

std::wstring VersionText(long version) {
    // The middle part of 1014002: 1014002 / 1000 is 1014, and 1014 % 1000 is 14.
    return std::to_wstring(version / 1000000) + L"." + std::to_wstring(version / 1000 % 1000) + L"." +
           std::to_wstring(version % 1000);
}

}  // namespace tool::check
