/*
 * Carries messages to and from the scanner as HID reports over one overlapped file handle. A write
 * or read enters at UsbHidConn, which adds or removes the report framing, and goes down to
 * UsbConn's Transfer, which starts the I/O and waits for it within a time-out. The transfer
 * methods take no lock themselves: the caller brackets them with Lock or LockForReading and a
 * matching Unlock. Open needs the shared mutex and the buffers before it takes the device, and
 * UsbHidConn's constructor reads report IDs and lengths from the device information, which must
 * have been queried by then.
 */
#include "device/win/UsbHidConn.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "device/TransferDeadline.h"
#include "platform/diag/Log.h"

namespace Transmission {

// ---- BaseConn

BaseConn::BaseConn()
    : mutex_(::CreateMutexW(nullptr, FALSE, kMutexName)),
      readerWakeEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!mutex_) {
        platform::diag::Error("connection", "shared lock cannot be made (error %lu): the device will not open",
                              ::GetLastError());
    }
    if (!readerWakeEvent_) {
        platform::diag::Error("connection", "no reader wake event (error %lu): the reader's idle reads end only "
                              "by their time-out", ::GetLastError());
    }
}

// The event is manual-reset, so it stays signalled until it is reset here: a wake set before the
// reader starts to wait still ends that wait at once.
void BaseConn::ReaderWakeChanged(bool wake) {
    if (!readerWakeEvent_) return;
    if (wake) {
        ::SetEvent(readerWakeEvent_.get());
    } else {
        ::ResetEvent(readerWakeEvent_.get());
    }
}

// Without the shared lock the connection would run unserialised beside every other user of a
// scanner: it does not open.
bool BaseConn::Open() {
    if (!mutex_) return false;
    isOpen_ = true;
    return true;
}

bool BaseConn::Close() {
    isOpen_ = false;
    return true;
}

bool BaseConn::Lock() { return Take(true); }

bool BaseConn::LockForReading() { return Take(false); }

// Takes the two locks in a fixed order, the connection's own first and the shared mutex second.
// The own lock also guards mutexDepth_, which must not be read before it is held.
bool BaseConn::Take(bool shared) {
    if (!mutex_) return false;
    if (!ownLock_.LockFor(std::chrono::milliseconds(kLockTimeoutMs))) {
        platform::diag::Error("connection", "the connection's lock was held by another thread for %u ms: given up",
                              kLockTimeoutMs);
        return false;
    }
    // A command inside the reader's hold (the batch handler switching scanning off) takes the
    // shared mutex there; inside a hold that has it, nothing more is needed.
    if (!shared || mutexDepth_ != 0) return true;
    const DWORD result = ::WaitForSingleObject(mutex_.get(), kLockTimeoutMs);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
        platform::diag::Error("connection", "the shared lock TRANS_CONNIF_MUTEX was not had within %u ms (wait result %lu, error %lu)",
                              kLockTimeoutMs, result, ::GetLastError());
        // The caller sees a failure and will not call Unlock, so the level taken above must be
        // given back here.
        ownLock_.Unlock();
        return false;
    }
    // Remembers which level took the mutex. If LockForReading made depth 1 and a Lock inside it
    // depth 2, this stores 2: the inner Unlock releases the mutex, and the outer one finds 0 and
    // releases only the own lock.
    mutexDepth_ = ownLock_.DepthHere();
    return true;
}

bool BaseConn::Unlock() {
    // Without the mutex Take never succeeded, so there is no hold to give back.
    if (!mutex_) return false;
    bool released = true;
    // Must come before ownLock_.Unlock(): the depth is compared while this level still counts, and
    // mutexDepth_ may be changed only under the own lock. If the mutex cannot be released the
    // result is false, yet the own lock is let go all the same.
    if (mutexDepth_ != 0 && ownLock_.DepthHere() == mutexDepth_) {
        mutexDepth_ = 0;
        released = ::ReleaseMutex(mutex_.get()) != FALSE;
        if (!released) platform::diag::Error("connection", "the shared lock could not be released (error %lu)", ::GetLastError());
    }
    ownLock_.Unlock();
    return released;
}

// ---- UsbConn

