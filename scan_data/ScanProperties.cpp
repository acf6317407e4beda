/*
 * Turns a queued barcode record into the values of the three scan properties. It rejects
 * unsuitable input before touching the outputs, then resets them, and finally converts the label
 * once for scanData and, when decoding is on, again for scanDataLabel.
 */
#include "scan_data/ScanProperties.h"

#include "opos/OposConstants.h"
#include "scan_data/InputDataConverter.h"

bool FillScanProperties(const InputData& record, int32_t binaryConversion, bool decodeData,
                        char16_t* scanData, char16_t* scanDataLabel, int32_t& scanDataType) {
    const auto* barcode = dynamic_cast<const BarcodeData*>(&record);
    if (record.GetKind() != InputData::kBarcodeKind || barcode == nullptr || scanData == nullptr ||
        scanDataLabel == nullptr) {
        return false;
    }

    // The formatted modes append, so both texts must start empty.
    scanData[0] = u'\0';
    scanDataLabel[0] = u'\0';
    scanDataType = SCAN_SDT_UNKNOWN;

    const InputDataConverter converter(static_cast<uint32_t>(binaryConversion));
    converter.Convert(barcode->GetData(), scanData, kScanPropertyCapacity);
    // With decoding off the label text stays empty and the type stays SCAN_SDT_UNKNOWN, as reset
    // above.
    if (decodeData) {
        converter.Convert(barcode->GetData(), scanDataLabel, kScanPropertyCapacity);
        scanDataType = barcode->GetType();
    }
    return true;
}
