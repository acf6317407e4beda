#include "device/win/BarcodeScanner.h"

#include "device/BlkConn.h"
#include "device/DataReader.h"
#include "device/win/UsbHidConn.h"
#include "platform/diag/Log.h"

namespace MorvanHardware {

BarcodeScanner::BarcodeScanner(const platform::hid::HidApi& api, UsbDevice::DeviceSelection selection)
    : api_(api), selection_(std::move(selection)) {}

BarcodeScanner::BarcodeScanner(const platform::hid::HidApi& api, uint32_t vendorId, uint32_t productId)
    : BarcodeScanner(api, UsbDevice::DeviceSelection::ByIds(vendorId, productId)) {}

BarcodeScanner::~BarcodeScanner() { Close(); }

std::unique_ptr<Transmission::ConnIf> BarcodeScanner::CreateConnection() {
    devicePath_.clear();
    const unsigned vendorId = selection_.vendorId;
    const unsigned productId = selection_.productId;
    auto info = std::make_unique<UsbDevice::UsbHidInfo>(api_, selection_);
    if (info->GetDevicePath().empty()) {
        platform::diag::Info("device", "no scanner VID_%04X&PID_%04X present", vendorId, productId);
        return nullptr;
    }
    if (!info->OpenFirstFree()) {
        platform::diag::Error("device", "no free scanner VID_%04X&PID_%04X fits the settings%s%s%s%s", vendorId,
                              productId, selection_.serialNumber.empty() ? "" : ", SerialNumber ",
                              platform::diag::Utf8(selection_.serialNumber).c_str(),
                              selection_.devicePath.empty() ? "" : ", DevicePath ",
                              platform::diag::Utf8(selection_.devicePath).c_str());
        return nullptr;
    }
    const std::string path = platform::diag::Utf8(info->GetDevicePath());
    const int32_t inLength = info->GetInputReportLength();
    const int32_t outLength = info->GetOutputReportLength();
    platform::diag::Info("device",
                         "found %s (VID_%04X&PID_%04X, serial number \"%s\"): input report %d bytes, output report %d bytes",
                         path.c_str(), vendorId, productId, platform::diag::Utf8(info->GetSerialNumber()).c_str(),
                         inLength, outLength);
    // A report of fewer than 2 bytes carries no message byte (and would divide by zero below).
    if (inLength < 2 || outLength < 2) {
        platform::diag::Error("device", "reports that short carry no message: not used");
        return nullptr;
    }
    devicePath_ = path;
    auto hid = std::make_unique<Transmission::UsbHidConn>(std::move(info));
    // Enough buffered input reports to fill the reader's receive buffer, and no more: the driver
    // keeps that many of the device's reports, whatever their length.
    hid->SetInputBufferCount(static_cast<int32_t>(DataReader::kBufferSize) / (inLength - 1));
    // Blocks of one report's payload each way, so that no report is ever cut.
    return std::make_unique<Transmission::BlkConn>(std::move(hid), static_cast<uint64_t>(outLength - 1),
                                                   static_cast<uint64_t>(inLength - 1));
}

std::unique_ptr<Communication::OPOS::OPOSControl> BarcodeScanner::CreateControl(Transmission::ConnIf& connection) {
    return Communication::OPOS::CreateMXControl(connection);
}

}  // namespace MorvanHardware
