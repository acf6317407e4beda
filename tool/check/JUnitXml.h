// The run as JUnit XML, the form CI servers read: <testsuites> with one <testsuite> per suite of
// checks (tests, failures, errors, skipped, time), each with the run's <properties> (the device
// name, the service object's and the control's description and version) and a <testcase> per
// check (classname "ScanvettaCheck.<suite>", name, time in seconds), holding a <failure> with
// message and detail or a <skipped> with message. UTF-8; text escaped, characters XML 1.0 does
// not allow replaced by "?".
#pragma once

#include "tool/check/RunReport.h"

#include <string>

namespace tool::check {

std::string JUnitXml(const RunReport& report);

}  // namespace tool::check
