// The reader thread of one opened scanner: reads the connection in cycles under its lock, cuts
// complete data messages out of the byte stream and hands their texts in batches to the
// installed callback. Portable.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/InputCallback.h"
#include "device/ReceiveBuffer.h"
#include "protocol/ConnIf.h"
#include "protocol/IDataInput.h"

namespace MorvanHardware {

class DataReader {
public:
    static constexpr size_t kBufferSize = ReceiveBuffer::kSize;
    // The wait for the rest of a message cut between reports; an idle read has none.
    static constexpr uint32_t kReadTimeoutMs = 250;
    // A partial message left unanswered through this many empty reads in a row is discarded
    // and reported as one empty text.
    static constexpr int kEmptyReadsBeforeDiscard = 5;
    static constexpr std::chrono::milliseconds kPause{10};
    // How long a waiting command lets the reader hold on to part of a message for its rest. A
    // scanner that streams message starts without end would otherwise keep every command (and
    // the release) out; past this the part held is given up as one input error. A whole message
    // of the largest size arrives in well under it.
    static constexpr std::chrono::milliseconds kCommandHold{500};

    // Uses both, owns neither.
    DataReader(Transmission::ConnIf& connection, IDataInput& input);
    ~DataReader();
    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;

    bool Start();
    // Waits for the current cycle to end; afterwards no callback runs any more.
    bool Stop();

    // The function and its context change together, so the reader never calls one with the
    // other's partner.
    void SetCallback(InputCallback callback, void* context);
    void ClearCallback() { SetCallback(nullptr, nullptr); }

    // Called on the reader thread when a fault ended it: its scanner is as good as lost. Set
    // before Start.
    using LostCallback = void (*)(void* context);
    void SetLostCallback(LostCallback callback, void* context) {
        lostCallback_ = callback;
        lostContext_ = context;
    }

    // A fault ended the reader (its lost callback has been or is being called).
    bool Lost() const noexcept { return lost_; }

    // Test seam: runs first thing on the reader thread (a test makes it throw).
    void SetFaultForTest(std::function<void()> fault) { faultForTest_ = std::move(fault); }

private:
    void Run();
    void Loop();
    // Reads under the lock until the scanner is quiet (true), or until a command waits for the
    // lock while no part of a message is held or it has waited kCommandHold, or the reader
    // stops (false). Quiet: nothing held and the idle read ended without input (a failing
    // device), or a partial message was given up.
    bool ReadCycle();
    // Pending input left by a command exchange first, then the device; a read with part of a
    // message held waits at most timeoutMs.
    uint64_t ReadInput(uint32_t timeoutMs);
    void DeliverTexts();

    Transmission::ConnIf& connection_;

    std::mutex callbackLock_;
    InputCallback callback_ = nullptr;  // guarded by callbackLock_, with context_
    void* context_ = nullptr;           // guarded by callbackLock_

    std::atomic<bool> running_{false};
    std::atomic<bool> lost_{false};  // set by the reader thread as it ends by a fault
    std::thread thread_;  // belongs to the thread that starts and stops the reader
    // Set before Start, read by the reader thread.
    std::function<void()> faultForTest_;
    LostCallback lostCallback_ = nullptr;
    void* lostContext_ = nullptr;

    // Owned by the reader thread.
    ReceiveBuffer buffer_;
    int emptyReads_ = 0;  // in a row, with bytes waiting for the rest of a message
    std::vector<std::string> texts_;  // the batch of the current cycle
};

}  // namespace MorvanHardware
