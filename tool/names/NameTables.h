// Readable names for the numbers an OPOS control reports, as the test report prints them.
#pragma once

#include <string>

// Result codes, extended result codes, open results, device states and power states share one
// table, so a value is named the same whatever property it came from; others print as "%ld".
std::wstring ResultCodeToText(long value);

// Scanner data types; anything unnamed (0 and negatives included) is "SCAN_SDT_UNKNOWN".
std::wstring ScanDataTypeToText(long value);
