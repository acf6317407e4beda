// The reader's byte stream: a scripted sequence of scans, garbage and broken-off messages,
// sent as HID reports cut anywhere and read as the reader reads them (joined reports, never more
// than the receive buffer has room for), then the scanner falls quiet. Every scan that fits the
// buffer and has a whole scan (or the start of the stream) right in front of it must come out
// once, whole and in order; a stream without garbage must give no input error at all.
//
// Input: segments separated by 0xFF, each led by its kind:
//   'D' label    a scan; its label is "001#<number>#" and the rest, made printable
//   'L' b        a scan with a label of "001#<number>#" and 8000 + b more characters: the
//                message of the first scan fills the buffer exactly with b = 129 and is one
//                byte too long with b = 130
//   'G' bytes    garbage as it is ('#' becomes '$', so no garbage looks like a numbered label)
//   'P' b label  the first b/256 of a scan, never the rest
//   'C' bytes    how the stream is cut: each byte gives one report of (byte % 64) + 1 bytes,
//                and (byte / 64) + 1 reports are joined into one read; the default is 64, one each
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/ReceiveBuffer.h"
#include "protocol/MXProtocol.h"
#include "protocol/testing/FakeConnection.h"

namespace {

using Transmission::Testing::DataMessage;

constexpr uint8_t kSeparator = 0xFF;

struct Script {
    std::string stream;
    std::vector<std::string> expected;  // labels that must come out, in order
    bool garbage = false;
    std::string cuts;
};

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char p = static_cast<char>(0x20 + c % 0x5F);
        if (p == '#') p = '$';
        if (p == '/') p = '|';  // no closing tags inside a label
        out += p;
    }
    return out;
}

Script Parse(const uint8_t* data, size_t size) {
    Script script;
    std::vector<std::string> segments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == kSeparator) {
            segments.emplace_back();
        } else {
            segments.back() += static_cast<char>(data[i]);
        }
    }
    bool wholeInFront = true;  // a whole scan (or the start of the stream) precedes the next one
    int number = 0;
    for (const std::string& segment : segments) {
        if (segment.empty()) continue;
        const std::string body = segment.substr(1);
        switch (segment[0]) {
        case 'D':
        case 'L': {
            std::string label = "001#" + std::to_string(number++) + "#";
            if (segment[0] == 'D') {
                label += Printable(body);
            } else {
                label += std::string(8000 + (body.empty() ? 0 : static_cast<uint8_t>(body[0])), 'x');
            }
            const std::string message = DataMessage(label);
            const bool fits = message.size() <= MorvanHardware::ReceiveBuffer::kSize;
            if (fits && wholeInFront) script.expected.push_back(label);
            if (!fits) script.garbage = true;
            wholeInFront = fits;
            script.stream += message;
            break;
        }
        case 'G': {
            std::string bytes = body;
            std::replace(bytes.begin(), bytes.end(), '#', '$');
            script.stream += bytes;
            script.garbage = script.garbage || !bytes.empty();
            wholeInFront = bytes.empty() && wholeInFront;
            break;
        }
        case 'P': {
            if (body.empty()) break;
            const std::string message = DataMessage("002" + Printable(body.substr(1)));
            const size_t cut = std::max<size_t>(1, message.size() * static_cast<uint8_t>(body[0]) / 256);
            script.stream += message.substr(0, cut);
            script.garbage = true;
            wholeInFront = false;
            break;
        }
        case 'C':
            script.cuts += body;
            break;
        default:
            break;
        }
    }
    return script;
}

class Reader {
public:
    Reader() : protocol_(connection_), buffer_(protocol_) {}

    // One read of these report payloads joined; what finds no room waits for the next read.
    void Read(std::string payloads) {
        carried_ += payloads;
        while (!carried_.empty()) {
            const size_t count = std::min(buffer_.Room(), carried_.size());
            if (count == 0) __builtin_trap();  // a full buffer that is never emptied
            std::memcpy(buffer_.WriteArea(), carried_.data(), count);
            carried_.erase(0, count);
            buffer_.Received(count, texts_);
        }
    }
    void Quiet() { buffer_.DiscardBroken(texts_); }
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    Transmission::Testing::FakeConnection connection_;
    Communication::OPOS::MXProtocol protocol_;
    MorvanHardware::ReceiveBuffer buffer_;
    std::string carried_;
    std::vector<std::string> texts_;
};

// The payload of one report as the HID connection hands it on: without its trailing zeros.
std::string Payload(std::string report) {
    while (!report.empty() && report.back() == '\0') report.pop_back();
    return report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Script script = Parse(data, size);
    Reader reader;
    size_t at = 0;
    size_t cut = 0;
    while (at < script.stream.size()) {
        const uint8_t code = cut < script.cuts.size() ? static_cast<uint8_t>(script.cuts[cut++]) : 63;
        std::string joined;
        for (int report = 0; report <= code / 64 && at < script.stream.size(); ++report) {
            const size_t length = std::min<size_t>(code % 64 + 1, script.stream.size() - at);
            joined += Payload(script.stream.substr(at, length));
            at += length;
        }
        reader.Read(joined);
    }
    reader.Quiet();

    const std::vector<std::string>& texts = reader.Texts();
    size_t from = 0;
    for (const std::string& label : script.expected) {
        const auto found = std::find(texts.begin() + static_cast<std::ptrdiff_t>(from), texts.end(), label);
        if (found == texts.end()) __builtin_trap();  // lost, torn or out of order
        if (std::count(texts.begin(), texts.end(), label) != 1) __builtin_trap();  // twice
        from = static_cast<size_t>(found - texts.begin()) + 1;
    }
    if (!script.garbage) {
        if (texts != script.expected) __builtin_trap();  // a well-formed stream, cut anywhere
    }
    return 0;
}
