// The service object's diagnostics log. The settings are read here, where the service object is
// assembled, and nowhere deeper: every service object (and every event thread that may outlive
// one) holds the process's log, made from the settings of the moment when none is running, so a
// changed LogLevel takes effect once the application has let all of its scanners go.
#pragma once

#include "platform/diag/Logger.h"

#include <memory>

// nullptr while the settings switch the log off.
std::shared_ptr<platform::diag::Logger> HoldServiceObjectLog();
