// The scanner's HID device as a connection: the shared device lock, the device opened as a
// file for overlapped I/O with time-outs, and HID report framing.
//   BaseConn    open flag and the lock: the named mutex "TRANS_CONNIF_MUTEX" that every scanner
//               connection in every process shares;
//   UsbConn     the device file; overlapped write and read bounded by a time-out;
//   UsbHidConn  report ID byte, fixed report lengths, trailing zeros stripped from input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/win/UsbHidInfo.h"
#include "platform/win/UniqueHandle.h"
#include "protocol/ConnIf.h"

namespace Transmission {

class BaseConn : public ConnIf {
public:
    static constexpr const wchar_t* kMutexName = L"TRANS_CONNIF_MUTEX";

    BaseConn();
    ~BaseConn() override = default;

    // False, and nothing opened, when the shared mutex could not be made.
    bool Open() override;
    bool Close() override;
    bool IsOpen() override { return isOpen_; }
    // Waits without time-out. WAIT_ABANDONED (the previous owner ended holding it) gives
    // ownership as well. Without a mutex both fail at once; the connection then never opens.
    uint32_t Lock() override;
    bool Unlock() override;
    // The shared mutex exists: the connection can be serialised with every other user.
    bool HasLock() const noexcept { return static_cast<bool>(mutex_); }

protected:
    // isOpen_ belongs to the thread that opens and closes the connection, which does so only
    // while the reader thread is not running.
    bool isOpen_ = false;

private:
    platform::win::UniqueKernelHandle mutex_;
};

class UsbConn : public BaseConn {
public:
    // Owns deviceInfo.
    explicit UsbConn(std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo);
    ~UsbConn() override = default;

    bool Open() override;
    bool Close() override;
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override;
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override;

    UsbDevice::UsbHidInfo* GetDeviceInfo() noexcept { return deviceInfo_.get(); }

protected:
    virtual bool AllocateBuffers() { return true; }
    virtual bool FreeBuffers() { return true; }
    HANDLE Handle() const noexcept { return handle_.get(); }

private:
    // One overlapped transfer; the count transferred, 0 after a failure or a time-out.
    uint64_t Transfer(bool write, uint8_t* bytes, uint64_t count, uint32_t timeoutMs);
    // Waits for the pending transfer until timeoutMs after start (elapsed ticks, so the 32-bit
    // counter's wrap does no harm); cancels it if it does not finish.
    bool WaitForCompletion(OVERLAPPED& overlapped, DWORD& transferred, uint32_t start, uint32_t timeoutMs);

    std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo_;
    platform::win::UniqueFileHandle handle_;
};

class UsbHidConn : public UsbConn {
public:
    static constexpr int32_t kDefaultInputBufferCount = 32;
    static constexpr int32_t kMaxInputBufferCount = 128;

    explicit UsbHidConn(std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo);

    bool Open() override;
    bool Close() override;
    // One output report; returns the message bytes it carried (not the report ID byte), so
    // that a block writer advances through its data by what actually went out.
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override;
    // The payload of one input report without its trailing zeros, at most capacity bytes; what
    // does not fit is kept and returned first by the next read.
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override;

    void SetInputBufferCount(int32_t count) noexcept;
    int32_t GetInputBufferCount() const noexcept { return inputBufferCount_; }

protected:
    bool AllocateBuffers() override;
    bool FreeBuffers() override;

private:
    // All of these belong to the thread that holds the connection's lock (the reader or a
    // command), and to the opening thread while the reader is not running.
    int32_t outputReportId_ = -1;
    int32_t inputReportId_ = -1;
    int32_t outputReportLength_ = -1;
    int32_t inputReportLength_ = -1;
    std::vector<uint8_t> writeBuffer_;
    std::vector<uint8_t> readBuffer_;
    std::string carried_;  // payload of the last report that did not fit the caller's buffer
    int32_t inputBufferCount_ = kDefaultInputBufferCount;
};

}  // namespace Transmission
