// The UnifiedPOS statistics of one claimed device: the selection rules of retrieve, update and
// reset, and the document. A derived class says which statistics exist and how they are read,
// reset and updated.
//
// Threads: the caller's thread runs Retrieve, Update and Reset; the hot-plug handlers run
// SetDevice. lock_ serialises all four and guards device_, so the derived operations below run
// with lock_ held and may use Device() freely. No other lock of the service object needs to be
// held to call in; none is taken here besides the device's own (when a count is written to it).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class StatisticsDevice;

class BaseStatistics {
public:
    // versionText is cut before its last "." ("1.14.2" becomes "1.14").
    explicit BaseStatistics(std::string_view versionText);
    virtual ~BaseStatistics() = default;

    BaseStatistics(const BaseStatistics&) = delete;
    BaseStatistics& operator=(const BaseStatistics&) = delete;

    // The scanner whose texts fill the equipment section, or none while it is unplugged. Not
    // owned. Waits for a running operation, so the previous device is free once this returns.
    void SetDevice(StatisticsDevice* device);

    // names: a selection ("", "U_", "M_" or a list of names joined by ","). True and the whole
    // document in out, or false with out untouched when a name is unknown.
    bool Retrieve(std::string_view names, std::string& out);
    // text: ""=value, U_=value, M_=value or a list of name=value pairs joined by ",".
    bool Update(std::string_view text);
    // names: "", "U_", "M_" or a list of statistic names joined by ",".
    bool Reset(std::string_view names);

    const std::string& GetVersion() const noexcept { return version_; }

protected:
    // All called with lock_ held.
    virtual bool IsStatistic(std::string_view name) const = 0;
    virtual void AppendStatistic(std::string& out, std::string_view name) = 0;
    virtual void AppendUnifiedPOSStatistics(std::string& out) = 0;
    virtual void AppendManufacturerStatistics(std::string& out) = 0;
    virtual bool ResetStatistic(std::string_view name) = 0;
    virtual bool ResetUnifiedPOSStatistics() = 0;
    virtual bool ResetManufacturerStatistics() = 0;
    virtual bool UpdateStatistic(std::string_view pair) = 0;
    virtual bool UpdateUnifiedPOSStatistics(std::string_view pair) = 0;
    virtual bool UpdateManufacturerStatistics(std::string_view pair) = 0;

    // Only with lock_ held (inside the operations above).
    StatisticsDevice* Device() const noexcept { return device_; }

private:
    // Every item's name must be a statistic or, when equipmentAllowed, an equipment name.
    bool CheckNames(const std::vector<std::string_view>& items, bool equipmentAllowed) const;

    const std::string version_;
    std::mutex lock_;                     // serialises the operations; guards device_
    StatisticsDevice* device_ = nullptr;  // guarded by lock_
};
