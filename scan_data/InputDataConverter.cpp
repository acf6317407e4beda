/*
 * Chooses the printer that matches the converter's mode and lets it write the text. The printer is
 * created for one Convert call and destroyed when that call returns, so no state carries over
 * between conversions.
 */
#include "scan_data/InputDataConverter.h"

#include "opos/OposConstants.h"
#include "scan_data/BytesPrinters.h"

#include <new>

std::unique_ptr<InputDataConverter::BaseBytesPrinter> InputDataConverter::MakePrinter() const {
    // A printer that cannot be allocated leaves the destination as it was, like an unknown mode.
    switch (mode_) {
    case static_cast<uint32_t>(OPOS_BC_NONE):
        return std::unique_ptr<BaseBytesPrinter>(new (std::nothrow) NormalBytesPrinter());
    case static_cast<uint32_t>(OPOS_BC_NIBBLE):
        return std::unique_ptr<BaseBytesPrinter>(new (std::nothrow) NibbleBytesPrinter());
    case static_cast<uint32_t>(OPOS_BC_DECIMAL):
        return std::unique_ptr<BaseBytesPrinter>(new (std::nothrow) DecimalBytesPrinter());
    default:
        return nullptr;
    }
}

void InputDataConverter::Convert(std::string_view bytes, char16_t* destination,
                                 std::size_t destinationSize) const {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    // A null printer skips the write, so the destination keeps its old text and is not even
    // terminated afresh.
    if (const auto printer = MakePrinter()) {
        printer->Print(bytes, destination, destinationSize);
    }
}
