// How fast the process's figures grow over the cycles of a stress run: the least-squares slope
// of handles, private bytes and working set against the cycle number, over every cycle
// measured. A leak of one handle per cycle shows as a slope near 1 whatever the count of
// cycles, while a cache that fills once, or noise at either end, moves it little.
#pragma once

#include "service_object/com/tests/stress/ProcessFigures.h"

#include <string>
#include <vector>

namespace stress {

struct Growth {
    double handlesPerCycle = 0;
    double privateKiBPerCycle = 0;
    double workingSetKiBPerCycle = 0;
    int samples = 0;
};

class GrowthFit {
public:
    // The figures after one more cycle.
    void Add(const ProcessFigures& figures);
    // Needs at least two samples; with fewer, every slope is 0.
    Growth Slopes() const;
    bool HandlesReadable() const;

private:
    std::vector<ProcessFigures> samples_;
};

// Least-squares slope of y against 0, 1, 2, ...; 0 for fewer than two values.
double Slope(const std::vector<double>& y);

// "0.02 handles, 1.3 KiB private, 2.0 KiB working set per cycle over 98 cycles"
std::string Describe(const Growth& growth);

}  // namespace stress
