#include "device/ReceiveBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/diag/Log.h"
#include "protocol/MXMessage.h"

namespace MorvanHardware {

namespace {

using Communication::OPOS::kEnvelopeEnd;
using Communication::OPOS::kEnvelopeStart;
using Communication::OPOS::MXMessage;

// The scanner's unsolicited data messages; every other type is an answer.
constexpr int32_t kDataMessageType = 2;

// Bytes of the first complete message of text (any type, stray bytes in front included); 0 if
// none. The message's type goes to type.
size_t CompleteMessage(const std::string& text, int32_t& type) {
    MXMessage message;
    const size_t count = message.Parse(text);
    if (count == 0 || !message.HasField("MType")) return 0;
    type = message.GetIntField("MType");
    return count;
}

}  // namespace

ReceiveBuffer::ReceiveBuffer(IDataInput& input) : input_(input), bytes_(kSize, 0) {}

void ReceiveBuffer::Received(size_t count, std::vector<std::string>& texts) {
    count = std::min(count, Room());
    fill_ += count;
    budget_ = std::min(kParseBudgetMax, budget_ + kParseBudgetPerByte * count);
    Extract(texts);
    if (fill_ < kSize) return;
    // Full, and nothing could be cut out: keep the last envelope start, which may be a whole
    // message still arriving; with none after the front, the front is longer than the buffer.
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const std::string whole(start, fill_);
    const size_t last = whole.rfind(kEnvelopeStart);
    const size_t dropped = last != std::string::npos && last > 0 ? last : fill_;
    CountLine(fullLines_, dropped);
    ReportGarbage(texts);
    Drop(dropped);
}

void ReceiveBuffer::Lost(size_t count, std::vector<std::string>& texts) {
    CountLine(lostLines_, count);
    ReportGarbage(texts);
}

void ReceiveBuffer::DiscardBroken(std::vector<std::string>& texts, const char* why) {
    if (fill_ == 0) {
        garbageReported_ = false;
        return;
    }
    platform::diag::Info("reader", "%s: %zu bytes that never became a message dropped", why, fill_);
    if (!garbageReported_) texts.emplace_back();
    Reset();
}

void ReceiveBuffer::GiveUpForCommand(std::vector<std::string>& texts) {
    DiscardBroken(texts, "a command waited");
    garbageReported_ = true;
}

void ReceiveBuffer::Reset() {
    std::fill(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(fill_), 0);
    fill_ = 0;
    garbageReported_ = false;
    endsSeenUpTo_ = 0;
    frontJudged_ = false;
    startsJudgedUpTo_ = 0;
}

void ReceiveBuffer::Extract(std::vector<std::string>& texts) {
    // An envelope end may have begun in the last bytes seen and end in the new ones.
    const size_t overlap = kEnvelopeEnd.size() - 1;
    if (EnvelopeEndFrom(endsSeenUpTo_ > overlap ? endsSeenUpTo_ - overlap : 0) == fill_) {
        endsSeenUpTo_ = fill_;
        return;
    }
    size_t consumed = 0;
    bool frontStuck = false;
    while (consumed < fill_) {
        // Every rule needs a whole envelope: a long message arriving report by report is not
        // parsed again for each report.
        // (A judged front has an envelope end: the check above found the newer one.)
        if (!(consumed == 0 && frontJudged_) && EnvelopeEndFrom(consumed) == fill_) break;
        if (consumed > 0 || !frontJudged_) {
            const std::string text = TextAt(consumed);
            parsedBytes_ += text.size();
            if (input_.HasInput(text)) {
                std::string data;
                parsedBytes_ += text.size();
                const size_t count = input_.ParseInput(text, data);
                if (count == 0) break;
                if (data.empty()) {
                    if (const size_t inside = EmbeddedDataMessage(text, count)) {
                        CountLine(brokenLines_, inside);
                        ReportGarbage(texts);
                        consumed += inside;
                        continue;
                    }
                }
                texts.push_back(std::move(data));
                consumed += count;
                garbageReported_ = false;
                continue;
            }
            int32_t type = 0;
            parsedBytes_ += text.size();
            const size_t answer = CompleteMessage(text, type);
            if (answer > 0 && type != kDataMessageType) {
                // A late command answer would otherwise block everything behind it.
                if (const size_t inside = EmbeddedDataMessage(text, answer)) {
                    CountLine(brokenLines_, inside);
                    ReportGarbage(texts);
                    consumed += inside;
                    continue;
                }
                CountLine(lateAnswerLines_, answer);
                consumed += answer;
                garbageReported_ = false;
                continue;
            }
        }
        const size_t next = NextMessageStart(consumed);
        if (next == 0) {
            frontStuck = true;
            break;
        }
        CountLine(garbageLines_, next - consumed);
        ReportGarbage(texts);
        consumed = next;
    }
    Drop(consumed);
    frontJudged_ = frontStuck;
    endsSeenUpTo_ = fill_;
}

std::string ReceiveBuffer::TextAt(size_t offset) const {
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const size_t end = EnvelopeEndFrom(offset);
    const size_t limit = end == fill_ ? fill_ : end + kEnvelopeEnd.size();
    return std::string(start + offset, std::find(start + offset, start + limit, '\0'));
}

size_t ReceiveBuffer::EnvelopeEndFrom(size_t offset) const {
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const char* const end = start + fill_;
    return static_cast<size_t>(std::search(start + std::min(offset, fill_), end, kEnvelopeEnd.begin(),
                                           kEnvelopeEnd.end()) - start);
}

bool ReceiveBuffer::OpensWithAnotherStart(const char* text, size_t offset, size_t length) const {
    const size_t innerStart = offset + kEnvelopeStart.size();
    const char* const innerEnd = text + offset + length;
    const char* const first = std::find(text + innerStart, innerEnd, '<');
    return static_cast<size_t>(innerEnd - first) >= kEnvelopeStart.size() &&
           std::equal(kEnvelopeStart.begin(), kEnvelopeStart.end(), first);
}

bool ReceiveBuffer::Afford(size_t bytes) {
    if (bytes > budget_) return false;
    budget_ -= bytes;
    return true;
}

size_t ReceiveBuffer::NextMessageStart(size_t offset) {
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const char* const end = start + fill_;
    const auto startFrom = [&](size_t from) {
        return static_cast<size_t>(
            std::search(start + std::min(from, fill_), end, kEnvelopeStart.begin(), kEnvelopeStart.end()) - start);
    };
    size_t at = startFrom(std::max(offset + 1, startsJudgedUpTo_));
    size_t envelopeEnd = fill_;  // the first envelope end at or after the current start
    while (at < fill_) {
        // Starts are met in order, so their envelope ends are too: each byte is searched once.
        if (envelopeEnd == fill_ || envelopeEnd < at) envelopeEnd = EnvelopeEndFrom(at);
        if (envelopeEnd == fill_) {
            // No envelope end behind this start yet: it is judged once one comes.
            startsJudgedUpTo_ = at;
            return 0;
        }
        const size_t next = startFrom(at + 1);
        if (Judge(start, at, envelopeEnd + kEnvelopeEnd.size() - at, next > envelopeEnd)) {
            startsJudgedUpTo_ = at;
            return at;
        }
        at = next;
    }
    // A start may have begun in the last bytes and end in the next ones.
    const size_t overlap = kEnvelopeStart.size() - 1;
    startsJudgedUpTo_ = std::max(startsJudgedUpTo_, fill_ > overlap ? fill_ - overlap : 0);
    return 0;
}

bool ReceiveBuffer::Judge(const char* text, size_t at, size_t length, bool lastStart) {
    if (OpensWithAnotherStart(text, at, length)) return false;
    // Only the last start before an envelope end is always parsed: those texts do not overlap.
    if (!lastStart && !Afford(length)) return false;
    parsedBytes_ += length;
    int32_t type = 0;
    return CompleteMessage(std::string(text + at, std::find(text + at, text + at + length, '\0')), type) > 0;
}

size_t ReceiveBuffer::EmbeddedDataMessage(const std::string& text, size_t end) {
    size_t at = text.find(kEnvelopeStart);
    if (at == std::string::npos) return 0;
    at = text.find(kEnvelopeStart, at + 1);
    while (at != std::string::npos && at < end) {
        const size_t next = text.find(kEnvelopeStart, at + 1);
        const size_t length = end - at;
        const bool lastStart = next == std::string::npos || next >= end;
        // Both parses read the candidate; only the last start is always afforded (see Judge).
        if (!OpensWithAnotherStart(text.data(), at, length) && (lastStart || Afford(2 * length))) {
            const std::string candidate = text.substr(at, length);
            std::string data;
            parsedBytes_ += 2 * candidate.size();
            if (input_.HasInput(candidate) && input_.ParseInput(candidate, data) == candidate.size() && !data.empty()) {
                return at;
            }
        }
        at = next;
    }
    return 0;
}

void ReceiveBuffer::CountLine(platform::diag::ThrottledLine& line, size_t bytes) noexcept {
    char detail[32];
    std::snprintf(detail, sizeof detail, "%zu bytes", bytes);
    line.Count(detail);
}

void ReceiveBuffer::ReportGarbage(std::vector<std::string>& texts) {
    if (garbageReported_) return;
    texts.emplace_back();
    garbageReported_ = true;
}

void ReceiveBuffer::Drop(size_t count) {
    if (count == 0) return;
    const size_t remaining = fill_ - count;
    std::memmove(bytes_.data(), bytes_.data() + count, remaining);
    // Behind the old fill the buffer is zero already.
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(remaining),
              bytes_.begin() + static_cast<std::ptrdiff_t>(fill_), 0);
    fill_ = remaining;
    frontJudged_ = false;
    startsJudgedUpTo_ = startsJudgedUpTo_ > count ? startsJudgedUpTo_ - count : 0;
    endsSeenUpTo_ = endsSeenUpTo_ > count ? endsSeenUpTo_ - count : 0;
}

}  // namespace MorvanHardware
