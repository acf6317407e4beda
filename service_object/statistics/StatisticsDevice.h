// What the statistics store needs of the claimed scanner: the texts of the equipment section
// and a way to hand it a new good-scan count. The scanner device is adapted to it where the
// service object claims the scanner; tests use a fake.
//
// Contract: the store calls these only while it holds its own lock, and SetDevice takes that
// lock too, so once SetDevice(nullptr) (or another device) has returned, the store no longer
// touches the previous device and its owner may close and delete it.
#pragma once

#include <cstdint>
#include <string>

class StatisticsDevice {
public:
    virtual ~StatisticsDevice() = default;

    // The UnifiedPOS device category of the device ("Scanner").
    virtual std::string GetDeviceCategory() const = 0;

    // The device information read when the scanner was opened (numbers are the scanner's own).
    virtual std::string GetModelName() const = 0;          // information 0
    virtual std::string GetSerialNumber() const = 0;       // information 1
    virtual std::string GetManufactureDate() const = 0;    // information 3
    virtual std::string GetMechanicalRevision() const = 0; // information 4
    virtual std::string GetFirmwareRevision() const = 0;   // information 5
    virtual std::string GetInterface() const = 0;          // information 6
    virtual std::string GetInstallationDate() const = 0;   // information 7

    // Writes the scanner's own copy of the good-scan count; false if the scanner refused it or
    // did not answer.
    virtual bool WriteGoodScanCount(int32_t count) = 0;
};
