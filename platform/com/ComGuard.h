// The edge of every COM method and DLL export of ours. Whoever called it (COM, oleaut32's
// dispatch, an application in another language) cannot unwind our frames, so nothing thrown
// below may cross it: an exception becomes a log line and a failing answer.
//
//   STDMETHODIMP Thing::GetName(BSTR* out) {
//       return platform::com::CallGuarded("so", "GetName", [&] { return Fill(out); });
//   }
//
// A method whose outcome is an OPOS result code passes onFailure, which records that outcome
// (ResultCode, pRC) and returns the method's HRESULT; it is given the HRESULT the failure maps to.
#pragma once

#include "platform/diag/Guarded.h"

#include <windows.h>

#include <utility>

namespace platform::com {

// Only inside a catch block: logs the exception being handled and returns E_OUTOFMEMORY for an
// allocation failure, E_UNEXPECTED for anything else.
HRESULT FailureOfCurrentException(const char* subsystem, const char* method) noexcept;

template <typename Body>
HRESULT CallGuarded(const char* subsystem, const char* method, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return FailureOfCurrentException(subsystem, method);
    }
}

// onFailure(HRESULT) must not throw.
template <typename Body, typename OnFailure>
HRESULT CallGuarded(const char* subsystem, const char* method, Body&& body, OnFailure&& onFailure) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return std::forward<OnFailure>(onFailure)(FailureOfCurrentException(subsystem, method));
    }
}

}  // namespace platform::com
