// Turns label bytes into the UTF-16 text of ScanData / ScanDataLabel, as the BinaryConversion
// property asks: OPOS_BC_NONE (bytes as characters, up to the first zero byte), OPOS_BC_NIBBLE
// (two characters 0x30..0x3F per byte) or OPOS_BC_DECIMAL (three digits per byte).
// Portable; a converter lives for one conversion and shares nothing, so it needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class InputDataConverter {
public:
    class BaseBytesPrinter;
    class NormalBytesPrinter;
    class FormatBytesPrinter;
    class NibbleBytesPrinter;
    class DecimalBytesPrinter;

    explicit InputDataConverter(uint32_t mode) noexcept : mode_(mode) {}
    virtual ~InputDataConverter() = default;

    uint32_t GetMode() const noexcept { return mode_; }

    // Writes the converted bytes into destination, a buffer of destinationSize characters, and
    // keeps it zero-terminated; text beyond destinationSize - 1 characters is cut silently.
    // OPOS_BC_NONE overwrites the buffer; the formatted modes append to the text it holds, so
    // callers pass an empty string. An unknown mode, a null buffer or a size of 0 writes nothing.
    void Convert(std::string_view bytes, char16_t* destination, std::size_t destinationSize) const;

private:
    // nullptr for an unknown mode, or when the printer cannot be allocated.
    std::unique_ptr<BaseBytesPrinter> MakePrinter() const;

    uint32_t mode_;
};