UsbConn::UsbConn(std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo)
    : deviceInfo_(std::move(deviceInfo)), readerEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!readerEvent_) {
        platform::diag::Error("connection", "no reader event (error %lu): each read makes its own", ::GetLastError());
    }
}

bool UsbConn::Open() {
    // The buffers come first, so that when they fail no device has been opened and a handle kept
    // by discovery stays where it is.
    if (!HasLock() || !AllocateBuffers()) return false;
    // Discovery may have opened the device already: the very handle that told it was free.
    if (deviceInfo_) handle_ = deviceInfo_->TakeOpenHandle();
    if (!handle_ && deviceInfo_ && !deviceInfo_->GetDevicePath().empty()) {
        // Exclusive: no sharing, so a second opener (another process, another connection) fails.
        handle_.reset(deviceInfo_->GetHidApi().CreateFileW(deviceInfo_->GetDevicePath().c_str(),
                                                           GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                           FILE_FLAG_OVERLAPPED, nullptr));
    }
    if (!handle_) {
        // Read before the log text is built, since the calls that build it may change the thread's
        // last error.
        const DWORD error = ::GetLastError();
        platform::diag::Error("connection", "%s could not be opened (error %lu)",
                              deviceInfo_ ? platform::diag::Utf8(deviceInfo_->GetDevicePath()).c_str() : "no device",
                              error);
        FreeBuffers();
        return false;
    }
    return BaseConn::Open();
}

bool UsbConn::Close() {
    handle_.reset();
    FreeBuffers();
    return BaseConn::Close();
}

uint64_t UsbConn::Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) {
    // The cast only lets both directions share one signature; for Kind::Write the bytes go to
    // WriteFile, which does not change them.
    return Transfer(Kind::Write, const_cast<uint8_t*>(data), length, timeoutMs, false);
}

uint64_t UsbConn::Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) {
    return Transfer(Kind::Read, buffer, capacity, timeoutMs, false);
}

uint64_t UsbConn::ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) {
    return Transfer(Kind::ReaderRead, buffer, capacity, timeoutMs, wakeForCommand);
}

uint64_t UsbConn::Transfer(Kind kind, uint8_t* bytes, uint64_t count, uint32_t timeoutMs, bool unlessCommand) {
    if (count == 0 || !handle_) return 0;
    // Win32 takes a 32-bit count, so a longer request is cut to MAXDWORD and the return value
    // tells how much was moved.
    const DWORD size = static_cast<DWORD>(std::min<uint64_t>(count, MAXDWORD));
    // Taken before the I/O is started, so that time spent in the call itself counts against the
    // time-out.
    const uint32_t start = ::GetTickCount();
    // The reader's reads, one or more per report, reuse one event (ReadFile resets it); a
    // command's transfer, or a reader without that event, makes its own.
    platform::win::UniqueKernelHandle ownEvent;
    HANDLE event = kind == Kind::ReaderRead ? readerEvent_.get() : nullptr;
    if (!event) {
        ownEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!ownEvent) return 0;
        event = ownEvent.get();
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD transferred = 0;
    const BOOL done = kind == Kind::Write ? ::WriteFile(handle_.get(), bytes, size, &transferred, &overlapped)
                                          : ::ReadFile(handle_.get(), bytes, size, &transferred, &overlapped);
    if (done) return transferred;
    // Any other error means that no operation is pending, so there is nothing to wait for or
    // cancel.
    if (::GetLastError() != ERROR_IO_PENDING) return 0;
    return WaitForCompletion(overlapped, transferred, start, timeoutMs, unlessCommand) ? transferred : 0;
}

