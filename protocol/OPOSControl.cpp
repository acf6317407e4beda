#include "protocol/OPOSControl.h"

#include "protocol/MXProtocol.h"

namespace Communication::OPOS {

OPOSControl::OPOSControl(Transmission::ConnIf& connection, std::unique_ptr<OPOSProtocol> protocol)
    : connection_(connection), protocol_(std::move(protocol)) {}

bool OPOSControl::GetVersion(std::string& version) {
    Transmission::CommandLockGuard lock(connection_);
    return protocol_->GetVersion(version);
}

bool OPOSControl::EnableScanner(int32_t enable) {
    Transmission::CommandLockGuard lock(connection_);
    return protocol_->EnableScanner(enable);
}

bool OPOSControl::GetProperty(int32_t index, std::string& value) {
    Transmission::CommandLockGuard lock(connection_);
    return protocol_->GetProperty(index, value);
}

bool OPOSControl::SetProperty(int32_t index, const std::string& value) {
    Transmission::CommandLockGuard lock(connection_);
    return protocol_->SetProperty(index, value);
}

std::unique_ptr<OPOSControl> CreateMXControl(Transmission::ConnIf& connection) {
    auto control = std::make_unique<OPOSControl>(connection, std::make_unique<MXProtocol>(connection));
    std::string version;
    if (!control->GetVersion(version)) return nullptr;
    return control;
}

}  // namespace Communication::OPOS
