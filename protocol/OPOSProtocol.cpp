#include "protocol/OPOSProtocol.h"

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
    std::string held;  // read and not yet accounted for
    std::array<uint8_t, kResponseCapacity> chunk{};
    bool complete = false;
    for (int attempt = 0; attempt < kResponseReads && !complete; ++attempt) {
        const size_t room = kResponseCapacity - held.size();
        const uint64_t count = connection_.Read(chunk.data(), room, kResponseReadTimeoutMs);
        if (count == 0) continue;
        held.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(count));
        complete = TakeResponse(held, response);
    }
    if (!held.empty()) connection_.Pending().Put(Bytes(held), held.size());
    return complete;
}

bool OPOSProtocol::TakeResponse(std::string& held, MXMessage& response) {
    while (IsMessage(held)) {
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
    return false;
}

bool OPOSProtocol::Exchange(const MXMessage& request, MXMessage& response) {
    SendRequest(request);
    return ReceiveResponse(response) && response.GetIntField("Err") == 0;
}

}  // namespace Communication::OPOS
