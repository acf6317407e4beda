/*
 * Plays the scanner's side of the exchange: a request message goes in, and an answer message or
 * nothing comes out. HandleRequest parses and counts the request, then Answer picks the reply by
 * message type. Properties and switches live on between requests, so what one request writes is
 * what later ones read. No lock is taken here, so calls from several threads need one outside.
 */
#include "virtual_scanner/ScannerModel.h"

#include <cctype>

namespace virtual_scanner {

using Communication::OPOS::MXMessage;

bool IsPropertyNumber(const std::string& text) {
    return text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::isdigit(static_cast<unsigned char>(text[1]));
}

ScannerModel::ScannerModel(const DeviceInformation& information)
    : properties_{{"01", information.model},
                  {"02", information.serialNumber},
                  {"03", information.manufactureDate},
                  {"04", information.installationDate},
                  {"05", information.mechanicalRevision},
                  {"06", information.firmwareRevision},
                  {"07", information.interfaceName},
                  {"81", "0"}},
      version_(information.version) {}

std::optional<std::string> ScannerModel::HandleRequest(const std::string& request) {
    MXMessage fields;
    if (fields.Parse(request) == 0 || !fields.HasField("MType")) return std::nullopt;
    const int type = fields.GetIntField("MType");
    // Counted before the mute test, so requests that go unanswered while muted still show in the
    // count; text that does not parse or has no MType does not.
    ++requestCounts_[type];
    if (muted_) return std::nullopt;
    // The MType text is passed along beside its number so that the answer repeats it just as the
    // host wrote it.
    return Answer(type, fields.GetField("MType"), fields);
}

std::string ScannerModel::Answer(int type, const std::string& typeText, const MXMessage& request) {
    MXMessage response;
    response.AddField("MType", typeText);
    if (errorCode_ != kErrNone) {  // a scanner in trouble does nothing it is asked
        response.AddIntField("Err", errorCode_);
        return response.ToString();
    }
    auto answer = [&response](int err) {
        response.AddIntField("Err", err);
        return response.ToString();
    };
    switch (type) {
        case 0:
            response.AddIntField("Err", kErrNone);
            response.AddField("MVer", version_);
            return response.ToString();
        case 3: {
            const std::string number = request.GetField("PropId");
            if (!IsPropertyNumber(number)) return answer(kErrMalformed);
            auto found = properties_.find(number);
            if (found == properties_.end()) return answer(kErrUnsupported);
            response.AddIntField("Err", kErrNone);
            // Number and value are run together: property 81 with value 0 is sent as "810". Type 4
            // takes the same form apart.
            response.AddField("PropSet", number + found->second);
            return response.ToString();
        }
        case 4: {
            const std::string setting = request.GetField("PropSet");
            // A setting shorter than two characters fails this test, so substr(2) below cannot
            // throw. "81" alone stores an empty value, and a number not yet known is added as a
            // new property.
            if (!IsPropertyNumber(setting.substr(0, 2))) return answer(kErrMalformed);
            properties_[setting.substr(0, 2)] = setting.substr(2);
            return answer(kErrNone);
        }
        case 5:
            // Only the form of the number is checked: an unknown property gets kErrNone too, and
            // nothing is changed.
            return answer(IsPropertyNumber(request.GetField("PropId")) ? kErrNone : kErrMalformed);
        case 6: {
            // The field's presence is tested first, so a request without Exec is refused whatever
            // GetIntField gives for a missing field.
            if (!request.HasField("Exec") || request.GetIntField("Exec") != 0) return answer(kErrUnsupported);
            const std::string parameter = request.GetField("Param1");
            // Compared as text, so "01" is malformed; scanningOn_ then keeps its value.
            if (parameter != "0" && parameter != "1") return answer(kErrMalformed);
            scanningOn_ = parameter == "1";
            return answer(kErrNone);
        }
        default:
            return answer(kErrUnsupported);
    }
}

std::optional<std::string> ScannerModel::Property(const std::string& number) const {
    auto found = properties_.find(number);
    // Nothing means the number is unknown, which differs from a property whose stored value is
    // empty.
    if (found == properties_.end()) return std::nullopt;
    return found->second;
}

uint32_t ScannerModel::RequestCount(int messageType) const {
    auto found = requestCounts_.find(messageType);
    return found == requestCounts_.end() ? 0 : found->second;
}

}  // namespace virtual_scanner
