#include "device/wire/LabelMasker.h"

#include "platform/diag/Log.h"

#include <algorithm>
#include <cstring>

namespace device::wire {
namespace {

constexpr std::string_view kOpen = "<DMain>";
// Either of these ends the label: its own closing tag, or the start of a new message (a message
// broken off). Every message opens with its type, so a "<MX>" followed by anything else is
// label text, which the host's parser takes as such too.
constexpr std::string_view kClose = "</DMain>";
constexpr std::string_view kNextMessage = "<MX><MType>";

bool IsPrefixOf(std::string_view candidate, std::string_view tag) {
    return candidate.size() <= tag.size() && tag.compare(0, candidate.size(), candidate) == 0;
}

bool MayEndLabel(std::string_view held) { return IsPrefixOf(held, kClose) || IsPrefixOf(held, kNextMessage); }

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

std::string LabelForLog(std::string_view text) {
    if (platform::diag::LabelsInClear()) return std::string(text);
    const size_t code = std::min(text.size(), LabelMasker::kCodeLength);
    return std::string(text.substr(0, code)) + MaskedLabel(text.substr(code));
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
                    tagCarried_ = 0;
                }
            } else {
                openMatched_ = c == kOpen[0] ? 1 : 0;
            }
            continue;
        }
        // In the label: every byte is held while what is held may still begin a tag that ends
        // it; what can no longer do so is label, front first.
        tag_[tagLength_++] = c;
        size_t released = 0;
        while (released < tagLength_ && !MayEndLabel(std::string_view(tag_ + released, tagLength_ - released)))
            ++released;
        for (size_t k = 0; k < released; ++k) {
            if (k < tagCarried_) {
                if (codeLeft_ > 0) --codeLeft_;  // in an earlier report, written as it was
            } else {
                ValueByte(bytes[i + 1 - tagLength_ + k]);
            }
        }
        std::memmove(tag_, tag_ + released, tagLength_ - released);
        tagLength_ -= released;
        tagCarried_ = tagCarried_ > released ? tagCarried_ - released : 0;
        const std::string_view held(tag_, tagLength_);
        if (held == kClose || held == kNextMessage) {
            // The label has ended; after a new message's start, that message goes on.
            state_ = State::Outside;
            openMatched_ = 0;
            tagLength_ = 0;
            tagCarried_ = 0;
        }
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
