// A scanner for the statistics tests: fixed texts, and a record of the counts written to it.
#pragma once

#include "service_object/statistics/StatisticsDevice.h"

#include <cstdint>
#include <string>
#include <vector>

// The texts are public fields, so a test changes or clears one and the next getter call returns
// the new content. The object must outlive its registration with the statistics under test, which
// hold it by pointer.
struct FakeStatisticsDevice : StatisticsDevice {
    std::string category = "Scanner";
    std::string model = "MX-200";
    std::string serial = "SN0042";
    std::string manufactureDate = "2023-04-01";
    std::string mechanicalRevision = "B";
    std::string firmwareRevision = "3.1.7";
    std::string interfaceName = "USB-HID";
    std::string installationDate = "2024-01-15";
    // The answer given to each write; false plays a scanner that refuses the count.
    bool acceptWrites = true;
    std::vector<int32_t> written;

    std::string GetDeviceCategory() const override { return category; }
    std::string GetModelName() const override { return model; }
    std::string GetSerialNumber() const override { return serial; }
    std::string GetManufactureDate() const override { return manufactureDate; }
    std::string GetMechanicalRevision() const override { return mechanicalRevision; }
    std::string GetFirmwareRevision() const override { return firmwareRevision; }
    std::string GetInterface() const override { return interfaceName; }
    std::string GetInstallationDate() const override { return installationDate; }
    bool WriteGoodScanCount(int32_t count) override {
        // Recorded before the answer is given, so a refused write still shows up in the list.
        // Repeated writes add entries rather than replacing the last one.
        written.push_back(count);
        return acceptWrites;
    }
};
