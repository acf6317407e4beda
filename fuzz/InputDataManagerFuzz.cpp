// Any scanner text, through the input queue and out as scan properties in every conversion
// mode: no crash, no read outside the text or the property buffers, and the texts keep the
// shape each mode promises.
#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"
#include "scan_data/ScanProperties.h"
#include "scan_data/SymbologyCodeTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::size_t TextLength(const std::vector<char16_t>& buffer) {
    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != u'\0') {
        ++length;
    }
    if (length == buffer.size()) {
        __builtin_trap();  // unterminated
    }
    return length;
}

std::size_t Expected(std::size_t characters) {
    return characters < kScanPropertyCapacity - 1 ? characters : kScanPropertyCapacity - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Add reads up to the first zero byte, like the batch handler's texts.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string visible = text.substr(0, text.find('\0'));

    InputDataManager manager;
    const bool added = manager.Add(text.c_str());
    const bool known = visible.size() >= 3 && SymbologyCodeTable::Instance().Find(visible.substr(0, 3));
    if (added != known || manager.Count() != (added ? 1u : 0u) ||
        manager.GetGoodScanCount() != manager.Count()) {
        __builtin_trap();
    }
    if (!added) {
        return 0;
    }
    manager.Add(text.c_str());  // a second copy stays behind for the destructor to delete
    const auto record = manager.TakeNext();
    if (!record || record->GetData() != visible.substr(3)) {
        __builtin_trap();
    }

    const std::size_t bytes = record->GetData().size();
    std::vector<char16_t> scanData(kScanPropertyCapacity);
    std::vector<char16_t> scanDataLabel(kScanPropertyCapacity);
    for (const int32_t mode : {OPOS_BC_NONE, OPOS_BC_NIBBLE, OPOS_BC_DECIMAL}) {
        int32_t type = -1;
        if (!FillScanProperties(*record, mode, true, scanData.data(), scanDataLabel.data(), type)) {
            __builtin_trap();
        }
        const std::size_t length = TextLength(scanData);
        const std::size_t perByte = mode == OPOS_BC_NONE ? 1 : mode == OPOS_BC_NIBBLE ? 2 : 3;
        if (length != Expected(bytes * perByte) || TextLength(scanDataLabel) != length ||
            std::u16string(scanData.data()) != std::u16string(scanDataLabel.data()) ||
            type != static_cast<const BarcodeData&>(*record).GetType()) {
            __builtin_trap();
        }
    }
    manager.Clear();
    return 0;
}
