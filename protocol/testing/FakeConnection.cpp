/*
 * Simulates a connection in memory. Write logs the request and queues the responder's chunks in
 * incoming_, each with a due time, and ReadChunk hands them out once they are due. Two locks are
 * at work: callers hold deviceLock_ across their transfers, while state_ guards the bookkeeping
 * and is not held while waiting for deviceLock_. arrived_ wakes reads, observed_ wakes tests that
 * watch the log, and released_ wakes tests that wait for a turn of the lock. ScannerPeer and the
 * free functions at the end build the bytes a peer sends.
 */
#include "protocol/testing/FakeConnection.h"

#include <algorithm>
#include <cstring>

#include "protocol/MXMessage.h"

namespace Transmission::Testing {

bool FakeConnection::Open() {
    std::lock_guard<std::mutex> guard(state_);
    if (failOpen_) return false;
    open_ = true;
    return true;
}

bool FakeConnection::Close() {
    std::lock_guard<std::mutex> guard(state_);
    open_ = false;
    return true;
}

bool FakeConnection::IsOpen() {
    std::lock_guard<std::mutex> guard(state_);
    return open_;
}

bool FakeConnection::Lock() {
    std::chrono::milliseconds timeout;
    {
        std::lock_guard<std::mutex> guard(state_);
        timeout = lockTimeout_;
    }
    // state_ must be free during this wait: the holder needs it inside Unlock, so keeping it would
    // block the very release waited for.
    if (!deviceLock_.LockFor(timeout)) return false;
    {
        std::lock_guard<std::mutex> guard(state_);
        owner_ = std::this_thread::get_id();
        ++depth_;
    }
    Record(Kind::Lock, 0);
    return true;
}

void FakeConnection::SetLockTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> guard(state_);
    lockTimeout_ = timeout;
}

bool FakeConnection::Unlock() {
    // Logged while the lock is still held, so this entry comes before the next holder's Lock
    // entry.
    Record(Kind::Unlock, 0);
    bool released = false;
    {
        std::lock_guard<std::mutex> guard(state_);
        // Only the outermost Unlock counts as a release: after two nested Locks, depth_ goes from
        // 2 to 1 to 0 and releasers_ gains one entry. owner_ is cleared before deviceLock_ is let
        // go, as clearing it later could wipe out the next holder's id.
        if (--depth_ == 0) {
            owner_ = std::thread::id();
            released = true;
        }
        // Counted before the lock is free: a waiter that reads Releases() after this thread's
        // Unlock returns never waits for this release.
        if (released) releasers_.push_back(std::this_thread::get_id());
    }
    deviceLock_.Unlock();
    if (released) released_.notify_all();
    return true;
}

uint64_t FakeConnection::Releases() const {
    std::lock_guard<std::mutex> guard(state_);
    return releasers_.size();
}

bool FakeConnection::HeldByThisThread() const {
    std::lock_guard<std::mutex> guard(state_);
    return owner_ == std::this_thread::get_id();
}

bool FakeConnection::WaitForTurnOfAnotherThread(uint64_t after, std::chrono::milliseconds limit) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(state_);
    return released_.wait_for(guard, limit, [&] {
        // releasers_ only grows, so a count taken earlier serves as an index: with after = 3, the
        // fourth entry and later ones are examined.
        for (size_t i = static_cast<size_t>(after); i < releasers_.size(); ++i) {
            if (releasers_[i] != me) return true;
        }
        return false;
    });
}

