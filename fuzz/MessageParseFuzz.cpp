// Malformed scanner input must give 0 or false, never a read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/MXMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The parsers may consume no more than the text in front of the first zero byte, or all of it
    // if there is none.
    const size_t visible = text.find('\0') == std::string::npos ? text.size() : text.find('\0');

    Communication::OPOS::MXMessage full;
    const size_t consumed = full.Parse(text);
    if (consumed > visible) __builtin_trap();
    // DLen may be absent or no number here; the result is ignored, as only the reading is under
    // test.
    full.GetIntField("DLen");
    full.ToString();

    Communication::OPOS::MXMessage keys;
    if (keys.ParseKeys(text) > visible) __builtin_trap();

    Communication::OPOS::OPOSMessage plain;
    if (plain.Parse(text) > visible) __builtin_trap();
    return 0;
}
