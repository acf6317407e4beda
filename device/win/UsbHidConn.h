// The scanner's HID device as a connection: the shared device lock, the device opened as a
// file for overlapped I/O with time-outs, and HID report framing.
//   BaseConn    open flag and the lock: the named mutex "TRANS_CONNIF_MUTEX" that every scanner
//               connection in every process shares, behind a lock of the connection's own;
//   UsbConn     the device file; overlapped write and read bounded by a time-out;
//   UsbHidConn  report ID byte, fixed report lengths, trailing zeros stripped from input; the
//               one place every report passes, where the wire log taps them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/win/UsbHidInfo.h"
#include "device/wire/WireTap.h"
#include "platform/sync/TimedRecursiveLock.h"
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
    // Waits first for the connection's own lock, then, unless this thread's hold has it
    // already, for the shared mutex, each at most kLockTimeoutMs; a wait that runs out is logged
    // and fails. WAIT_ABANDONED (the previous owner ended holding it) gives ownership as well.
    // Without a mutex both fail at once; the connection then never opens.
    bool Lock() override;
    bool Unlock() override;
    // The connection's own lock alone: the device is opened exclusively, so its reads meet
    // nobody else's I/O, and a reader never holds the shared mutex, however long its scanner
    // streams (command exchanges, each bounded by its deadline, are the mutex's only holders).
    bool LockForReading() override;
    // Sets or resets the event that the reader's idle read also waits on.
    void ReaderWakeChanged(bool wake) override;
    // The shared mutex exists: the connection can be serialised with every other user.
    bool HasLock() const noexcept { return static_cast<bool>(mutex_); }

protected:
    // Signalled while a command waits for the lock or the reader stops; none if it could not
    // be made (the reader then reads to its time-out, as a command would wait for it).
    HANDLE ReaderWakeEvent() const noexcept { return readerWakeEvent_.get(); }
    // isOpen_ belongs to the thread that opens and closes the connection, which does so only
    // while the reader thread is not running.
    bool isOpen_ = false;

private:
    platform::win::UniqueKernelHandle mutex_;
    platform::win::UniqueKernelHandle readerWakeEvent_;
    // The users of this connection in this process: the reader and the command channel.
    platform::sync::TimedRecursiveLock ownLock_;
    bool Take(bool shared);
    // Belongs to the holder of ownLock_: the depth of its hold at which it took the shared
    // mutex, 0 while it does not hold it; the Unlock back to that depth lets the mutex go.
    int mutexDepth_ = 0;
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
    uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) override;

    UsbDevice::UsbHidInfo* GetDeviceInfo() noexcept { return deviceInfo_.get(); }

protected:
    virtual bool AllocateBuffers() { return true; }
    virtual bool FreeBuffers() { return true; }
    HANDLE Handle() const noexcept { return handle_.get(); }

private:
    // The reader's idle read when no wake event could be made.
    static constexpr uint32_t kFallbackIdleTimeoutMs = 250;

    enum class Kind { Write, Read, ReaderRead };
    // One overlapped transfer; the count transferred, 0 after a failure or a time-out.
    // unlessCommand: the wait also ends when a command waits for the lock.
    uint64_t Transfer(Kind kind, uint8_t* bytes, uint64_t count, uint32_t timeoutMs, bool unlessCommand);
    // Waits once for the transfer pending on overlapped, until timeoutMs after start (elapsed ticks, so the
    // 32-bit counter's wrap does no harm; kNoTimeout never ends) or, for the reader, until a
    // command waits or it stops; cancels it if it does not finish.
    bool WaitForCompletion(OVERLAPPED& overlapped, DWORD& transferred, uint32_t start, uint32_t timeoutMs,
                           bool unlessCommand);

    std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo_;
    platform::win::UniqueFileHandle handle_;
    // The completion event of ReaderRead, which only the reader thread calls; none if it could
    // not be made (each read then makes its own).
    platform::win::UniqueKernelHandle readerEvent_;
};

class UsbHidConn : public UsbConn {
public:
    static constexpr int32_t kDefaultInputBufferCount = 32;
    static constexpr int32_t kMaxInputBufferCount = 128;
    static constexpr int32_t kMinInputBufferCount = 2;  // the least the HID driver takes

    explicit UsbHidConn(std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo);

    bool Open() override;
    bool Close() override;
    // One output report; returns the message bytes it carried (not the report ID byte), so
    // that a block writer advances through its data by what actually went out.
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override;
    // The payload of one input report without its trailing zeros, at most capacity bytes; what
    // does not fit is kept and returned first by the next read.
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override;
    uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) override;

    void SetInputBufferCount(int32_t count) noexcept;
    int32_t GetInputBufferCount() const noexcept { return inputBufferCount_; }

protected:
    bool AllocateBuffers() override;
    bool FreeBuffers() override;

private:
    uint64_t ReadReport(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool forReader, bool unlessCommand);
    // The opened device as the wire log's open line tells it.
    device::wire::OpenedDevice WireDescription();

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
    // Every report this connection reads or writes passes it (the diagnostics log's wire lines).
    device::wire::ConnectionTap wireTap_;
};

}  // namespace Transmission
