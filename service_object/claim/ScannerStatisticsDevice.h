// The claimed scanner as the statistics store sees it: its device information and the write of
// the good-scan count through its command channel. Portable.
#pragma once

#include "device/MorvanDevice.h"
#include "service_object/statistics/StatisticsDevice.h"

#include <cstdint>
#include <string>

class ScannerStatisticsDevice : public StatisticsDevice {
public:
    // The scanner's own property that holds its copy of the good-scan count.
    static constexpr int32_t kGoodScanCountProperty = 11;

    // Uses the device, which must outlive this object (the store is told to forget this object
    // before the device is closed).
    explicit ScannerStatisticsDevice(MorvanHardware::MorvanDevice& device) : device_(device) {}

    std::string GetDeviceCategory() const override { return "Scanner"; }
    std::string GetModelName() const override { return device_.GetModelName(); }
    std::string GetSerialNumber() const override { return device_.GetSerialNumber(); }
    std::string GetManufactureDate() const override { return device_.GetManufactureDate(); }
    std::string GetMechanicalRevision() const override { return device_.GetMechanicalRevision(); }
    std::string GetFirmwareRevision() const override { return device_.GetFirmwareRevision(); }
    std::string GetInterface() const override { return device_.GetInterface(); }
    std::string GetInstallationDate() const override { return device_.GetInstallationDate(); }

    bool WriteGoodScanCount(int32_t count) override;

private:
    MorvanHardware::MorvanDevice& device_;
};
