// A message inside the "<MX>" ... "</MX>" envelope: the form of all traffic with the scanner.
#pragma once

#include "protocol/OPOSMessage.h"

namespace Communication::OPOS {

// The envelope texts: "MX", "<MX>", "</MX>".
extern const std::string kEnvelopeName;
extern const std::string kEnvelopeStart;
extern const std::string kEnvelopeEnd;

class MXMessage : public OPOSMessage {
public:
    // Bytes from the start of text to the end of the first envelope (bytes in front of it
    // included), so that a reader can drop them together with the message; 0 when the first
    // envelope is absent, incomplete, empty or holds no complete element.
    size_t Parse(std::string text) override;
    size_t ParseKeys(std::string text) override;
    std::string ToString() const override;

private:
    size_t ParseEnveloped(const std::string& text, bool withValues);
};

}  // namespace Communication::OPOS
