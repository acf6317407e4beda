// The process's log, which Log(), Error(), Info() and Trace() write to. One is installed where
// a program (or the service object, for each claim) assembles its settings, and lives as long
// as anyone holds it; deep code only writes lines and never looks up a setting.
#pragma once

#include "platform/diag/Logger.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform::diag {

// The installed log while one lives; otherwise make() (called under the installation lock; it
// returns nullptr when logging is off) becomes the installed one. When the last holder lets
// go, the log writes what it has queued and closes its file, on that holder's thread, and
// lines logged afterwards go nowhere until the next one is installed.
std::shared_ptr<Logger> AcquireProcessLog(const std::function<std::unique_ptr<Logger>()>& make);

// Waits until every line logged so far is in the file (release and close call it, so that a
// reader of the file finds what happened). True at once without a log.
bool FlushProcessLog(std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace platform::diag
