#include "device/wire/LabelMasker.h"

#include <cstring>

namespace device::wire {
namespace {

constexpr std::string_view kOpen = "<DMain>";
// Either of these ends the label: its own closing tag, or a new envelope (a message broken off).
constexpr std::string_view kClose = "</DMain>";
constexpr std::string_view kEnvelope = "<MX>";

bool IsPrefixOf(std::string_view candidate, std::string_view tag) {
    return candidate.size() <= tag.size() && tag.compare(0, candidate.size(), candidate) == 0;
}

}  // namespace

char MaskedCharacter(char c) noexcept {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return c;
    if (byte >= '0' && byte <= '9') return '0';
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return 'X';
    return '*';
}

std::string MaskedLabel(std::string_view label) {
    std::string masked(label);
    for (char& c : masked) c = MaskedCharacter(c);
    return masked;
}

void LabelMasker::Mask(char* bytes, size_t count) noexcept {
    // A possible tag carried over from the report before was written as it was.
    tagCarried_ = tagLength_;
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (state_ == State::Outside) {
            if (c == kOpen[openMatched_]) {
                if (++openMatched_ == kOpen.size()) {
                    state_ = State::Value;
                    openMatched_ = 0;
                    codeLeft_ = kCodeLength;
                    tagLength_ = 0;
                }
            } else {
                openMatched_ = c == kOpen[0] ? 1 : 0;
            }
            continue;
        }
        if (tagLength_ > 0) {
            tag_[tagLength_] = c;
            const std::string_view candidate(tag_, tagLength_ + 1);
            if (IsPrefixOf(candidate, kClose) || IsPrefixOf(candidate, kEnvelope)) {
                ++tagLength_;
                if (candidate == kClose || candidate == kEnvelope) {
                    // The label has ended; after a new envelope start, a new message begins.
                    state_ = State::Outside;
                    openMatched_ = 0;
                    tagLength_ = 0;
                }
                continue;
            }
            // Not a tag after all: what was held back is label. Its bytes in this report are
            // the ones right in front of this one.
            const size_t inThisReport = tagLength_ - tagCarried_;
            for (size_t k = 0; k < tagCarried_; ++k) {
                if (codeLeft_ > 0) --codeLeft_;
            }
            for (size_t k = i - inThisReport; k < i; ++k) ValueByte(bytes[k]);
            tagLength_ = 0;
            tagCarried_ = 0;
        }
        if (c == '<') {
            tag_[0] = c;
            tagLength_ = 1;
            tagCarried_ = 0;
            continue;
        }
        ValueByte(bytes[i]);
    }
}

void LabelMasker::ValueByte(char& byte) noexcept {
    if (codeLeft_ > 0) {
        --codeLeft_;
        return;
    }
    byte = MaskedCharacter(byte);
}

}  // namespace device::wire
