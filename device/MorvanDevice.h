// One scanner as the service object sees it: open (find, connect, shake hands, read the device
// information, start the reader), enable and disable scanning, close. How the connection and
// the command channel are made is left to the derived class. Portable.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "device/DataReader.h"
#include "device/InputCallback.h"
#include "protocol/ConnIf.h"
#include "protocol/OPOSControl.h"

namespace MorvanHardware {

class MorvanDevice {
public:
    // The pause between opening the connection and the handshake.
    static constexpr std::chrono::milliseconds kSettleTime{200};

    MorvanDevice() = default;
    virtual ~MorvanDevice();
    MorvanDevice(const MorvanDevice&) = delete;
    MorvanDevice& operator=(const MorvanDevice&) = delete;

    bool Open();
    bool Close();
    // On an open device: switches scanning on, then installs the callback and its context.
    bool Enable(InputCallback callback, void* context);
    // Also from inside the callback, on the reader thread.
    bool Disable();
    // Scanning on and the callback installed; a Disable on the reader thread clears it at once.
    bool IsEnabled() const noexcept { return enabled_; }
    // The handshake again: does the scanner answer?
    bool CheckAlive();

    // Where the reader reports a fault that ended it (see DataReader); set before Open.
    void SetLostCallback(DataReader::LostCallback callback, void* context) {
        lostCallback_ = callback;
        lostContext_ = context;
    }
    // A fault ended the reader of the open device (on the opening thread).
    bool ReaderLost() const noexcept { return reader_ && reader_->Lost(); }
    // Test seam: runs first thing on each reader thread; set before Open.
    void SetReaderFaultForTest(std::function<void()> fault) { readerFault_ = std::move(fault); }

    // The interface path (UTF-8) of the device the last Open found; empty before, and for a
    // device that has no such path. What tells a removal notice for this device from another's.
    virtual std::string DevicePath() const { return {}; }

    Transmission::ConnIf* GetConnection() noexcept { return connection_.get(); }
    Communication::OPOS::OPOSControl* GetControl() noexcept { return control_.get(); }

    std::string GetModelName() const { return modelName_; }
    std::string GetSerialNumber() const { return serialNumber_; }
    std::string GetMechanicalRevision() const { return mechanicalRevision_; }
    std::string GetFirmwareRevision() const { return firmwareRevision_; }
    std::string GetInterface() const { return interface_; }
    std::string GetInstallationDate() const { return installationDate_; }
    std::string GetManufactureDate() const { return manufactureDate_; }

protected:
    // An unopened connection to the device, or nullptr when it cannot be found.
    virtual std::unique_ptr<Transmission::ConnIf> CreateConnection() = 0;
    // A command channel that has passed the handshake, or nullptr.
    virtual std::unique_ptr<Communication::OPOS::OPOSControl> CreateControl(Transmission::ConnIf& connection) = 0;

private:
    bool ReadDeviceInformation();
    void ClearDeviceInformation();

    // connection_, control_, reader_, opened_ and the device information belong to the thread
    // that opens and closes the device; the reader thread uses control_ and reader_ (Disable)
    // only while the device is open, and Close stops the reader before releasing them.
    std::unique_ptr<Transmission::ConnIf> connection_;
    std::unique_ptr<Communication::OPOS::OPOSControl> control_;
    std::unique_ptr<DataReader> reader_;
    bool opened_ = false;
    DataReader::LostCallback lostCallback_ = nullptr;  // with lostContext_ and readerFault_, set before Open
    void* lostContext_ = nullptr;
    std::function<void()> readerFault_;
    // Switched by the opening thread and by Disable on the reader thread; whoever clears it
    // sends the scanning-off command.
    std::atomic<bool> enabled_{false};

    std::string modelName_;
    std::string serialNumber_;
    std::string mechanicalRevision_;
    std::string firmwareRevision_;
    std::string interface_;
    std::string installationDate_;
    std::string manufactureDate_;
};

}  // namespace MorvanHardware
