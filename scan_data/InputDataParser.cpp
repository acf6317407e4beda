/*
 * Splits a scanned text into its symbology code and label bytes, and yields a record only when the
 * table knows the code.
 */
#include "scan_data/InputDataParser.h"

#include "scan_data/SymbologyCodeTable.h"

#include <string_view>

namespace {
constexpr std::size_t kCodeLength = 3;
}

std::unique_ptr<InputData> InputDataParser::Parse() const {
    const std::string_view text(text_);
    // substr shortens the code for a short text; "01" then matches no key, as keys have at least
    // three digits.
    const std::string_view code = text.substr(0, kCodeLength);
    const auto type = SymbologyCodeTable::Instance().Find(code);
    if (!type) {
        return nullptr;
    }
    return std::make_unique<BarcodeData>(std::string(text.substr(code.size())), *type);
}
