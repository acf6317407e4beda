/*
 * Collects one ProcessFigures per cycle and fits a straight line through each figure, with the
 * sample's position in the list as x. Add() therefore has to be called once per cycle and in
 * order; Slopes() can be called at any point and fits all samples so far.
 */
#include "service_object/com/tests/stress/GrowthFit.h"

#include <cstdio>

namespace stress {

double Slope(const std::vector<double>& y) {
    const size_t n = y.size();
    // A single value would make sxx 0 and the division below 0/0; from two values on sxx is
    // positive.
    if (n < 2) return 0;
    double meanX = 0;
    double meanY = 0;
    for (size_t i = 0; i < n; ++i) {
        meanX += static_cast<double>(i);
        meanY += y[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxy = 0;
    double sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - meanX;
        sxy += dx * (y[i] - meanY);
        sxx += dx * dx;
    }
    // For 10, 11, 12 the means are 1 and 11, sxy is 2 and sxx is 2, so the slope is 1.
    return sxy / sxx;
}

void GrowthFit::Add(const ProcessFigures& figures) { samples_.push_back(figures); }

bool GrowthFit::HandlesReadable() const {
    for (const ProcessFigures& figures : samples_) {
        // One unreadable count (negative) spoils the handle slope, since Slopes() would fit it
        // like a real number. No samples also count as unreadable.
        if (figures.handles < 0) return false;
    }
    return !samples_.empty();
}

Growth GrowthFit::Slopes() const {
    std::vector<double> handles;
    std::vector<double> privateKiB;
    std::vector<double> workingSetKiB;
    for (const ProcessFigures& figures : samples_) {
        handles.push_back(static_cast<double>(figures.handles));
        privateKiB.push_back(static_cast<double>(figures.privateBytes) / 1024.0);
        workingSetKiB.push_back(static_cast<double>(figures.workingSet) / 1024.0);
    }
    Growth growth;
    growth.handlesPerCycle = Slope(handles);
    growth.privateKiBPerCycle = Slope(privateKiB);
    growth.workingSetKiBPerCycle = Slope(workingSetKiB);
    growth.samples = static_cast<int>(samples_.size());
    return growth;
}

std::string Describe(const Growth& growth) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "growth per cycle (least squares over %d cycles): %+.3f handles, %+.1f KiB private, %+.1f KiB "
                  "working set",
                  growth.samples, growth.handlesPerCycle, growth.privateKiBPerCycle, growth.workingSetKiBPerCycle);
    return line;
}

}  // namespace stress
