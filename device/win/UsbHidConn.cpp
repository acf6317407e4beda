#include "device/win/UsbHidConn.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "device/TransferDeadline.h"

namespace Transmission {

namespace {

// Completion is polled in waits of this length.
constexpr DWORD kPollMs = 10;

}  // namespace

// ---- BaseConn

BaseConn::BaseConn() : mutex_(::CreateMutexW(nullptr, FALSE, kMutexName)) {}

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

uint32_t BaseConn::Lock() {
    if (!mutex_) return WAIT_FAILED;
    return ::WaitForSingleObject(mutex_.get(), INFINITE);
}

bool BaseConn::Unlock() { return mutex_ && ::ReleaseMutex(mutex_.get()); }

// ---- UsbConn

UsbConn::UsbConn(std::unique_ptr<UsbDevice::UsbHidInfo> deviceInfo) : deviceInfo_(std::move(deviceInfo)) {}

bool UsbConn::Open() {
    if (!HasLock() || !AllocateBuffers()) return false;
    if (deviceInfo_ && !deviceInfo_->GetDevicePath().empty()) {
        // Exclusive: no sharing, so a second opener (another process, another connection) fails.
        handle_.reset(platform::hid::ActiveHidApi().CreateFileW(deviceInfo_->GetDevicePath().c_str(),
                                                                GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    }
    if (!handle_) {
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
    return Transfer(true, const_cast<uint8_t*>(data), length, timeoutMs);
}

uint64_t UsbConn::Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) {
    return Transfer(false, buffer, capacity, timeoutMs);
}

uint64_t UsbConn::Transfer(bool write, uint8_t* bytes, uint64_t count, uint32_t timeoutMs) {
    if (count == 0 || !handle_) return 0;
    const DWORD size = static_cast<DWORD>(std::min<uint64_t>(count, MAXDWORD));
    const uint32_t start = ::GetTickCount();
    platform::win::UniqueKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD transferred = 0;
    const BOOL done = write ? ::WriteFile(handle_.get(), bytes, size, &transferred, &overlapped)
                            : ::ReadFile(handle_.get(), bytes, size, &transferred, &overlapped);
    if (!done && !WaitForCompletion(overlapped, transferred, start, timeoutMs)) return 0;
    return transferred;
}

bool UsbConn::WaitForCompletion(OVERLAPPED& overlapped, DWORD& transferred, uint32_t start, uint32_t timeoutMs) {
    if (::GetLastError() != ERROR_IO_PENDING) return false;
    const TransferDeadline deadline(start, timeoutMs);
    while (deadline.StillOpen(::GetTickCount())) {
        const DWORD waited = ::WaitForSingleObject(overlapped.hEvent, kPollMs);
        if (waited == WAIT_TIMEOUT) continue;
        if (waited == WAIT_OBJECT_0 && ::GetOverlappedResult(handle_.get(), &overlapped, &transferred, FALSE)) {
            return true;
        }
        break;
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
    if (UsbDevice::UsbHidInfo* info = GetDeviceInfo()) {
        outputReportId_ = info->GetReportId(UsbDevice::UsbHidInfo::kOutput, UsbDevice::UsbHidInfo::kValue, 0);
        inputReportId_ = info->GetReportId(UsbDevice::UsbHidInfo::kInput, UsbDevice::UsbHidInfo::kValue, 0);
        outputReportLength_ = info->GetOutputReportLength();
        inputReportLength_ = info->GetInputReportLength();
    }
}

void UsbHidConn::SetInputBufferCount(int32_t count) noexcept {
    inputBufferCount_ = std::min(count, kMaxInputBufferCount);
}

bool UsbHidConn::AllocateBuffers() {
    // A report of fewer than 2 bytes carries no message byte: such a device is not used.
    if (outputReportLength_ < 2 || inputReportLength_ < 2) return false;
    try {
        writeBuffer_.assign(static_cast<size_t>(outputReportLength_) + 1, 0);
        readBuffer_.assign(static_cast<size_t>(inputReportLength_) + 1, 0);
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        outputReportId_ = inputReportId_ = outputReportLength_ = inputReportLength_ = -1;
        inputBufferCount_ = kDefaultInputBufferCount;
        return false;
    }
    carried_.clear();
    return true;
}

bool UsbHidConn::FreeBuffers() {
    std::vector<uint8_t>().swap(writeBuffer_);
    std::vector<uint8_t>().swap(readBuffer_);
    carried_.clear();
    return true;
}

bool UsbHidConn::Open() {
    if (!UsbConn::Open()) return false;
    // A refusal leaves the driver's own default; the scanner works either way.
    platform::hid::ActiveHidApi().HidD_SetNumInputBuffers(Handle(), static_cast<ULONG>(inputBufferCount_));
    return true;
}

bool UsbHidConn::Close() { return UsbConn::Close(); }

uint64_t UsbHidConn::Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) {
    if (length == 0 || writeBuffer_.empty()) return 0;
    const size_t reportLength = static_cast<size_t>(outputReportLength_);
    std::fill_n(writeBuffer_.begin(), reportLength, 0);
    writeBuffer_[0] = static_cast<uint8_t>(outputReportId_ & 0xFF);
    const size_t carried = static_cast<size_t>(std::min<uint64_t>(length, reportLength - 1));
    std::memcpy(writeBuffer_.data() + 1, data, carried);
    const uint64_t written = UsbConn::Write(writeBuffer_.data(), reportLength, timeoutMs);
    return written == 0 ? 0 : std::min<uint64_t>(carried, written - 1);
}

uint64_t UsbHidConn::Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) {
    if (capacity == 0 || readBuffer_.empty()) return 0;
    if (carried_.empty()) {
        const size_t reportLength = static_cast<size_t>(inputReportLength_);
        std::fill_n(readBuffer_.begin(), reportLength, 0);
        // The driver overwrites it with the ID of the report it delivers.
        readBuffer_[0] = static_cast<uint8_t>(inputReportId_ & 0xFF);
        const uint64_t received = UsbConn::Read(readBuffer_.data(), reportLength, timeoutMs);
        if (received == 0) return 0;
        const uint8_t* payload = readBuffer_.data() + 1;
        size_t length = static_cast<size_t>(received - 1);
        while (length > 0 && payload[length - 1] == 0) --length;
        carried_.assign(reinterpret_cast<const char*>(payload), length);
    }
    const size_t count = static_cast<size_t>(std::min<uint64_t>(capacity, carried_.size()));
    std::memcpy(buffer, carried_.data(), count);
    carried_.erase(0, count);
    return count;
}

}  // namespace Transmission
