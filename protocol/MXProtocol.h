// The Morvantix scanner's protocol: every device operation as one request/response exchange,
// and the recognition of its data messages (type 2, "DLen" and "DMain"). Portable.
#pragma once

#include "protocol/OPOSProtocol.h"

namespace Communication::OPOS {

class MXProtocol : public OPOSProtocol {
public:
    using OPOSProtocol::OPOSProtocol;

    bool HasInput(std::string text) override;
    size_t ParseInput(std::string text, std::string& data) override;

    bool GetVersion(std::string& version) override;
    bool EnableScanner(int32_t enable) override;
    bool GetProperty(int32_t index, std::string& value) override;
    bool SetProperty(int32_t index, const std::string& value) override;
    bool SendPropertyId(int32_t index) override;
    bool IsMessage(std::string text) override;
};

}  // namespace Communication::OPOS
