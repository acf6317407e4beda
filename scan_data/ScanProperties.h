// Fills the scan properties ScanData, ScanDataLabel and ScanDataType from the record that a
// data event delivers. Portable: the texts are UTF-16 in char16_t buffers; on Windows
// (16-bit wchar_t) they can be handed to SysAllocString through a reinterpret_cast.
#pragma once

#include "scan_data/InputData.h"

#include <cstddef>
#include <cstdint>

// Characters in each of the ScanData and ScanDataLabel buffers, terminator included.
constexpr std::size_t kScanPropertyCapacity = 8192;

// For a BarcodeData record: clears the three properties, converts the label into scanData by
// binaryConversion (its value now, not when the label arrived) and, only when decodeData is
// set, gives scanDataLabel the same text and scanDataType the record's type; returns true.
// Any other kind of record, or a null buffer, leaves the properties untouched and returns false
// (no data event).
// scanData and scanDataLabel each hold kScanPropertyCapacity characters.
bool FillScanProperties(const InputData& record, int32_t binaryConversion, bool decodeData,
                        char16_t* scanData, char16_t* scanDataLabel, int32_t& scanDataType);
