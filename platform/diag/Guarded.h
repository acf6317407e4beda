// The last line of defence of a thread body or a callback that nobody above can hear: an
// exception that reaches it is written to the log and reported as a failure, instead of ending
// the process (std::terminate) or crossing a boundary that has no way to carry it.
//
//   void Reader::Run() {
//       if (!platform::diag::RunGuarded("reader", "reader thread", [&] { Loop(); })) MarkLost();
//   }
//
// Where a caller needs to tell running out of memory from other faults (a COM method answers
// E_OUTOFMEMORY for the first), call LogCurrentException from its own catch (...).
#pragma once

#include <utility>

namespace platform::diag {

enum class ExceptionKind { OutOfMemory, Other };

// Only inside a catch block: logs the exception being handled as an error line
// "<what>: <exception text>" under subsystem, and says which kind it was.
ExceptionKind LogCurrentException(const char* subsystem, const char* what) noexcept;

// Runs fn(); true when it returned, false when it threw (the exception is logged, then dropped:
// the caller decides what a failed run means, e.g. that the device is lost).
template <class Fn>
bool RunGuarded(const char* subsystem, const char* what, Fn&& fn) noexcept {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (...) {
        LogCurrentException(subsystem, what);
        return false;
    }
}

}  // namespace platform::diag
