// The printers behind InputDataConverter, one per BinaryConversion mode. Each is made for one
// conversion; the formatted ones reuse a fixed unit per byte, so converting allocates nothing
// beyond the printer itself.
#pragma once

#include "scan_data/InputDataConverter.h"

#include <cstddef>
#include <string_view>

class InputDataConverter::BaseBytesPrinter {
public:
    virtual ~BaseBytesPrinter() = default;

    // Same contract as InputDataConverter::Convert, for this printer's mode.
    virtual void Print(std::string_view bytes, char16_t* destination, std::size_t destinationSize) = 0;
};

// OPOS_BC_NONE: the bytes up to the first zero byte, each widened to the character of the same
// value (no code page).
class InputDataConverter::NormalBytesPrinter : public BaseBytesPrinter {
public:
    void Print(std::string_view bytes, char16_t* destination, std::size_t destinationSize) override;
};

// The formatted modes: every byte, zero included, becomes `width` characters appended to the
// destination.
class InputDataConverter::FormatBytesPrinter : public BaseBytesPrinter {
public:
    void Print(std::string_view bytes, char16_t* destination, std::size_t destinationSize) override;

protected:
    static constexpr std::size_t kUnitSize = 8;

    explicit FormatBytesPrinter(std::size_t width) noexcept : width_(width) {}

    // Writes the characters for one byte, then a zero terminator, into unit_.
    virtual void FormatByte(unsigned char byte) = 0;

    char unit_[kUnitSize] = {};

private:
    char16_t wideUnit_[kUnitSize] = {};
    std::size_t width_;
};

// OPOS_BC_NIBBLE: 0x30 + high four bits, then 0x30 + low four bits.
class InputDataConverter::NibbleBytesPrinter : public FormatBytesPrinter {
public:
    NibbleBytesPrinter() noexcept : FormatBytesPrinter(2) {}

protected:
    void FormatByte(unsigned char byte) override;
};

// OPOS_BC_DECIMAL: the byte as an unsigned number in exactly three digits, leading zeros kept.
class InputDataConverter::DecimalBytesPrinter : public FormatBytesPrinter {
public:
    DecimalBytesPrinter() noexcept : FormatBytesPrinter(3) {}

protected:
    void FormatByte(unsigned char byte) override;
};
