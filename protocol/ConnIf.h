// The connection to one scanner as the device protocol, the command channel and the reader
// thread see it. The Windows HID connections implement it; tests implement it in memory.
// Portable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "protocol/PendingInput.h"

namespace Transmission {

class ConnIf {
public:
    // A time-out that never ends: the reader's wait for a scan while nothing is pending.
    static constexpr uint32_t kNoTimeout = 0xFFFFFFFF;

    virtual ~ConnIf() = default;

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;

    // How long Lock waits for another holder, for each of the connection's own lock and the
    // lock shared with every other connection. A reader gives the lock up within a fraction of
    // a second and a command exchange ends within about 1.5 s even when the scanner never
    // answers, so a wait this long means a holder that is stuck: its failure is the caller's.
    static constexpr uint32_t kLockTimeoutMs = 5000;

    // The lock shared by every user of every scanner connection. Recursive: the owner may take
    // it again and must release it as often. False, and nothing held, when it could not be had
    // within kLockTimeoutMs (or not at all); only a true Lock is undone by Unlock.
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    // The reader thread's hold for a read cycle: it keeps out this connection's other users (its
    // commands), which is all a read needs where the device is held exclusively; such a
    // connection leaves the lock shared with other connections to command exchanges, so that a
    // scanner that streams never holds up another. A command nested in it takes the shared
    // lock as Lock does. Undone by Unlock. By default the same as Lock.
    virtual bool LockForReading() { return Lock(); }

    // Byte counts of the message text; the time-outs are milliseconds.
    virtual uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) = 0;
    virtual uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) = 0;

    // The reader thread's read: as Read, but it takes no further report once a command waits
    // for the lock; with wakeForCommand its wait for the first report ends then too, and when
    // the reader is told to stop.
    virtual uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool /*wakeForCommand*/) {
        return Read(buffer, capacity, timeoutMs);
    }

    // A command announces itself before it asks for the lock and withdraws once it holds it, so
    // that the reader gives the lock up between two reads instead of making the command wait
    // for an idle read or a backlog.
    void AnnounceCommand();
    void WithdrawCommand();
    bool IsCommandWaiting() const;
    // Blocks while a command waits for the lock (the reader, after giving the lock up), unless
    // the reader is told to stop.
    void WaitWhileCommandWaiting() const;

    // The reader's stop: its idle read and its wait for commands end at once and, until it is
    // started again, do not begin.
    void StopReaderWaits();
    void AllowReaderWaits();

    // Input that a command exchange read but that was not its response; the reader thread
    // drains it before each read of the device. Used only under Lock().
    PendingInput& Pending() noexcept { return pending_; }

    // Called, under the announcement lock, when the reader's idle read must end (true: a
    // command waits, or the reader stops) and when it may wait again (false): the connection
    // wakes a read that watches for it. A wrapping connection passes it on to the connection
    // that does the reading.
    virtual void ReaderWakeChanged(bool /*wake*/) {}

private:
    // Tells the connection when "a command waits or the reader stops" turns; under commandLock_.
    void UpdateReaderWake(bool wasWake);
    bool ReaderWakeLocked() const { return commandsWaiting_ > 0 || readerStopping_; }

    PendingInput pending_;
    mutable std::mutex commandLock_;
    mutable std::condition_variable commandsServed_;
    int commandsWaiting_ = 0;      // guarded by commandLock_
    bool readerStopping_ = false;  // guarded by commandLock_
};

// The reader thread's hold of the connection's lock (LockForReading) for one scope, so that
// every way out (also an exception) releases it. Everyone else takes the lock with
// CommandLockGuard: an idle reader gives the lock up only to an announced command. Held() says
// whether the lock was had: the holder does nothing with the connection without it.
class ConnLockGuard {
public:
    explicit ConnLockGuard(ConnIf& connection) : connection_(connection), held_(connection_.LockForReading()) {}
    ~ConnLockGuard() {
        if (held_) connection_.Unlock();
    }
    ConnLockGuard(const ConnLockGuard&) = delete;
    ConnLockGuard& operator=(const ConnLockGuard&) = delete;
    bool Held() const noexcept { return held_; }

private:
    ConnIf& connection_;
    const bool held_;
};

// A command's hold of the connection's lock: announced first, so the reader lets it in at once.
class CommandLockGuard {
public:
    explicit CommandLockGuard(ConnIf& connection) : connection_(connection), held_(Take(connection)) {}
    ~CommandLockGuard() {
        if (held_) connection_.Unlock();
    }
    CommandLockGuard(const CommandLockGuard&) = delete;
    CommandLockGuard& operator=(const CommandLockGuard&) = delete;
    bool Held() const noexcept { return held_; }

private:
    static bool Take(ConnIf& connection) {
        connection.AnnounceCommand();
        const bool held = connection.Lock();
        connection.WithdrawCommand();
        return held;
    }

    ConnIf& connection_;
    const bool held_;
};

}  // namespace Transmission
