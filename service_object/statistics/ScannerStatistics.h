// The scanner's statistics: one UnifiedPOS statistic, "GoodScanCount", whose value lives in the
// input queue and, when the scanner is present, is also written to the scanner. No manufacturer
// statistics.
#pragma once

#include "service_object/statistics/BaseStatistics.h"

#include <cstdint>
#include <string_view>

class InputDataManager;

class ScannerStatistics : public BaseStatistics {
public:
    static constexpr std::string_view kGoodScanCount = "GoodScanCount";

    // inputQueue is the claim's input queue; not owned, and must outlive this object.
    ScannerStatistics(std::string_view versionText, InputDataManager& inputQueue);

protected:
    bool IsStatistic(std::string_view name) const override;
    void AppendStatistic(std::string& out, std::string_view name) override;
    void AppendUnifiedPOSStatistics(std::string& out) override;
    void AppendManufacturerStatistics(std::string& out) override;
    bool ResetStatistic(std::string_view name) override;
    bool ResetUnifiedPOSStatistics() override;
    bool ResetManufacturerStatistics() override;
    bool UpdateStatistic(std::string_view pair) override;
    bool UpdateUnifiedPOSStatistics(std::string_view pair) override;
    bool UpdateManufacturerStatistics(std::string_view pair) override;

private:
    // The input queue takes the new count even when the scanner then refuses it.
    bool SetGoodScanCount(int32_t count);

    InputDataManager& inputQueue_;  // internally locked
};