// Must run on the thread that started the transfer, because CancelIo reaches only the calling
// thread's operations. It returns only once the operation has ended, as overlapped lives on
// Transfer's stack and the bytes in the caller's buffer.
bool UsbConn::WaitForCompletion(OVERLAPPED& overlapped, DWORD& transferred, uint32_t start, uint32_t timeoutMs,
                                bool unlessCommand) {
    // Completion stands first because the lowest signalled index is the one reported: a report
    // that has arrived wins over a simultaneous wake. The second entry may be null and is then
    // left out by count.
    const HANDLE handles[] = {overlapped.hEvent, ReaderWakeEvent()};
    const DWORD count = unlessCommand && ReaderWakeEvent() != nullptr ? 2 : 1;
    // Without the wake event the reader's wait must still end, or a command would wait forever.
    if (timeoutMs == kNoTimeout && count == 1) timeoutMs = kFallbackIdleTimeoutMs;
    const TransferDeadline deadline(start, timeoutMs);
    for (;;) {
        // One wait for completion, the deadline or (for the reader) a waiting command or its
        // stop; again only if the wait ended before the deadline without any of them.
        const DWORD left = timeoutMs == kNoTimeout ? INFINITE : deadline.Remaining(::GetTickCount());
        const DWORD waited = ::WaitForMultipleObjects(count, handles, FALSE, left);
        if (waited == WAIT_OBJECT_0) {
            // The event only says that the operation ended; this call tells whether it succeeded
            // and how many bytes it moved.
            if (::GetOverlappedResult(handle_.get(), &overlapped, &transferred, FALSE)) return true;
            break;
        }
        // Leaves on the wake event as well as on a failed wait; both go on to cancel the transfer.
        if (waited != WAIT_TIMEOUT) break;
        // A wait can end slightly before the tick count reaches the deadline. If 3 ms remain, the
        // loop waits again for those 3 ms. With a time-out of 0 the first wait is a mere poll, and
        // left == 0 ends it.
        if (left == 0 || deadline.Remaining(::GetTickCount()) == 0) break;
    }
    ::CancelIo(handle_.get());
    // The record and its event must outlive the operation: wait until the cancellation is done.
    // A transfer that completed just as it was cancelled keeps its bytes.
    DWORD late = 0;
    if (::GetOverlappedResult(handle_.get(), &overlapped, &late, TRUE) && late > 0) {
        transferred = late;
        return true;
    }
    transferred = 0;
    return false;
}

// ---- UsbHidConn

UsbHidConn::UsbHidConn(std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo) : UsbConn(std::move(deviceInfo)) {
    // Without device information the lengths stay -1, AllocateBuffers refuses and Open fails. That
    // is why Open and WireDescription may use GetDeviceInfo() without a test.
    if (UsbDevice::UsbHidInfo* info = GetDeviceInfo()) {
        outputReportId_ = info->GetReportId(UsbDevice::UsbHidInfo::kOutput, UsbDevice::UsbHidInfo::kValue, 0);
        inputReportId_ = info->GetReportId(UsbDevice::UsbHidInfo::kInput, UsbDevice::UsbHidInfo::kValue, 0);
        outputReportLength_ = info->GetOutputReportLength();
        inputReportLength_ = info->GetInputReportLength();
    }
}

// Out-of-range counts are moved to the nearest limit: 1 becomes 2 and 500 becomes 128. Only Open
// passes the value to the driver, so a change made while the device is open waits for the next
// Open.
void UsbHidConn::SetInputBufferCount(int32_t count) noexcept {
    inputBufferCount_ = std::clamp(count, kMinInputBufferCount, kMaxInputBufferCount);
}

bool UsbHidConn::AllocateBuffers() {
    // A report of fewer than 2 bytes carries no message byte: such a device is not used.
    if (outputReportLength_ < 2 || inputReportLength_ < 2) return false;
    try {
        writeBuffer_.assign(static_cast<size_t>(outputReportLength_) + 1, 0);
        readBuffer_.assign(static_cast<size_t>(inputReportLength_) + 1, 0);
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        // With the lengths at -1 the test above refuses every later Open of this object.
        outputReportId_ = inputReportId_ = outputReportLength_ = inputReportLength_ = -1;
        inputBufferCount_ = kDefaultInputBufferCount;
        return false;
    }
    // A remainder from an earlier session must not be returned as the first bytes of this one.
    carried_.clear();
    return true;
}

bool UsbHidConn::FreeBuffers() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. An empty
    // buffer is also how Write and ReadReport recognise a closed connection.
    std::vector<uint8_t>().swap(writeBuffer_);
    std::vector<uint8_t>().swap(readBuffer_);
    carried_.clear();
    return true;
}