bool FakeConnection::WaitUntilConsumed(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    uint64_t after = 0;
    {
        std::unique_lock<std::mutex> guard(state_);
        // Bytes are taken only under the lock, and the taker lets go of it, or settles into an
        // idle read, when done with them. Checked again at every release.
        if (!released_.wait_until(guard, deadline, [&] { return incoming_.empty(); })) {
            return false;
        }
        // Of 5 turns so far, a lock still held gives 5 and waits for a sixth; a free or idle one
        // gives 4 and accepts the fifth if another thread made it.
        after = releasers_.size();
        // Free or idle now: the last turn came after the bytes were taken, and may be the one.
        if ((owner_ == std::thread::id() || idleReading_) && after > 0) --after;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Both waits share one limit. With no time left, the condition is still checked once.
    return WaitForTurnOfAnotherThread(after, std::max(left, std::chrono::milliseconds(0)));
}

uint64_t FakeConnection::Write(const uint8_t* data, uint64_t length, uint32_t /*timeoutMs*/) {
    if (length == 0) return 0;
    const std::string request(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    Responder responder;
    {
        std::lock_guard<std::mutex> guard(state_);
        // A breach is counted, not refused: the transfer goes on, and the test reads the count
        // afterwards.
        if (owner_ != std::this_thread::get_id()) ++unlockedTransfers_;
        requests_.push_back(request);
        responder = responder_;
    }
    Record(Kind::Write, length);
    if (responder) {
        // Called without state_, which is not recursive, so a responder may use this connection's
        // other methods.
        const std::vector<Reply> replies = responder(request);
        std::lock_guard<std::mutex> guard(state_);
        QueueLocked(replies);
    }
    arrived_.notify_all();
    return length;
}

uint64_t FakeConnection::Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) {
    return ReadChunk(buffer, capacity, timeoutMs, false);
}

uint64_t FakeConnection::ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool wakeForCommand) {
    return ReadChunk(buffer, capacity, timeoutMs, wakeForCommand);
}

void FakeConnection::ReaderWakeChanged(bool wake) {
    {
        std::lock_guard<std::mutex> guard(state_);
        // Set under state_, so a read cannot miss the change between checking the flag and
        // starting to wait.
        readerWake_ = wake;
    }
    arrived_.notify_all();
}

// Returns bytes of one chunk at most, even when the buffer has room for more. Only reads with
// unlessCommand set end early for readerWake_, so a command waiting for its answer is not cut
// short.
uint64_t FakeConnection::ReadChunk(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool unlessCommand) {
    if (capacity == 0) return 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(state_);
    if (owner_ != std::this_thread::get_id()) ++unlockedTransfers_;
    ++readersWaiting_;
    observed_.notify_all();
    bool settled = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Checked before the deadline and the wake flag, so bytes already due are returned even
        // with a timeout of 0 or a command waiting.
        if (!incoming_.empty() && incoming_.front().due <= now) break;
        if (now >= deadline || (unlessCommand && readerWake_)) {
            --readersWaiting_;
            idleReading_ = false;
            guard.unlock();
            Record(Kind::Read, 0);
            return 0;
        }
        // A queued chunk that is not yet due keeps the reader from counting as idle. settled
        // limits each read to one such turn.
        if (unlessCommand && !settled && incoming_.empty()) {
            // The reader is done with all it had: for whoever waits for its turn, this is one.
            settled = true;
            idleReading_ = true;
            releasers_.push_back(std::this_thread::get_id());
            released_.notify_all();
        }
        Clock::time_point wake = deadline;
        // Sleeps until the earlier of the deadline and the front chunk's due time; the loop then
        // checks everything again, so a spurious wake does no harm.
        if (!incoming_.empty()) wake = std::min(wake, incoming_.front().due);
        arrived_.wait_until(guard, wake);
    }
    --readersWaiting_;
    // Cleared in the same hold of state_ in which the bytes leave, so WaitUntilConsumed cannot see
    // an empty queue together with a stale idle mark.
    idleReading_ = false;
    Chunk& front = incoming_.front();
    const size_t count = std::min<size_t>(static_cast<size_t>(capacity), front.bytes.size());
    std::memcpy(buffer, front.bytes.data(), count);
    // The rest stays at the front for the next read: 10 bytes read with a capacity of 4 come out
    // as 4, 4 and 2.
    front.bytes.erase(0, count);
    if (front.bytes.empty()) incoming_.pop_front();
    guard.unlock();
    Record(Kind::Read, count);
    return count;
}

void FakeConnection::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> guard(state_);
    responder_ = std::move(responder);
}

void FakeConnection::Deliver(const std::vector<Reply>& chunks) {
    {
        std::lock_guard<std::mutex> guard(state_);
        QueueLocked(chunks);
    }
    arrived_.notify_all();
}

void FakeConnection::FailOpen(bool fail) {
    std::lock_guard<std::mutex> guard(state_);
    failOpen_ = fail;
}

