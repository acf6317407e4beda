/*
 * Writes the count as decimal text through the device's control, reporting false without one.
 */
#include "service_object/claim/ScannerStatisticsDevice.h"

bool ScannerStatisticsDevice::WriteGoodScanCount(int32_t count) {
    Communication::OPOS::OPOSControl* control = device_.GetControl();
    return control != nullptr && control->SetProperty(kGoodScanCountProperty, std::to_string(count));
}
