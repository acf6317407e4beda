// A call through COM that failed at the COM level (Invoke returned a failure, or the object raised
// an exception): the HRESULT and the object's own description of the failure, when it gave one.
// Thrown by dispatch wrappers whose callers cannot go on without the call's answer; OPOS outcomes
// are not COM failures and never arrive as this.
#pragma once

#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <string>

namespace platform::com {

class ComError : public std::runtime_error {
public:
    ComError(HRESULT code, std::wstring description)
        : std::runtime_error("COM call failed"), code_(code), description_(std::move(description)) {}

    HRESULT Code() const noexcept { return code_; }
    // What the object said (EXCEPINFO or IErrorInfo); may be empty.
    const std::wstring& Description() const noexcept { return description_; }

    // What a person is shown: the object's description, else the system's text for the code; with
    // the code in hexadecimal.
    std::wstring Text() const;

    // The system's message text for an HRESULT (FormatMessage), without the trailing line end;
    // empty when the system has none.
    static std::wstring SystemText(HRESULT code);

private:
    HRESULT code_;
    std::wstring description_;
};

inline std::wstring ComError::SystemText(HRESULT code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

inline std::wstring ComError::Text() const {
    wchar_t hex[16];
    ::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code_));
    const std::wstring what = description_.empty() ? SystemText(code_) : description_;
    return what.empty() ? L"Error " + std::wstring(hex) : what + L" (" + hex + L")";
}

}  // namespace platform::com