void FakeConnection::QueueLocked(const std::vector<Reply>& chunks) {
    Clock::time_point due = Clock::now();
    // New chunks line up behind those already queued, which keeps due times in order. If the last
    // is due in 30 ms, a reply with a 20 ms pause is due in 50 ms.
    if (!incoming_.empty()) due = std::max(due, incoming_.back().due);
    for (const Reply& reply : chunks) {
        due += reply.after;
        // An empty reply queues nothing, but its pause still delays the ones after it.
        if (!reply.bytes.empty()) incoming_.push_back({reply.bytes, due});
    }
}

// Takes state_ itself, so callers must have released it.
void FakeConnection::Record(Kind kind, uint64_t bytes) {
    {
        std::lock_guard<std::mutex> guard(state_);
        events_.push_back({kind, std::this_thread::get_id(), bytes, Clock::now()});
    }
    observed_.notify_all();
}

bool FakeConnection::WaitUntilAReadWaits(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(state_);
    return observed_.wait_for(guard, limit, [this] { return readersWaiting_ > 0; });
}

bool FakeConnection::WaitForEvent(const std::function<bool(const Event&)>& matches,
                                  std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(state_);
    // matches runs with state_ held and must not call back into this connection. The whole log is
    // searched, so an entry made before the call also satisfies it.
    return observed_.wait_for(guard, limit,
                              [&] { return std::any_of(events_.begin(), events_.end(), matches); });
}

std::vector<std::string> FakeConnection::Requests() const {
    std::lock_guard<std::mutex> guard(state_);
    return requests_;
}

std::vector<FakeConnection::Event> FakeConnection::Events() const {
    std::lock_guard<std::mutex> guard(state_);
    return events_;
}

int FakeConnection::UnlockedTransfers() const {
    std::lock_guard<std::mutex> guard(state_);
    return unlockedTransfers_;
}

int FakeConnection::ReadersWaiting() const {
    std::lock_guard<std::mutex> guard(state_);
    return readersWaiting_;
}

bool FakeConnection::HasUndelivered() const {
    std::lock_guard<std::mutex> guard(state_);
    // Chunks still waiting for their due time count too.
    return !incoming_.empty();
}

std::string DataMessage(const std::string& text) {
    Communication::OPOS::MXMessage message;
    message.AddIntField("MType", 2);
    message.AddIntField("DLen", static_cast<int32_t>(text.size()));
    message.AddField("DMain", text);
    return message.ToString();
}

std::vector<FakeConnection::Reply> SplitInto(const std::string& text, int n, std::chrono::milliseconds pause) {
    std::vector<FakeConnection::Reply> chunks;
    // Rounds up, so 10 bytes in 3 give 4, 4 and 2. Short text can give fewer than n chunks: 5
    // bytes in 4 give 2, 2 and 1. n must be at least 1.
    const size_t step = (text.size() + static_cast<size_t>(n) - 1) / static_cast<size_t>(n);
    for (size_t at = 0; at < text.size(); at += step) {
        chunks.push_back({text.substr(at, step), at == 0 ? std::chrono::milliseconds(0) : pause});
    }
    return chunks;
}

std::vector<FakeConnection::Reply> ScannerPeer::Answer(const std::string& request) const {
    if (mute) return {};
    Communication::OPOS::MXMessage in;
    if (in.Parse(request) == 0) return {};
    const int32_t type = in.GetIntField("MType");
    Communication::OPOS::MXMessage out;
    out.AddIntField("MType", type);
    out.AddIntField("Err", err);
    if (type == 0) out.AddField("MVer", version);
    if (type == 3) {
        const std::string id = in.GetField("PropId");
        out.AddField("PropSet", id + "value-" + id);
    }
    std::vector<FakeConnection::Reply> chunks = SplitInto(out.ToString(), split, gap);
    // There is a first chunk as long as split is at least 1, because the answer has at least MType
    // and Err.
    chunks.front().after = delay;
    // Added after the split, so the extra bytes do not move the cuts within the answer. With one
    // chunk, inFront, answer and behind all share it.
    if (!inFront.empty()) chunks.front().bytes = inFront + chunks.front().bytes;
    if (!behind.empty()) chunks.back().bytes += behind;
    return chunks;
}

FakeConnection::Responder ScannerPeer::For(const ScannerPeer* peer) {
    // Only the pointer is captured, so the peer must outlive every use of the responder.
    return [peer](const std::string& request) { return peer->Answer(request); };
}

}  // namespace Transmission::Testing
