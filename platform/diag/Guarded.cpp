#include "platform/diag/Guarded.h"

#include "platform/diag/Log.h"

#include <exception>
#include <new>

namespace platform::diag {

ExceptionKind LogCurrentException(const char* subsystem, const char* what) noexcept {
    // Rethrowing is the only portable way to learn what is being handled; every branch ends here.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        Error(subsystem, "%s: out of memory", what);
        return ExceptionKind::OutOfMemory;
    } catch (const std::exception& e) {
        Error(subsystem, "%s: exception: %s", what, e.what());
    } catch (...) {
        Error(subsystem, "%s: unknown exception", what);
    }
    return ExceptionKind::Other;
}

}  // namespace platform::diag
