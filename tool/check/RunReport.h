// What a run found: the results of the checks that ran, in order, and who was checked.
#pragma once

#include <string>
#include <vector>

namespace tool::check {

enum class Verdict { Pass, Fail, Skip };

struct CheckResult {
    std::wstring suite;
    std::wstring name;
    Verdict verdict = Verdict::Pass;
    std::wstring message;   // Fail: the rule, expected and found; Skip: why
    unsigned milliseconds = 0;
};

struct RunIdentity {
    bool read = false;   // the device opened and these were read
    std::wstring deviceName;
    std::wstring serviceObjectDescription;
    std::wstring serviceObjectVersion;   // "1.14.2" as read from the 1mmmrrr number
    std::wstring controlObjectDescription;
    std::wstring controlObjectVersion;
};

struct RunReport {
    RunIdentity identity;
    std::vector<CheckResult> results;
    std::wstring cannotRun;   // set: the checks could not run (exit code 2), and why
    unsigned milliseconds = 0;

    size_t Count(Verdict verdict) const;
    int ExitCode() const;     // 2 cannot run, 1 a check failed, else 0
};

// 1014002 as "1.14.2".
std::wstring VersionText(long version);

}  // namespace tool::check
