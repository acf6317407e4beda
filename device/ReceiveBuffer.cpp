#include "device/ReceiveBuffer.h"

#include <algorithm>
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
    fill_ += std::min(count, Room());
    Extract(texts);
    if (fill_ < kSize) return;
    // Full, and nothing could be cut out: keep the last envelope start, which may be a whole
    // message still arriving; with none after the front, the front is longer than the buffer.
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const std::string whole(start, fill_);
    const size_t last = whole.rfind(kEnvelopeStart);
    const size_t dropped = last != std::string::npos && last > 0 ? last : fill_;
    platform::diag::Error("reader", "receive buffer full without a whole message: %zu bytes dropped", dropped);
    ReportGarbage(texts);
    Drop(dropped);
}

void ReceiveBuffer::Lost(size_t count, std::vector<std::string>& texts) {
    platform::diag::Error("reader", "%zu bytes of input lost: the pending input was full", count);
    ReportGarbage(texts);
}

void ReceiveBuffer::DiscardBroken(std::vector<std::string>& texts) {
    if (fill_ == 0) {
        garbageReported_ = false;
        return;
    }
    platform::diag::Info("reader", "scanner quiet: %zu bytes that never became a message dropped", fill_);
    if (!garbageReported_) texts.emplace_back();
    Reset();
}

void ReceiveBuffer::Reset() {
    std::fill(bytes_.begin(), bytes_.end(), 0);
    fill_ = 0;
    garbageReported_ = false;
}

void ReceiveBuffer::Extract(std::vector<std::string>& texts) {
    size_t consumed = 0;
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const char* const end = start + fill_;
    while (consumed < fill_) {
        // Every rule needs a whole envelope: a long message arriving report by report is not
        // parsed again for each report.
        if (std::search(start + consumed, end, kEnvelopeEnd.begin(), kEnvelopeEnd.end()) == end) break;
        const std::string text = TextAt(consumed);
        if (input_.HasInput(text)) {
            std::string data;
            const size_t count = input_.ParseInput(text, data);
            if (count == 0) break;
            if (data.empty()) {
                if (const size_t inside = EmbeddedDataMessage(text, count)) {
                    platform::diag::Info("reader", "%zu bytes of a broken message skipped", inside);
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
        const size_t answer = CompleteMessage(text, type);
        if (answer > 0 && type != kDataMessageType) {
            // A late command answer would otherwise block everything behind it.
            if (const size_t inside = EmbeddedDataMessage(text, answer)) {
                platform::diag::Info("reader", "%zu bytes of a broken message skipped", inside);
                ReportGarbage(texts);
                consumed += inside;
                continue;
            }
            platform::diag::Info("reader", "late answer of %zu bytes dropped", answer);
            consumed += answer;
            garbageReported_ = false;
            continue;
        }
        const size_t next = NextMessageStart(consumed);
        if (next == 0) break;
        platform::diag::Info("reader", "%zu bytes of garbage skipped", next - consumed);
        ReportGarbage(texts);
        consumed = next;
    }
    Drop(consumed);
}

std::string ReceiveBuffer::TextAt(size_t offset) const {
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    return std::string(start + offset, std::find(start + offset, start + fill_, '\0'));
}

size_t ReceiveBuffer::NextMessageStart(size_t offset) const {
    const char* const start = reinterpret_cast<const char*>(bytes_.data());
    const char* const end = start + fill_;
    const char* at = start + offset + 1;
    for (;;) {
        at = std::search(at, end, kEnvelopeStart.begin(), kEnvelopeStart.end());
        if (at == end) return 0;
        int32_t type = 0;
        if (CompleteMessage(TextAt(static_cast<size_t>(at - start)), type) > 0) {
            return static_cast<size_t>(at - start);
        }
        ++at;
    }
}

size_t ReceiveBuffer::EmbeddedDataMessage(const std::string& text, size_t end) const {
    size_t at = text.find(kEnvelopeStart);
    while (at != std::string::npos) {
        at = text.find(kEnvelopeStart, at + 1);
        if (at == std::string::npos || at >= end) return 0;
        const std::string candidate = text.substr(at, end - at);
        std::string data;
        if (input_.HasInput(candidate) && input_.ParseInput(candidate, data) == candidate.size() && !data.empty()) {
            return at;
        }
    }
    return 0;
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
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(remaining), bytes_.end(), 0);
    fill_ = remaining;
}

}  // namespace MorvanHardware
