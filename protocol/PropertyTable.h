// The service object's property index mapped to the scanner's two-digit property number.
// Constant tables, only read. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Communication::OPOS {

// Properties that can be read from the scanner (GetProperty).
std::optional<int32_t> ReadablePropertyNumber(int32_t index);
// Properties that can be written to the scanner (SetProperty, SendPropertyId).
std::optional<int32_t> WritablePropertyNumber(int32_t index);
// The number as it goes on the wire: exactly two digits, zero-filled.
std::string PropertyNumberText(int32_t number);

}  // namespace Communication::OPOS
