/*
 * Builds the flat list of checks by calling each suite function in turn; the initializer's order
 * is the run order.
 */
#include "tool/check/Checks.h"

namespace tool::check {

std::vector<Check> AllChecks() {
    std::vector<Check> all;
    for (auto suite : {OpenChecks, BeforeClaimChecks, ClaimChecks, EnableChecks, DataChecks, HealthChecks,
                       StatisticsChecks, HotPlugChecks, ReleaseChecks}) {
        for (const Check& check : suite()) all.push_back(check);
    }
    return all;
}

}  // namespace tool::check