bool UsbHidConn::Open() {
    if (!UsbConn::Open()) return false;
    // A refusal leaves the driver's own default; the scanner works either way.
    GetDeviceInfo()->GetHidApi().HidD_SetNumInputBuffers(Handle(), static_cast<ULONG>(inputBufferCount_));
    wireTap_.Opened(WireDescription());
    return true;
}

device::wire::OpenedDevice UsbHidConn::WireDescription() {
    const UsbDevice::UsbHidInfo& info = *GetDeviceInfo();
    device::wire::OpenedDevice device;
    device.path = platform::diag::Utf8(info.GetDevicePath());
    device.vendorId = static_cast<uint16_t>(info.GetVendorId());
    device.productId = static_cast<uint16_t>(info.GetProductId());
    device.inputReportLength = static_cast<uint16_t>(inputReportLength_);
    device.outputReportLength = static_cast<uint16_t>(outputReportLength_);
    device.inputReportId = static_cast<uint8_t>(inputReportId_ & 0xFF);
    device.outputReportId = static_cast<uint8_t>(outputReportId_ & 0xFF);
    return device;
}

bool UsbHidConn::Close() {
    wireTap_.Closed();
    return UsbConn::Close();
}

uint64_t UsbHidConn::Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) {
    if (length == 0 || writeBuffer_.empty()) return 0;
    const size_t reportLength = static_cast<size_t>(outputReportLength_);
    // Clears the previous message, whose tail would otherwise go out behind a shorter one.
    std::fill_n(writeBuffer_.begin(), reportLength, 0);
    writeBuffer_[0] = static_cast<uint8_t>(outputReportId_ & 0xFF);
    // One byte of the report is taken by the ID. With a report length of 65, a message of 100
    // bytes sends 64 now and the caller follows with the other 36.
    const size_t carried = static_cast<size_t>(std::min<uint64_t>(length, reportLength - 1));
    std::memcpy(writeBuffer_.data() + 1, data, carried);
    const uint64_t written = UsbConn::Write(writeBuffer_.data(), reportLength, timeoutMs);
    if (written != 0) wireTap_.Output(writeBuffer_.data(), reportLength);
    // Takes the ID byte off the count, and the padding too: 10 message bytes in a 65-byte report
    // give min(10, 64) = 10.
    return written == 0 ? 0 : std::min<uint64_t>(carried, written - 1);
}

uint64_t UsbHidConn::Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) {
    return ReadReport(buffer, capacity, timeoutMs, false, false);
}

uint64_t UsbHidConn::ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) {
    return ReadReport(buffer, capacity, timeoutMs, true, wakeForCommand);
}

uint64_t UsbHidConn::ReadReport(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool forReader,
                                bool unlessCommand) {
    if (capacity == 0 || readBuffer_.empty()) return 0;
    // While a remainder is left it is served without touching the device, so neither the time-out
    // nor a waiting command plays a part.
    if (carried_.empty()) {
        const size_t reportLength = static_cast<size_t>(inputReportLength_);
        std::fill_n(readBuffer_.begin(), reportLength, 0);
        // The driver overwrites it with the ID of the report it delivers.
        readBuffer_[0] = static_cast<uint8_t>(inputReportId_ & 0xFF);
        const uint64_t received =
            forReader ? UsbConn::ReaderRead(readBuffer_.data(), reportLength, timeoutMs, unlessCommand)
                      : UsbConn::Read(readBuffer_.data(), reportLength, timeoutMs);
        if (received == 0) return 0;
        wireTap_.Input(readBuffer_.data(), static_cast<size_t>(received));
        const uint8_t* payload = readBuffer_.data() + 1;
        // received is at least 1 here, so the subtraction cannot wrap. Of 64 payload bytes with
        // the last non-zero one at position 10, 10 remain; zeros before it are kept. A payload of
        // zeros alone leaves 0, which the caller sees as it would a time-out.
        size_t length = static_cast<size_t>(received - 1);
        while (length > 0 && payload[length - 1] == 0) --length;
        carried_.assign(reinterpret_cast<const char*>(payload), length);
    }
    // With 60 bytes held and a capacity of 16, successive calls return 16, 16, 16 and 12; the one
    // after that reads a new report.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(capacity, carried_.size()));
    std::memcpy(buffer, carried_.data(), count);
    carried_.erase(0, count);
    return count;
}

}  // namespace Transmission
