// The scanner's request/response exchanges and the recognition of its data messages, over one
// connection that the protocol uses but does not own. Portable.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/ConnIf.h"
#include "protocol/IDataInput.h"
#include "protocol/MXMessage.h"

namespace Communication::OPOS {

class OPOSProtocol : public MorvanHardware::IDataInput {
public:
    static constexpr uint32_t kWriteTimeoutMs = 1000;
    static constexpr uint32_t kResponseReadTimeoutMs = 50;
    static constexpr int kResponseReads = 10;
    // A response is collected in 1024 bytes with room for a terminating zero.
    static constexpr size_t kResponseCapacity = 1023;
    // The message type of the scanner's unsolicited data messages; never a response.
    static constexpr int32_t kDataMessageType = 2;

    explicit OPOSProtocol(Transmission::ConnIf& connection) : connection_(connection) {}
    ~OPOSProtocol() override = default;
    OPOSProtocol(const OPOSProtocol&) = delete;
    OPOSProtocol& operator=(const OPOSProtocol&) = delete;

    // Called only while the caller holds the connection's lock.
    virtual bool GetVersion(std::string& version) = 0;
    virtual bool EnableScanner(int32_t enable) = 0;
    virtual bool GetProperty(int32_t index, std::string& value) = 0;
    virtual bool SetProperty(int32_t index, const std::string& value) = 0;
    virtual bool SendPropertyId(int32_t index) = 0;
    virtual bool IsMessage(std::string text) = 0;

protected:
    // Writes the request once; the count written is not examined (a lost request shows as a
    // missing response).
    bool SendRequest(const MXMessage& request);
    // Collects one response into response (a fresh message), continuing from the input an
    // earlier exchange set aside. Data messages read in front of it and bytes read behind it
    // are handed to the reader through the connection's pending input, also when no response
    // comes.
    bool ReceiveResponse(MXMessage& response);
    // Request, response, and "Err" 0.
    bool Exchange(const MXMessage& request, MXMessage& response);

    Transmission::ConnIf& Connection() noexcept { return connection_; }

private:
    // If held begins with a complete message: a data message is moved to the pending input
    // (and the search goes on); anything else is the response, parsed into response and
    // removed from held.
    bool TakeResponse(std::string& held, MXMessage& response);

    Transmission::ConnIf& connection_;
};

}  // namespace Communication::OPOS
