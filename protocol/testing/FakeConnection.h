// An in-memory connection with a scripted peer, for tests of everything above the connection.
// Its lock is the real connection's kind of lock, so the thread sanitizer sees its pattern.
// Every read and write checks that the calling thread owns the lock; a breach is counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/TimedRecursiveLock.h"
#include "protocol/ConnIf.h"

namespace Transmission::Testing {

using Clock = std::chrono::steady_clock;

class FakeConnection : public ConnIf {
public:
    // What the peer sends back for one request: the chunks (one per read, like one report each)
    // and the pause before each of them.
    struct Reply {
        std::string bytes;
        std::chrono::milliseconds after{0};
    };
    using Responder = std::function<std::vector<Reply>(const std::string& request)>;

    // One entry of the I/O log, in the order the calls happened.
    enum class Kind { Lock, Unlock, Read, Write };
    struct Event {
        Kind kind;
        std::thread::id thread;
        uint64_t bytes;  // transferred by a Read or Write
        Clock::time_point at;
    };

    ~FakeConnection() override = default;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    bool Lock() override;
    bool Unlock() override;
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override;
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override;
    uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) override;
    void ReaderWakeChanged(bool wake) override;

    void SetResponder(Responder responder);
    // Queues bytes from the peer, each chunk available `after` the previous one.
    void Deliver(const std::vector<Reply>& chunks);
    void Deliver(const std::string& bytes) { Deliver(std::vector<Reply>{{bytes}}); }
    // Makes Open fail.
    void FailOpen(bool fail);
    // How long Lock waits for another holder (kLockTimeoutMs unless set).
    void SetLockTimeout(std::chrono::milliseconds timeout);

    std::vector<std::string> Requests() const;
    std::vector<Event> Events() const;
    // Reads and writes made by a thread that did not own the lock.
    int UnlockedTransfers() const;
    // Reads currently waiting inside Read.
    int ReadersWaiting() const;
    // Waits until a read waits inside Read; false after the limit.
    bool WaitUntilAReadWaits(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Waits until the I/O log holds an entry that matches; false after the limit.
    bool WaitForEvent(const std::function<bool(const Event&)>& matches,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    bool HasUndelivered() const;

    // Turns of the lock, for tests that need one thread to go before another without pausing
    // for a time. Releases() counts the times the lock was let go entirely, or its holder
    // settled into an idle read (the reader with nothing left to do: it has had its turn).
    uint64_t Releases() const;
    bool HeldByThisThread() const;
    // Waits until a thread other than the caller has let go of the lock entirely after release
    // number `after`: the reader, cycling under the lock, has had a turn. False after the limit.
    bool WaitForTurnOfAnotherThread(uint64_t after, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until every byte queued so far has been read and the thread that read it has let go
    // of the lock: the reader has done with it. False after the limit.
    bool WaitUntilConsumed(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    struct Chunk {
        std::string bytes;
        Clock::time_point due;
    };
    uint64_t ReadChunk(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool unlessCommand);
    void QueueLocked(const std::vector<Reply>& chunks);
    void Record(Kind kind, uint64_t bytes);

    // The connection lock users take through Lock(): the real connection's kind of lock.
    platform::sync::TimedRecursiveLock deviceLock_;

    // Everything below is guarded by state_.
    mutable std::mutex state_;
    std::condition_variable arrived_;
    mutable std::condition_variable observed_;  // a log entry was added or a read began to wait
    bool open_ = false;
    bool failOpen_ = false;
    std::chrono::milliseconds lockTimeout_{kLockTimeoutMs};
    std::thread::id owner_;
    int depth_ = 0;
    int unlockedTransfers_ = 0;
    int readersWaiting_ = 0;
    bool readerWake_ = false;   // a command waits or the reader stops: idle reads end
    bool idleReading_ = false;  // a reader waits in an idle read with nothing left to do
    std::vector<std::thread::id> releasers_;  // who let go of the lock or settled idle, in order
    std::condition_variable released_;
    Responder responder_;
    std::deque<Chunk> incoming_;
    std::vector<std::string> requests_;
    std::vector<Event> events_;
};

// A peer that answers as the scanner does: version, device information, scanning on and off,
// property writes. Settings are read at each request.
struct ScannerPeer {
    std::string version = "MV-1.0";
    int err = 0;            // "Err" of every answer
    bool mute = false;      // no answer at all
    int split = 1;          // reports per answer
    std::chrono::milliseconds gap{0};    // between those reports
    std::chrono::milliseconds delay{0};  // before the first one
    // Sent in the same read just in front of the answer (a scan that came first).
    std::string inFront;
    // Sent right behind the answer.
    std::string behind;

    std::vector<FakeConnection::Reply> Answer(const std::string& request) const;
    // The peer's answer as a responder (reads the settings through the pointer).
    static FakeConnection::Responder For(const ScannerPeer* peer);
};

// The complete data message the scanner sends for text.
std::string DataMessage(const std::string& text);
// text cut into n nearly equal chunks, pause between them.
std::vector<FakeConnection::Reply> SplitInto(const std::string& text, int n, std::chrono::milliseconds pause);

}  // namespace Transmission::Testing
