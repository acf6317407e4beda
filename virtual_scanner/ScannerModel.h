// What the virtual scanner knows and how it answers the host's requests. No I/O and no lock:
// the owner (VirtualScanner) serialises every call. Portable.
//
// Answers, each a response message whose "MType" echoes the request's:
//   type 0  version            Err 0, MVer <version>
//   type 3  read property NN   Err 0, PropSet NN<value>       (Err 1 for a property it lacks)
//   type 4  write PropSet NNv  Err 0, and NN keeps v          (any two-digit NN)
//   type 5  property ID NN     Err 0
//   type 6  Exec 0 Param1 1|0  Err 0, scanning on | off       (Err 1 for another Exec)
//   other types                Err 1
// A request whose fields are malformed (no two-digit property number, Param1 neither 0 nor 1)
// is answered with Err 2. Requests without "MType" are ignored and not counted.
#pragma once

#include "protocol/MXMessage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace virtual_scanner {

inline constexpr int kErrNone = 0;
inline constexpr int kErrUnsupported = 1;
inline constexpr int kErrMalformed = 2;

// Device information, the answers to property numbers 01 to 07, and the version text.
struct DeviceInformation {
    std::string model = "MV-1200 Virtual";           // 01
    std::string serialNumber = "VS00000001";          // 02
    std::string manufactureDate = "2026-01-15";      // 03
    std::string installationDate = "2026-02-01";     // 04
    std::string mechanicalRevision = "A";            // 05
    std::string firmwareRevision = "1.0.0";          // 06
    std::string interfaceName = "USB HID";           // 07
    std::string version = "MVS 1.0.0";               // MVer
};

class ScannerModel {
public:
    explicit ScannerModel(const DeviceInformation& information);

    // The response to one request message (bytes in front of its envelope allowed), or nothing
    // when it has no "MType" or the scanner is muted. Counts every request with an "MType".
    std::optional<std::string> HandleRequest(const std::string& request);

    bool ScanningOn() const { return scanningOn_; }
    // Power lost and back: scanning is off until the host switches it on again. Properties and
    // counts survive, as in the scanner's own memory.
    void PowerCycle() { scanningOn_ = false; }

    void SetMuted(bool muted) { muted_ = muted; }
    void SetErrorCode(int code) { errorCode_ = code; }

    // Property NN (two digits) as last written, or as the scanner came.
    std::optional<std::string> Property(const std::string& number) const;
    uint32_t RequestCount(int messageType) const;

private:
    std::string Answer(int type, const std::string& typeText, const Communication::OPOS::MXMessage& request);

    std::map<std::string, std::string> properties_;
    std::string version_;
    std::map<int, uint32_t> requestCounts_;
    bool scanningOn_ = false;
    bool muted_ = false;
    int errorCode_ = kErrNone;
};

// Two decimal digits.
bool IsPropertyNumber(const std::string& text);

}  // namespace virtual_scanner
