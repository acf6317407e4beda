// Where scans and hot plug come from: outside the service object, so that the checks work with
// any scanner. A check that needs a scan asks for one and then waits for what the service object
// makes of it; without a source such a check is skipped, never passed.
#pragma once

#include "tool/check/CheckOptions.h"

#include <memory>
#include <string>

namespace tool::check {

struct SourceOutcome {
    bool ok = false;
    std::wstring expectedLabel;  // a scan's label to expect; empty: any label
    std::wstring why;            // when not ok
};

class InputSources {
public:
    virtual ~InputSources() = default;
    virtual bool CanScan() const = 0;
    virtual bool CanPlug() const = 0;
    // Each returns once the action has been done (a command ended, a person confirmed it).
    virtual SourceOutcome Scan() = 0;
    virtual SourceOutcome Unplug() = 0;
    virtual SourceOutcome Plug() = 0;
};

// From the options: the commands of --scan-with, --unplug-with and --plug-with (each run within
// timeoutMs), or a person at the lane (--interactive), or nothing. nullptr and *why when a
// command's program cannot be run (HelperProgram.h).
std::unique_ptr<InputSources> SourcesFromOptions(const CheckOptions& options, std::wstring* why);

}  // namespace tool::check
