#include "protocol/OPOSProtocol.h"

#include "platform/diag/Log.h"

#include <array>

namespace Communication::OPOS {

namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace

bool OPOSProtocol::SendRequest(const MXMessage& request) {
    const std::string text = request.ToString();
    connection_.Write(Bytes(text), text.size(), kWriteTimeoutMs);
    return true;
}

bool OPOSProtocol::ReceiveResponse(MXMessage& response) {
    // Input an earlier exchange set aside and the reader has not taken yet comes first: the
    // stream goes on from there (a scan may have been cut between the two exchanges).
    std::string held(Transmission::PendingInput::kCapacity, '\0');
    held.resize(connection_.Pending().Take(reinterpret_cast<uint8_t*>(held.data()), held.size()));
    bool complete = TakeResponse(held, response);
    std::array<uint8_t, kResponseCapacity> chunk{};
    for (int attempt = 0; attempt < kResponseReads && !complete; ++attempt) {
        const size_t room = held.size() < kResponseCapacity ? kResponseCapacity - held.size() : 0;
        const uint64_t count = connection_.Read(chunk.data(), room, kResponseReadTimeoutMs);
        if (count == 0) continue;
        held.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(count));
        complete = TakeResponse(held, response);
    }
    // Whatever is not the response goes to the reader, in the order it came.
    if (!held.empty()) connection_.Pending().Put(Bytes(held), held.size());
    return complete;
}

bool OPOSProtocol::TakeResponse(std::string& held, MXMessage& response) {
    for (;;) {
        if (!IsMessage(held)) {
            // Bytes that cannot begin a message in front of one that stands whole (the rest of
            // a message the reader gave up for this command) go to the reader, which reports
            // them; the answer may be behind them.
            const size_t next = held.find(kEnvelopeStart, 1);
            if (next == std::string::npos || !IsMessage(held.substr(next))) return false;
            connection_.Pending().Put(Bytes(held), next);
            held.erase(0, next);
            continue;
        }
        MXMessage first;
        const size_t consumed = first.Parse(held);
        if (consumed == 0) return false;
        if (first.GetIntField("MType") == kDataMessageType) {
            connection_.Pending().Put(Bytes(held), consumed);
            held.erase(0, consumed);
            continue;
        }
        held.erase(0, response.Parse(held));
        return true;
    }
}

bool OPOSProtocol::Exchange(const MXMessage& request, MXMessage& response) {
    SendRequest(request);
    const bool answered = ReceiveResponse(response);
    const bool succeeded = answered && response.GetIntField("Err") == 0;
    if (platform::diag::Enabled(succeeded ? platform::diag::Level::Info : platform::diag::Level::Error)) {
        const std::string sent = request.ToString();
        const std::string answer = answered ? response.ToString() : std::string("no answer");
        platform::diag::Log(succeeded ? platform::diag::Level::Info : platform::diag::Level::Error, "command",
                            "%s -> %s", sent.c_str(), answer.c_str());
    }
    return succeeded;
}

}  // namespace Communication::OPOS
