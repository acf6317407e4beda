/*
 * Builds the stress run's counts by letting environment variables override the defaults set in the
 * struct; each field is passed as its own fallback.
 */
#include "service_object/com/tests/stress/StressCounts.h"

#include <cstdlib>
#include <string>

namespace stress {

namespace {

int CountFrom(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing text such as "20x" leaves end short of the terminator. strtol clamps an overflowing
    // number to the limits of long, so the range check rejects it before the cast.
    if (*end != '\0' || value < 1 || value > 1000000) return fallback;
    return static_cast<int>(value);
}

}  // namespace

StressCounts ReadStressCounts() {
    StressCounts counts;
    counts.cycles = CountFrom("MORVANTIX_STRESS_CYCLES", counts.cycles);
    counts.labels = CountFrom("MORVANTIX_STRESS_LABELS", counts.labels);
    counts.plugs = CountFrom("MORVANTIX_STRESS_PLUGS", counts.plugs);
    counts.releases = CountFrom("MORVANTIX_STRESS_RELEASES", counts.releases);
    counts.shared = CountFrom("MORVANTIX_STRESS_SHARED", counts.shared);
    counts.soakMinutes = CountFrom("MORVANTIX_STRESS_SOAK", counts.soakMinutes);
    return counts;
}

}  // namespace stress
