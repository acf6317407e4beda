#include "scan_data/BytesPrinters.h"

namespace {

// Length of the text already in the buffer, never looking past its end. A buffer with no
// terminator counts as full, so appending cuts it at the last character rather than reading on.
std::size_t TerminatedLength(const char16_t* destination, std::size_t destinationSize) {
    const std::size_t limit = destinationSize - 1;
    for (std::size_t i = 0; i < limit; ++i) {
        if (destination[i] == u'\0') {
            return i;
        }
    }
    return limit;
}

}  // namespace

void InputDataConverter::NormalBytesPrinter::Print(std::string_view bytes, char16_t* destination,
                                                   std::size_t destinationSize) {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    const std::size_t limit = destinationSize - 1;
    std::size_t length = 0;
    while (length < limit && length < bytes.size() && bytes[length] != '\0') {
        destination[length] = static_cast<unsigned char>(bytes[length]);
        ++length;
    }
    destination[length] = u'\0';
}

void InputDataConverter::FormatBytesPrinter::Print(std::string_view bytes, char16_t* destination,
                                                   std::size_t destinationSize) {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    const std::size_t limit = destinationSize - 1;
    // Appending at a kept position rather than searching the end for every byte keeps a full
    // 8192-character conversion linear.
    std::size_t length = TerminatedLength(destination, destinationSize);
    for (const char byte : bytes) {
        if (length >= limit) {
            break;  // full: the remaining bytes add nothing
        }
        FormatByte(static_cast<unsigned char>(byte));
        std::size_t unitLength = 0;
        while (unitLength < width_ && unitLength < kUnitSize - 1 && unit_[unitLength] != '\0') {
            wideUnit_[unitLength] = static_cast<unsigned char>(unit_[unitLength]);
            ++unitLength;
        }
        wideUnit_[unitLength] = u'\0';
        for (std::size_t i = 0; i < unitLength && length < limit; ++i) {
            destination[length++] = wideUnit_[i];
        }
    }
    destination[length] = u'\0';
}

void InputDataConverter::NibbleBytesPrinter::FormatByte(unsigned char byte) {
    unit_[0] = static_cast<char>(0x30 + (byte >> 4));
    unit_[1] = static_cast<char>(0x30 + (byte & 0x0F));
    unit_[2] = '\0';
}

void InputDataConverter::DecimalBytesPrinter::FormatByte(unsigned char byte) {
    // Same text as "%03d" for 0..255, without a formatted-output call per byte.
    unit_[0] = static_cast<char>('0' + byte / 100);
    unit_[1] = static_cast<char>('0' + byte / 10 % 10);
    unit_[2] = static_cast<char>('0' + byte % 10);
    unit_[3] = '\0';
}
