// The small text rules shared by statistics selection, update and the document. Portable,
// stateless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace StatisticsText {

// The parts between occurrences of ","; the part after the last "," is always included, so ""
// gives one empty part and "a," gives "a" and "". Parts are not trimmed.
std::vector<std::string_view> Split(std::string_view text);

// The part before the first "=", or the whole item when there is none.
std::string_view NameOf(std::string_view item);

// The part after the first "=", or empty when there is none.
std::string_view ValueOf(std::string_view item);

// The atoi rule: leading white space skipped, an optional sign, decimal digits up to the first
// other character; no digits gives 0. Values beyond the 32-bit range saturate instead of
// overflowing.
int32_t ToCount(std::string_view text);

// The value with & < > " ' replaced by their XML entities and control characters (bytes below
// 0x20, and 0x7F) by '?', which a device text may hold and XML does not; other bytes unchanged.
std::string EscapeXml(std::string_view value);

}  // namespace StatisticsText
