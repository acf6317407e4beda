/*
 * Logs the exception a CallGuarded catch block is handling and picks the HRESULT that stands for
 * it.
 */
#include "platform/com/ComGuard.h"

namespace platform::com {

HRESULT FailureOfCurrentException(const char* subsystem, const char* method) noexcept {
    return platform::diag::LogCurrentException(subsystem, method) == platform::diag::ExceptionKind::OutOfMemory
               ? E_OUTOFMEMORY
               : E_UNEXPECTED;
}

}  // namespace platform::com
