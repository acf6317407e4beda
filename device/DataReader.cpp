#include "device/DataReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/diag/Log.h"
#include "protocol/MXMessage.h"

namespace MorvanHardware {

DataReader::DataReader(Transmission::ConnIf& connection, IDataInput& input)
    : connection_(connection), input_(input), buffer_(kBufferSize, 0) {}

DataReader::~DataReader() { Stop(); }

bool DataReader::Start() {
    if (running_) return true;
    running_ = true;
    try {
        thread_ = std::thread(&DataReader::Run, this);
    } catch (const std::system_error& error) {
        platform::diag::Error("reader", "no thread: %s", error.what());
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
    std::fill(buffer_.begin(), buffer_.end(), 0);
    fill_ = 0;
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
            fill_ += static_cast<size_t>(count);
            ExtractMessages();
            DeliverTexts();
            if (fill_ == 0) return;
            retries = kEmptyReadsBeforeDiscard;
        } else {
            if (fill_ == 0) return;
            --retries;
        }
        std::this_thread::sleep_for(kPause);
        if (!running_) break;
    }
    if (retries != 0) return;
    // A partial message (or bytes that never form one) stayed unanswered: report it broken.
    platform::diag::Error("reader", "%zu bytes that formed no message discarded after %d empty reads", fill_,
                          kEmptyReadsBeforeDiscard);
    texts_.emplace_back();
    DeliverTexts();
    DiscardBuffer();
}

uint64_t DataReader::ReadInput() {
    uint8_t* const at = buffer_.data() + fill_;
    const size_t room = kBufferSize - fill_;
    const size_t pending = connection_.Pending().Take(at, room);
    if (pending > 0) return pending;
    return std::min<uint64_t>(connection_.Read(at, room, kReadTimeoutMs), room);
}

void DataReader::ExtractMessages() {
    const char* const start = reinterpret_cast<const char*>(buffer_.data());
    size_t consumed = 0;
    for (;;) {
        // The text ends at the first zero byte or at the end of the fill.
        const char* const at = start + consumed;
        const std::string text(at, std::find(at, start + fill_, '\0'));
        if (!input_.HasInput(text)) {
            // A late command answer (a whole message that is not scanner data) would otherwise
            // block everything behind it until the buffer is thrown away, labels included.
            const size_t stray = CompleteNonDataMessage(text);
            if (stray == 0) break;
            consumed += stray;
            continue;
        }
        std::string data;
        const size_t count = input_.ParseInput(text, data);
        if (count == 0) break;
        texts_.push_back(std::move(data));
        consumed += count;
    }
    if (consumed == 0) return;
    const size_t remaining = fill_ - consumed;
    std::memmove(buffer_.data(), buffer_.data() + consumed, remaining);
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(remaining), buffer_.end(), 0);
    fill_ = remaining;
}

size_t DataReader::CompleteNonDataMessage(const std::string& text) {
    Communication::OPOS::MXMessage message;
    const size_t count = message.Parse(text);
    if (count == 0 || !message.HasField("MType") || message.GetIntField("MType") == 2) return 0;
    return count;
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
    if (callback != nullptr)
        callback(texts_, context);
    else
        platform::diag::Info("reader", "%zu texts dropped: scanning is not enabled", texts_.size());
    texts_.clear();
}

void DataReader::DiscardBuffer() {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    fill_ = 0;
}

}  // namespace MorvanHardware
