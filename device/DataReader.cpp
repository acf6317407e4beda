#include "device/DataReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/diag/Guarded.h"
#include "platform/diag/Log.h"


namespace MorvanHardware {

DataReader::DataReader(Transmission::ConnIf& connection, IDataInput& input)
    : connection_(connection), buffer_(input) {}

DataReader::~DataReader() { Stop(); }

bool DataReader::Start() {
    if (running_) return true;
    connection_.AllowReaderWaits();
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
    // An idle read has no deadline: it ends for the stop.
    connection_.StopReaderWaits();
    if (thread_.joinable()) thread_.join();
    return true;
}

void DataReader::SetCallback(InputCallback callback, void* context) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    callback_ = callback;
    context_ = context;
}

void DataReader::Run() {
    // A fault of the reader must not end the application's process: it ends only the input.
    if (!platform::diag::RunGuarded("reader", "reader thread", [this] { Loop(); })) {
        platform::diag::Error("reader", "no more input is read from the scanner until it is opened again");
        lost_ = true;
        if (lostCallback_ != nullptr) lostCallback_(lostContext_);
    }
}

void DataReader::Loop() {
    if (faultForTest_) faultForTest_();
    buffer_.Reset();
    emptyReads_ = 0;
    while (running_) {
        bool quiet;
        {
            Transmission::ConnLockGuard lock(connection_);
            if (!lock.Held()) {
                // Another holder is stuck; the connection logged it. The reader tries again
                // rather than read unserialised.
                quiet = true;
            } else {
                quiet = ReadCycle();
            }
        }
        // A command that asked for the lock has it before the reader asks again.
        connection_.WaitWhileCommandWaiting();
        // An idle read ends without input only for a failing device (or the stop): pause, so
        // that it does not spin the reader.
        if (quiet && running_) std::this_thread::sleep_for(kPause);
    }
}

bool DataReader::ReadCycle() {
    using Clock = std::chrono::steady_clock;
    // When the reader first saw a command waiting while part of a message was held.
    Clock::time_point commandSeen{};
    bool commandSeenSet = false;
    while (running_) {
        // A command comes in only between whole messages: with part of a scan in the buffer its
        // exchange would read the scan's rest in front of its answer.
        if (connection_.IsCommandWaiting()) {
            if (buffer_.Fill() == 0) return false;
            const Clock::time_point now = Clock::now();
            if (!commandSeenSet) {
                commandSeen = now;
                commandSeenSet = true;
            } else if (now - commandSeen >= kCommandHold) {
                platform::diag::Error("reader", "%zu bytes of a message still incomplete after a command waited %lld ms: "
                                      "given up", buffer_.Fill(), static_cast<long long>(kCommandHold.count()));
                emptyReads_ = 0;
                buffer_.GiveUpForCommand(texts_);
                DeliverTexts();
                return false;
            }
        } else {
            commandSeenSet = false;
        }
        uint32_t timeoutMs = kReadTimeoutMs;
        if (commandSeenSet) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(commandSeen + kCommandHold - Clock::now());
            timeoutMs = static_cast<uint32_t>(std::clamp<long long>(left.count(), 1, kReadTimeoutMs));
        }
        const uint64_t count = ReadInput(timeoutMs);
        if (count > 0) {
            emptyReads_ = 0;
            buffer_.Received(static_cast<size_t>(count), texts_);
            DeliverTexts();
            // The next report is read at once; bytes kept stay for the next cycle.
            continue;
        }
        // An idle read cut short for a command is no sign of silence.
        if (buffer_.Fill() == 0 && connection_.IsCommandWaiting()) return false;
        // While a command waits, the hold above decides when the part held is given up.
        if (commandSeenSet) continue;
        if (buffer_.Fill() == 0 || ++emptyReads_ >= kEmptyReadsBeforeDiscard) {
            // Nothing pending, or a partial message (or bytes that never form one) stayed
            // unanswered: report it broken.
            emptyReads_ = 0;
            buffer_.DiscardBroken(texts_, "scanner quiet");
            DeliverTexts();
            return true;
        }
        std::this_thread::sleep_for(kPause);
    }
    return false;
}

uint64_t DataReader::ReadInput(uint32_t timeoutMs) {
    Transmission::PendingInput& pending = connection_.Pending();
    const size_t taken = pending.Take(buffer_.WriteArea(), buffer_.Room());
    if (taken > 0) return taken;
    if (const size_t lost = pending.TakeLost()) {
        buffer_.Lost(lost, texts_);
        DeliverTexts();
    }
    // An idle read waits for a scan, a command or the stop, without deadline; with part of a
    // message held the read waits timeoutMs for the rest, also while a command waits, so that
    // the rest is still taken before the command comes in.
    const bool idle = buffer_.Fill() == 0;
    const uint64_t count = connection_.ReaderRead(buffer_.WriteArea(), buffer_.Room(),
                                                  idle ? Transmission::ConnIf::kNoTimeout : timeoutMs, idle);
    return std::min<uint64_t>(count, buffer_.Room());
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
