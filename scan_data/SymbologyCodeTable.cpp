#include "scan_data/SymbologyCodeTable.h"

#include "opos/OposConstants.h"

#include <cstdio>

namespace {

// Every ScanDataType the scanner can report. Its code is the number itself, written as three
// decimal digits; any code not produced from this list is unknown to the service object.
constexpr int32_t kReportedTypes[] = {
    SCAN_SDT_UNKNOWN,
    SCAN_SDT_UPCA, SCAN_SDT_UPCE, SCAN_SDT_EAN8, SCAN_SDT_EAN13, SCAN_SDT_TF, SCAN_SDT_ITF,
    SCAN_SDT_Codabar, SCAN_SDT_Code39, SCAN_SDT_Code93, SCAN_SDT_Code128, SCAN_SDT_UPCA_S,
    SCAN_SDT_UPCE_S, SCAN_SDT_UPCD1, SCAN_SDT_UPCD2, SCAN_SDT_UPCD3, SCAN_SDT_UPCD4,
    SCAN_SDT_UPCD5, SCAN_SDT_EAN8_S, SCAN_SDT_EAN13_S, SCAN_SDT_EAN128, SCAN_SDT_OCRA,
    SCAN_SDT_OCRB,
    SCAN_SDT_GS1DATABAR, SCAN_SDT_GS1DATABAR_E, SCAN_SDT_ITF_CK, SCAN_SDT_GS1DATABAR_TYPE2,
    SCAN_SDT_AMES, SCAN_SDT_TFMAT, SCAN_SDT_Code39_CK, SCAN_SDT_Code32, SCAN_SDT_CodeCIP,
    SCAN_SDT_TRIOPTIC39, SCAN_SDT_ISBT128, SCAN_SDT_Code11, SCAN_SDT_MSI, SCAN_SDT_PLESSEY,
    SCAN_SDT_TELEPEN,
    SCAN_SDT_CCA, SCAN_SDT_CCB, SCAN_SDT_CCC, SCAN_SDT_TLC39,
    SCAN_SDT_PDF417, SCAN_SDT_MAXICODE, SCAN_SDT_DATAMATRIX, SCAN_SDT_QRCODE, SCAN_SDT_UQRCODE,
    SCAN_SDT_AZTEC, SCAN_SDT_UPDF417, SCAN_SDT_GS1DATAMATRIX, SCAN_SDT_GS1QRCODE,
    SCAN_SDT_Code49, SCAN_SDT_Code16k, SCAN_SDT_CodablockA, SCAN_SDT_CodablockF,
    SCAN_SDT_Codablock256, SCAN_SDT_HANXIN,
    SCAN_SDT_AusPost, SCAN_SDT_CanPost, SCAN_SDT_ChinaPost, SCAN_SDT_DutchKix,
    SCAN_SDT_InfoMail, SCAN_SDT_JapanPost, SCAN_SDT_KoreanPost, SCAN_SDT_SwedenPost,
    SCAN_SDT_UkPost, SCAN_SDT_UsIntelligent, SCAN_SDT_UsPlanet, SCAN_SDT_PostNet,
    SCAN_SDT_OTHER,
};

}  // namespace

const SymbologyCodeTable& SymbologyCodeTable::Instance() {
    // Built once, thread-safely, by the first caller; never modified afterwards.
    static const SymbologyCodeTable table;
    return table;
}

SymbologyCodeTable::SymbologyCodeTable() {
    for (const int32_t type : kReportedTypes) {
        char code[8];
        std::snprintf(code, sizeof code, "%03d", static_cast<int>(type));
        codes_.emplace(code, type);
    }
}

std::optional<int32_t> SymbologyCodeTable::Find(std::string_view code) const {
    const auto found = codes_.find(code);
    if (found == codes_.end()) {
        return std::nullopt;
    }
    return found->second;
}
