/*
 * Wraps a message's elements in the envelope and parses them back out: a plain outer message finds
 * the envelope, then this object takes the elements inside it.
 */
#include "protocol/MXMessage.h"

namespace Communication::OPOS {

const std::string kEnvelopeName = "MX";
const std::string kEnvelopeStart = OPOSMessage::OpenTag(kEnvelopeName);
const std::string kEnvelopeEnd = OPOSMessage::CloseTag(kEnvelopeName);

std::string MXMessage::ToString() const { return kEnvelopeStart + OPOSMessage::ToString() + kEnvelopeEnd; }

size_t MXMessage::Parse(std::string text) { return ParseEnveloped(text, true); }

size_t MXMessage::ParseKeys(std::string text) { return ParseEnveloped(text, false); }

size_t MXMessage::ParseEnveloped(const std::string& whole, bool withValues) {
    // Nothing after the first NUL counts; without one, find gives npos and the whole text is kept.
    const std::string text = whole.substr(0, whole.find('\0'));
    OPOSMessage outer;
    const std::string inner = outer.Parse(text) == 0 ? std::string() : outer.GetField(kEnvelopeName);
    if (inner.empty()) return 0;
    const size_t innerConsumed = withValues ? OPOSMessage::Parse(inner) : OPOSMessage::ParseKeys(inner);
    if (innerConsumed == 0) return 0;
    const size_t end = text.find(kEnvelopeEnd);
    // An end tag found at 20 gives 25, its five characters included.
    return end == std::string::npos ? 0 : end + kEnvelopeEnd.size();
}

}  // namespace Communication::OPOS
