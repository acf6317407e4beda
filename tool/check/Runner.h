// One run: creates the control on its thread, runs every check in order with a Session, and
// collects the results. A check whose call into the service object does not return in time
// fails, and the run ends there with the control thread given up (ControlThread.h).
#pragma once

#include "opos_client/ControlHost.h"
#include "tool/check/CheckOptions.h"
#include "tool/check/Checks.h"
#include "tool/check/ControlThread.h"
#include "tool/check/RunReport.h"
#include "tool/check/Sources.h"

#include <functional>
#include <memory>

namespace tool::check {

// Told about the run as it goes, on the main thread.
struct RunObserver {
    std::function<void(const RunIdentity&)> identified;  // once the device has opened
    std::function<void(const CheckResult&)> checked;     // after each check
};

struct RunOutcome {
    RunReport report;
    // The control thread, stopped at the end of the run; given up when a call hung or it did not
    // end in time. A test that lets the hung call return waits for its end here; the program
    // ends without waiting (TerminateProcess).
    std::unique_ptr<ControlThread> thread;
};

RunOutcome RunChecks(const CheckOptions& options, const opos_client::ControlFactory& factory, InputSources& sources,
                     const RunObserver& observer, const std::vector<Check>& checks = AllChecks());

}  // namespace tool::check
