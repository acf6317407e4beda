#include "device/DataReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/diag/Log.h"


namespace MorvanHardware {

DataReader::DataReader(Transmission::ConnIf& connection, IDataInput& input)
    : connection_(connection), buffer_(input) {}

DataReader::~DataReader() { Stop(); }

bool DataReader::Start() {
    if (running_) return true;
    running_ = true;
    try {
        thread_ = std::thread(&DataReader::Run, this);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

bool DataReader::Stop() {
    if (!running_.exchange(false)) return true;
    if (thread_.joinable()) thread_.join();
    return true;
}

void DataReader::SetCallback(InputCallback callback, void* context) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    callback_ = callback;
    context_ = context;
}

void DataReader::Run() {
    buffer_.Reset();
    while (running_) {
        {
            Transmission::ConnLockGuard lock(connection_);
            ReadCycle();
        }
        std::this_thread::sleep_for(kPause);
    }
}

void DataReader::ReadCycle() {
    int retries = kEmptyReadsBeforeDiscard;
    if (!running_) return;
    while (retries > 0) {
        const uint64_t count = ReadInput();
        if (count > 0) {
            buffer_.Received(static_cast<size_t>(count), texts_);
            DeliverTexts();
            if (buffer_.Fill() == 0) return;
            retries = kEmptyReadsBeforeDiscard;
        } else {
            if (buffer_.Fill() == 0) {
                buffer_.DiscardBroken(texts_);
                return;
            }
            --retries;
        }
        std::this_thread::sleep_for(kPause);
        if (!running_) break;
    }
    if (retries != 0) return;
    // A partial message (or bytes that never form one) stayed unanswered: report it broken.
    buffer_.DiscardBroken(texts_);
    DeliverTexts();
}

uint64_t DataReader::ReadInput() {
    Transmission::PendingInput& pending = connection_.Pending();
    const size_t taken = pending.Take(buffer_.WriteArea(), buffer_.Room());
    if (taken > 0) return taken;
    if (const size_t lost = pending.TakeLost()) {
        buffer_.Lost(lost, texts_);
        DeliverTexts();
    }
    return std::min<uint64_t>(connection_.Read(buffer_.WriteArea(), buffer_.Room(), kReadTimeoutMs), buffer_.Room());
}

void DataReader::DeliverTexts() {
    if (texts_.empty()) return;
    InputCallback callback;
    void* context;
    {
        std::lock_guard<std::mutex> guard(callbackLock_);
        callback = callback_;
        context = context_;
    }
    // Texts that arrive while no callback is installed are consumed and dropped.
    if (callback != nullptr) {
        callback(texts_, context);
    } else {
        platform::diag::Trace("reader", "%zu texts dropped: scanning not enabled", texts_.size());
    }
    texts_.clear();
}

}  // namespace MorvanHardware
