/*
 * Turns one recorded device's events into a replay script: the host's requests in order, and the
 * scanner's reports, unplugs and plugs as timed items. BuildScript works through one connection at
 * a time. It first joins that connection's input reports to tell answers from unprompted ones,
 * then walks the same events in recorded order, numbering requests and tying items to them.
 * Request numbers run on across connections, while the pairing of answers with requests starts
 * anew at each opening.
 */
#include "virtual_scanner/replay/ReplayScript.h"

#include "protocol/MXMessage.h"
#include "virtual_scanner/ScannerMessages.h"

#include <cstdlib>

namespace virtual_scanner::replay {
namespace {

using Kind = WireEvent::Kind;
using Communication::OPOS::kEnvelopeEnd;
using Communication::OPOS::kEnvelopeStart;

// The message type of the envelope text, -1 when it has none.
int MessageType(const std::string& envelope) {
    const size_t open = envelope.find("<MType>");
    if (open == std::string::npos) return -1;
    const size_t close = envelope.find("</MType>", open);
    if (close == std::string::npos || close == open + 7) return -1;
    const std::string digits = envelope.substr(open + 7, close - open - 7);
    // Six digits at most keep atoi from overflowing. A sign, a blank or any other character gives
    // -1 too, so a damaged type does not pass for an answer.
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(digits.c_str());
}

// Which of one connection's reports from the scanner carry an answer: those whose first byte
// lies in an envelope whose message type is not the data message's. Found in the stream of
// the connection as a whole, since a message may be cut between reports anywhere.
std::vector<bool> AnswerReports(const std::vector<const std::string*>& payloads) {
    std::string stream;
    std::vector<size_t> starts;
    for (const std::string* payload : payloads) {
        starts.push_back(stream.size());
        stream += *payload;
    }
    std::vector<bool> answers(payloads.size(), false);
    size_t report = 0;
    size_t from = 0;
    while (report < starts.size()) {
        size_t start = stream.find(kEnvelopeStart, from);
        if (start == std::string::npos) break;
        size_t end = stream.find(kEnvelopeEnd, start);
        // A later start in front of the end makes the earlier envelope a broken one.
        for (size_t next = stream.find(kEnvelopeStart, start + 1); next != std::string::npos && next < end;
             next = stream.find(kEnvelopeStart, start + 1)) {
            start = next;
        }
        // An envelope that never ends reaches to the end of the stream and is judged by whatever
        // type it got to show.
        end = end == std::string::npos ? stream.size() : end + kEnvelopeEnd.size();
        const bool answer = [&] {
            const int type = MessageType(stream.substr(start, end - start));
            return type >= 0 && type != 2;
        }();
        // With reports starting at 0, 20 and 50 and an envelope over bytes 0 to 44, the first two
        // share its verdict and the third is left for the next envelope. A report that begins in
        // front of the envelope stays false.
        while (report < starts.size() && starts[report] < end) {
            if (starts[report] >= start) answers[report] = answer;
            ++report;
        }
        from = end;
    }
    return answers;
}

}  // namespace

Script BuildScript(const RecordedDevice& device) {
    Script script;
    if (device.events.empty()) return script;
    script.startMs = device.events.front().timeMs;
    script.beginsWithOpen = device.events.front().kind == Kind::Open;

    // Connection by connection: each opening starts the streams both ways afresh.
    size_t begin = 0;
    while (begin < device.events.size()) {
        size_t end = begin + 1;
        while (end < device.events.size() && device.events[end].kind != Kind::Open) ++end;
        std::vector<const std::string*> inputs;
        for (size_t i = begin; i < end; ++i) {
            const WireEvent& event = device.events[i];
            if (event.kind == Kind::Input) inputs.push_back(&event.bytes);
        }
        std::vector<std::string> payloads;
        payloads.reserve(inputs.size());
        // A report with nothing behind its ID byte still gets an empty payload, so that payloads,
        // answers and the input counter below stay in step.
        for (const std::string* report : inputs) payloads.push_back(report->size() > 1 ? report->substr(1) : "");
        std::vector<const std::string*> payloadPointers;
        // Pointers are taken once payloads is complete, since a growing vector may move its
        // strings.
        for (const std::string& payload : payloads) payloadPointers.push_back(&payload);
        const std::vector<bool> answers = AnswerReports(payloadPointers);

        RequestAssembler requests;
        int lastRequestHere = -1;  // in this connection
        size_t input = 0;
        for (size_t i = begin; i < end; ++i) {
            const WireEvent& event = device.events[i];
            // Counted over all connections: a scan after a reopening but before the first new
            // request is anchored to a request of the earlier connection.
            const int anchor = static_cast<int>(script.requests.size()) - 1;
            switch (event.kind) {
                case Kind::Output:
                    requests.Add(event.bytes.size() > 1 ? event.bytes.substr(1) : std::string());
                    while (auto request = requests.Next()) {
                        script.requests.push_back(ScriptRequest{MessageType(*request), event.timeMs, event.line});
                        lastRequestHere = static_cast<int>(script.requests.size()) - 1;
                    }
                    break;
                case Kind::Input: {
                    ScriptItem item;
                    item.timeMs = event.timeMs;
                    item.line = event.line;
                    item.payload = payloads[input];
                    item.anchor = anchor;
                    // Using lastRequestHere and not anchor keeps an answer from being paired with
                    // a request of an earlier connection. With no request yet in this one it stays
                    // -1, and the report is played as sent on its own.
                    if (answers[input]) item.answerTo = lastRequestHere;
                    ++input;
                    script.items.push_back(std::move(item));
                    break;
                }
                case Kind::Removal:
                case Kind::Arrival: {
                    ScriptItem item;
                    item.kind = event.kind == Kind::Removal ? ScriptItem::Kind::Unplug : ScriptItem::Kind::Plug;
                    item.timeMs = event.timeMs;
                    item.line = event.line;
                    item.anchor = anchor;
                    script.items.push_back(std::move(item));
                    break;
                }
                case Kind::Open:
                case Kind::Close: break;
            }
        }
        begin = end;
    }
    return script;
}

}  // namespace virtual_scanner::replay
