/*
 * Turns each device operation into a typed request and a single Exchange, and picks data messages
 * out of received text. Property operations look their number up first, so a refused index sends
 * nothing. HasInput has to come before ParseInput, which cuts out the first message without
 * checking its type.
 */
#include "protocol/MXProtocol.h"

#include "protocol/PropertyTable.h"

namespace Communication::OPOS {

namespace {

// Message types of the requests.
constexpr int32_t kVersionRequest = 0;
constexpr int32_t kPropertyRead = 3;
constexpr int32_t kPropertyWrite = 4;
constexpr int32_t kPropertyIdSend = 5;
constexpr int32_t kExecute = 6;
// "Exec" command number that switches scanning on ("Param1" 1) or off ("Param1" 0).
constexpr int32_t kScanningCommand = 0;

MXMessage Request(int32_t type) {
    MXMessage request;
    request.AddIntField("MType", type);
    return request;
}

}  // namespace

bool MXProtocol::IsMessage(std::string text) {
    MXMessage keys;
    return keys.ParseKeys(std::move(text)) != 0 && keys.HasField("MType");
}

bool MXProtocol::HasInput(std::string text) {
    // Parsing the keys alone turns away text without a complete envelope or an MType before the
    // values are parsed.
    if (!IsMessage(text)) return false;
    MXMessage message;
    return message.Parse(std::move(text)) != 0 && message.HasField("MType") && message.HasField("DLen") &&
           message.HasField("DMain") && message.GetIntField("MType") == kDataMessageType;
}

size_t MXProtocol::ParseInput(std::string text, std::string& data) {
    MXMessage message;
    const size_t consumed = message.Parse(std::move(text));
    if (consumed == 0) return 0;
    data = message.GetField("DMain");
    // A DLen of 5 with the text "ABC" leaves data empty, yet the message still counts as consumed,
    // so the caller can drop it and go on.
    if (message.GetIntField("DLen") != static_cast<int64_t>(data.size())) data.clear();
    return consumed;
}

bool MXProtocol::GetVersion(std::string& version) {
    MXMessage response;
    if (!Exchange(Request(kVersionRequest), response)) return false;
    version = response.GetField("MVer");
    return true;
}

bool MXProtocol::EnableScanner(int32_t enable) {
    MXMessage request = Request(kExecute);
    request.AddIntField("Exec", kScanningCommand);
    // Only 1 switches scanning on; a 2, for example, is sent as "0".
    request.AddField("Param1", enable == 1 ? "1" : "0");
    MXMessage response;
    return Exchange(request, response);
}

bool MXProtocol::GetProperty(int32_t index, std::string& value) {
    const auto number = ReadablePropertyNumber(index);
    if (!number) return false;
    const std::string idText = PropertyNumberText(*number);
    MXMessage request = Request(kPropertyRead);
    request.AddField("PropId", idText);
    MXMessage response;
    if (!Exchange(request, response)) return false;
    const std::string answer = response.GetField("PropSet");
    // The answer must open with the id that was asked for: if the id text were "12", "12AB" would
    // give "AB" and "13AB" would be refused. On refusal value keeps its old content.
    if (answer.size() < idText.size() || answer.compare(0, idText.size(), idText) != 0) return false;
    value = answer.substr(idText.size());
    return true;
}

bool MXProtocol::SetProperty(int32_t index, const std::string& value) {
    const auto number = WritablePropertyNumber(index);
    if (!number) return false;
    MXMessage request = Request(kPropertyWrite);
    // Id and value are joined without a separator, the same layout that GetProperty cuts apart.
    request.AddField("PropSet", PropertyNumberText(*number) + value);
    MXMessage response;
    return Exchange(request, response);
}

bool MXProtocol::SendPropertyId(int32_t index) {
    const auto number = WritablePropertyNumber(index);
    if (!number) return false;
    MXMessage request = Request(kPropertyIdSend);
    request.AddField("PropId", PropertyNumberText(*number));
    MXMessage response;
    return Exchange(request, response);
}

}  // namespace Communication::OPOS
