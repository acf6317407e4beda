#include "device/win/BarcodeScanner.h"

#include "device/BlkConn.h"
#include "device/DataReader.h"
#include "device/win/UsbHidConn.h"
#include "platform/diag/Log.h"

namespace MorvanHardware {

BarcodeScanner::BarcodeScanner(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId)
    : api_(api), vendorId_(vendorId), productId_(productId) {}

BarcodeScanner::~BarcodeScanner() { Close(); }

std::unique_ptr<Transmission::ConnIf> BarcodeScanner::CreateConnection() {
    auto info = std::make_unique<UsbDevice::UsbHidInfo>(api_, vendorId_, productId_);
    const std::string path = platform::diag::Utf8(info->GetDevicePath());
    if (!info->Probe()) {
        if (path.empty())
            platform::diag::Info("device", "no scanner VID_%04X&PID_%04X present", vendorId_, productId_);
        else
            platform::diag::Error("device", "%s could not be opened, or is not the scanner", path.c_str());
        return nullptr;
    }
    const int32_t inLength = info->GetInputReportLength();
    const int32_t outLength = info->GetOutputReportLength();
    platform::diag::Info("device", "found %s (VID_%04X&PID_%04X): input report %d bytes, output report %d bytes",
                         path.c_str(), vendorId_, productId_, inLength, outLength);
    // A report of fewer than 2 bytes carries no message byte (and would divide by zero below).
    if (inLength < 2 || outLength < 2) {
        platform::diag::Error("device", "reports that short carry no message: not used");
        return nullptr;
    }
    auto hid = std::make_unique<Transmission::UsbHidConn>(std::move(info));
    // Enough buffered reports to fill the reader's receive buffer.
    hid->SetInputBufferCount(static_cast<int32_t>(DataReader::kBufferSize) / (outLength - 1));
    // Blocks of one report's payload each way, so that no report is ever cut.
    return std::make_unique<Transmission::BlkConn>(std::move(hid), static_cast<uint64_t>(outLength - 1),
                                                   static_cast<uint64_t>(inLength - 1));
}

std::unique_ptr<Communication::OPOS::OPOSControl> BarcodeScanner::CreateControl(Transmission::ConnIf& connection) {
    return Communication::OPOS::CreateMXControl(connection);
}

}  // namespace MorvanHardware
