/*
 * Runs each device command under the connection's lock: the guard announces the command and takes
 * the lock, LockHeld turns a missing lock into a logged failure, and the protocol does the
 * exchange. CreateMXControl builds the pair and tries it out before handing it over.
 */
#include "protocol/OPOSControl.h"

#include "platform/diag/Log.h"
#include "protocol/MXProtocol.h"

namespace Communication::OPOS {

namespace {

// A command without the lock would interleave with the reader or another connection's
// exchange: it fails instead, and says so.
bool LockHeld(const Transmission::CommandLockGuard& lock, const char* command) {
    if (lock.Held()) return true;
    platform::diag::Error("command", "%s not sent: the connection's lock was not had", command);
    return false;
}

}  // namespace

OPOSControl::OPOSControl(Transmission::ConnIf& connection, std::unique_ptr<OPOSProtocol> protocol)
    : connection_(connection), protocol_(std::move(protocol)) {}

bool OPOSControl::GetVersion(std::string& version) {
    Transmission::CommandLockGuard lock(connection_);
    // The && keeps the protocol from running without the lock, and the guard releases it only
    // after the result is known.
    return LockHeld(lock, "GetVersion") && protocol_->GetVersion(version);
}

bool OPOSControl::EnableScanner(int32_t enable) {
    Transmission::CommandLockGuard lock(connection_);
    return LockHeld(lock, "EnableScanner") && protocol_->EnableScanner(enable);
}

bool OPOSControl::GetProperty(int32_t index, std::string& value) {
    Transmission::CommandLockGuard lock(connection_);
    return LockHeld(lock, "GetProperty") && protocol_->GetProperty(index, value);
}

bool OPOSControl::SetProperty(int32_t index, const std::string& value) {
    Transmission::CommandLockGuard lock(connection_);
    return LockHeld(lock, "SetProperty") && protocol_->SetProperty(index, value);
}

std::unique_ptr<OPOSControl> CreateMXControl(Transmission::ConnIf& connection) {
    auto control = std::make_unique<OPOSControl>(connection, std::make_unique<MXProtocol>(connection));
    std::string version;
    // The version request serves as a probe: without an answer no control is returned, and the
    // text itself is dropped.
    if (!control->GetVersion(version)) return nullptr;
    return control;
}

}  // namespace Communication::OPOS
