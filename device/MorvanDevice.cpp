#include "device/MorvanDevice.h"

#include "platform/diag/Log.h"

#include <thread>
#include <utility>

namespace MorvanHardware {

MorvanDevice::~MorvanDevice() { Close(); }

bool MorvanDevice::Open() {
    if (opened_) return true;
    connection_ = CreateConnection();
    if (!connection_) return false;  // the connection's maker says why
    if (!connection_->Open()) {
        Close();
        return false;
    }
    std::this_thread::sleep_for(kSettleTime);
    control_ = CreateControl(*connection_);
    if (!control_ || !ReadDeviceInformation()) {
        platform::diag::Error("device", control_ ? "the scanner did not give its device information"
                                                 : "the scanner did not answer the version request");
        Close();
        return false;
    }
    reader_ = std::make_unique<DataReader>(*connection_, control_->Protocol());
    reader_->SetLostCallback(lostCallback_, lostContext_);
    if (readerFault_) reader_->SetFaultForTest(readerFault_);
    if (!reader_->Start()) {
        platform::diag::Error("device", "the reader thread could not be started");
        Close();
        return false;
    }
    opened_ = true;
    platform::diag::Info("device", "opened: model \"%s\", serial \"%s\", firmware \"%s\"", modelName_.c_str(),
                         serialNumber_.c_str(), firmwareRevision_.c_str());
    return true;
}

bool MorvanDevice::ReadDeviceInformation() {
    // The order in which the scanner is asked.
    const std::pair<int32_t, std::string*> properties[] = {
        {0, &modelName_},          {1, &serialNumber_},     {4, &mechanicalRevision_}, {5, &firmwareRevision_},
        {7, &installationDate_},   {3, &manufactureDate_},  {6, &interface_},
    };
    for (const auto& [index, text] : properties) {
        if (!control_->GetProperty(index, *text)) return false;
    }
    return true;
}

void MorvanDevice::ClearDeviceInformation() {
    for (std::string* text : {&modelName_, &serialNumber_, &mechanicalRevision_, &firmwareRevision_, &interface_,
                              &installationDate_, &manufactureDate_}) {
        text->clear();
    }
}

bool MorvanDevice::Close() {
    const bool wasEnabled = enabled_.exchange(false);
    // The reader stops first: a scanner that streams without end could otherwise keep the
    // scanning-off command waiting, and with it the release. Input that comes after this is
    // the command's to skip.
    if (reader_) {
        reader_->ClearCallback();
        reader_->Stop();
        reader_.reset();
    }
    // Bounded even when the scanner never answers: the exchange has its own deadlines.
    if (wasEnabled && control_ && !control_->EnableScanner(0)) {
        platform::diag::Error("device", "scanning could not be switched off while closing");
    }
    ClearDeviceInformation();
    control_.reset();
    if (connection_) {
        connection_->Close();
        connection_.reset();
    }
    if (opened_) platform::diag::Info("device", "closed");
    opened_ = false;
    return true;
}

bool MorvanDevice::Enable(InputCallback callback, void* context) {
    if (!opened_) return false;
    if (enabled_) return true;
    // The callback goes in before the reader can have the lock again: a scan read together
    // with the answer waits in the pending input, and the reader takes it first thing.
    Transmission::CommandLockGuard lock(*connection_);
    if (!lock.Held() || !control_->EnableScanner(1)) {
        reader_->ClearCallback();
        return false;
    }
    enabled_ = true;
    reader_->SetCallback(callback, context);
    return true;
}

bool MorvanDevice::Disable() {
    if (reader_) reader_->ClearCallback();
    if (enabled_.exchange(false) && control_) control_->EnableScanner(0);
    return true;
}

bool MorvanDevice::CheckAlive() {
    if (!connection_ || !control_) return false;
    std::string version;
    return control_->GetVersion(version);
}

}  // namespace MorvanHardware
