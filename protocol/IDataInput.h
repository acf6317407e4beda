// How the reader thread recognises and cuts out the scanner's data messages. Portable.
#pragma once

#include <cstddef>
#include <string>

namespace MorvanHardware {

class IDataInput {
public:
    // Does text begin (after any stray bytes) with a complete scanned-data message?
    virtual bool HasInput(std::string text) = 0;
    // Characters consumed by the first message, stray bytes in front included; 0 if none.
    // data receives the label text, or empty text when the length field does not match.
    virtual size_t ParseInput(std::string text, std::string& data) = 0;

protected:
    virtual ~IDataInput() = default;
};

}  // namespace MorvanHardware
