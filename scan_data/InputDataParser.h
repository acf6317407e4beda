// Makes one scan record from the text of one scanned-data message: a three-character
// symbology code, then the label bytes. Portable; one short-lived parser per text.
#pragma once

#include "scan_data/InputData.h"

#include <memory>
#include <string>

class InputDataParser {
public:
    explicit InputDataParser(std::string text) : text_(std::move(text)) {}
    virtual ~InputDataParser() = default;

    // A BarcodeData with the bytes after the code, or nullptr when the text is shorter than a
    // code or its code is not in the symbology code table.
    std::unique_ptr<InputData> Parse() const;

private:
    std::string text_;
};
