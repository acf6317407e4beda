// The checks, in the order they run, grouped in suites (a JUnit test suite each). Every check
// judges the service object by UnifiedPOS rules only, never by how ours works, and brings the
// device to the state it needs itself (Session::Arrange), so that a fault fails the checks of
// its rule and not the ones after it.
#pragma once

#include "tool/check/Session.h"

#include <string>
#include <vector>

namespace tool::check {

struct Check {
    const wchar_t* suite;
    const wchar_t* name;
    void (*body)(Session& session);
};

// Thrown when the run cannot go on at all (DEVICENAME unknown to the control): exit code 2.
struct CannotRun {
    std::wstring why;
};

std::vector<Check> AllChecks();

// The suites, in order (one file each).
std::vector<Check> OpenChecks();
std::vector<Check> BeforeClaimChecks();
std::vector<Check> ClaimChecks();
std::vector<Check> EnableChecks();
std::vector<Check> DataChecks();
std::vector<Check> HealthChecks();
std::vector<Check> StatisticsChecks();
std::vector<Check> HotPlugChecks();
std::vector<Check> ReleaseChecks();

}  // namespace tool::check
