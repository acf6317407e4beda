// The command channel of one opened scanner: every device operation runs as one whole
// exchange under the connection's lock, so that it never interleaves with the reader thread's
// reads nor with another command. Portable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/ConnIf.h"
#include "protocol/OPOSProtocol.h"

namespace Communication::OPOS {

class OPOSControl {
public:
    // Uses the connection (not owned); owns the protocol.
    OPOSControl(Transmission::ConnIf& connection, std::unique_ptr<OPOSProtocol> protocol);
    virtual ~OPOSControl() = default;
    OPOSControl(const OPOSControl&) = delete;
    OPOSControl& operator=(const OPOSControl&) = delete;

    bool GetVersion(std::string& version);
    bool EnableScanner(int32_t enable);
    bool GetProperty(int32_t index, std::string& value);
    bool SetProperty(int32_t index, const std::string& value);

    // What the reader thread recognises data messages with.
    OPOSProtocol& Protocol() noexcept { return *protocol_; }

private:
    Transmission::ConnIf& connection_;
    std::unique_ptr<OPOSProtocol> protocol_;
};

// An MXProtocol and its channel on connection, after a successful version handshake;
// nullptr when the scanner does not answer it.
std::unique_ptr<OPOSControl> CreateMXControl(Transmission::ConnIf& connection);

}  // namespace Communication::OPOS
