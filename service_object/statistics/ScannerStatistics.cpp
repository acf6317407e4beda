/*
 * Supplies the base class with its single statistic, the good-scan count. Reads come from the
 * input queue, while resets and updates all end in SetGoodScanCount, which writes the queue first
 * and then the device. The base class calls these overrides with its lock held, which is what
 * makes using Device() valid here.
 */
#include "service_object/statistics/ScannerStatistics.h"

#include "scan_data/InputDataManager.h"
#include "service_object/statistics/StatisticsDevice.h"
#include "service_object/statistics/StatisticsDocument.h"
#include "service_object/statistics/StatisticsText.h"

ScannerStatistics::ScannerStatistics(std::string_view versionText, InputDataManager& inputQueue)
    : BaseStatistics(versionText), inputQueue_(inputQueue) {}

bool ScannerStatistics::IsStatistic(std::string_view name) const {
    return name == kGoodScanCount;
}

void ScannerStatistics::AppendStatistic(std::string& out, std::string_view name) {
    if (name == kGoodScanCount) AppendUnifiedPOSStatistics(out);
}

void ScannerStatistics::AppendUnifiedPOSStatistics(std::string& out) {
    // The count is kept 64 bits wide; the document shows it as a signed 32-bit number, which
    // also gives back a negative count that was written through Update.
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(inputQueue_.GetGoodScanCount()));
    StatisticsDocument::AppendParameter(out, kGoodScanCount, count);
}

void ScannerStatistics::AppendManufacturerStatistics(std::string&) {}

bool ScannerStatistics::ResetStatistic(std::string_view name) {
    return name == kGoodScanCount && SetGoodScanCount(0);
}

bool ScannerStatistics::ResetUnifiedPOSStatistics() {
    return SetGoodScanCount(0);
}

bool ScannerStatistics::ResetManufacturerStatistics() {
    // Having nothing to reset counts as success; false would make the base class report failure
    // when everything is reset.
    return true;
}

bool ScannerStatistics::UpdateStatistic(std::string_view pair) {
    return StatisticsText::NameOf(pair) == kGoodScanCount && UpdateUnifiedPOSStatistics(pair);
}

bool ScannerStatistics::UpdateUnifiedPOSStatistics(std::string_view pair) {
    return SetGoodScanCount(StatisticsText::ToCount(StatisticsText::ValueOf(pair)));
}

bool ScannerStatistics::UpdateManufacturerStatistics(std::string_view) {
    return true;
}

bool ScannerStatistics::SetGoodScanCount(int32_t count) {
    // Widening through int64_t keeps the sign: -1 is stored as 64 one bits, and the cut to 32 bits
    // on reading gives -1 again.
    inputQueue_.SetGoodScanCount(static_cast<uint64_t>(static_cast<int64_t>(count)));
    StatisticsDevice* device = Device();
    // With no device attached the queue alone decides, so the call succeeds; otherwise the result
    // is that of the device write.
    return device == nullptr || device->WriteGoodScanCount(count);
}
