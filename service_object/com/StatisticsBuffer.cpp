/*
 * Converts text between BSTRs and 8-bit strings, measuring the result first and converting into a
 * buffer of that size. Text longer than INT_MAX is refused, because the Windows calls take an int
 * length.
 */
#include "service_object/com/StatisticsBuffer.h"

#include <climits>

namespace statistics_buffer {

std::string ToStatisticsText(BSTR text) {
    const std::wstring_view wide = platform::com::UniqueBstr::ViewOf(text);
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int length = static_cast<int>(wide.size());
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, "?", nullptr);
    if (size <= 0) return {};
    std::string narrow(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, narrow.data(), size, "?", nullptr);
    return narrow;
}

platform::com::UniqueBstr ToBstr(const std::string& document) {
    if (document.size() > INT_MAX) return {};
    const int length = static_cast<int>(document.size());
    // MultiByteToWideChar fails on a length of 0, so an empty document skips it and still becomes
    // an allocated, empty BSTR; a null result is kept for failure.
    const int size = length == 0 ? 0 : ::MultiByteToWideChar(CP_ACP, 0, document.data(), length, nullptr, 0);
    if (length != 0 && size <= 0) return {};
    platform::com::UniqueBstr result =
        platform::com::UniqueBstr::Attach(::SysAllocStringLen(nullptr, static_cast<UINT>(size)));
    if (result.Get() && size > 0) ::MultiByteToWideChar(CP_ACP, 0, document.data(), length, result.Get(), size);
    return result;
}

}  // namespace statistics_buffer
