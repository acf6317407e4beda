// The statistics methods' texts across the COM boundary: selection and update texts arrive as
// BSTRs and go to the statistics store as 8-bit text; the document goes back as a BSTR. Both
// ways use the system ANSI code page, so that device texts in the document come back as they
// went in; a character the code page lacks becomes "?", which no statistic or equipment name
// contains (the call then fails as for any unknown name).
#pragma once

#include "platform/com/Bstr.h"

#include <string>

namespace statistics_buffer {

// A null BSTR is the empty text.
std::string ToStatisticsText(BSTR text);
// Null (check IsAllocated) when the copy cannot be allocated.
platform::com::UniqueBstr ToBstr(const std::string& document);

}  // namespace statistics_buffer
