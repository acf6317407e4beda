/*
 * Checks how OPOSControl wraps a protocol call: the call runs under the connection's lock, and the
 * lock is free again afterwards, even when the call throws. Two tests put a ProbeProtocol into the
 * channel to watch it from inside; the others build the channel with CreateMXControl over a
 * FakeConnection whose requests a ScannerPeer answers. Where a second thread holds the lock, a
 * promise makes sure it has it before the command under test starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <new>
#include <string>

#include "protocol/OPOSControl.h"
#include "protocol/testing/FakeConnection.h"

using Communication::OPOS::CreateMXControl;
using Communication::OPOS::OPOSControl;
using Communication::OPOS::OPOSProtocol;
using Transmission::Testing::Clock;
using Transmission::Testing::FakeConnection;
using Transmission::Testing::ScannerPeer;
using namespace std::chrono_literals;

namespace {

// A protocol that records whether the lock was held and can fail by throwing.
class ProbeProtocol : public OPOSProtocol {
public:
    ProbeProtocol(Transmission::ConnIf& connection, bool* deleted) : OPOSProtocol(connection), deleted_(deleted) {}
    ~ProbeProtocol() override { *deleted_ = true; }

    // Public so that a test can switch it through a reference after the control has taken
    // ownership of the protocol.
    bool throwing = false;

    bool HasInput(std::string) override { return false; }
    size_t ParseInput(std::string, std::string&) override { return 0; }
    bool GetVersion(std::string&) override { return Step(); }
    bool EnableScanner(int32_t) override { return Step(); }
    bool GetProperty(int32_t, std::string&) override { return Step(); }
    bool SetProperty(int32_t, const std::string&) override { return Step(); }
    bool SendPropertyId(int32_t) override { return Step(); }
    bool IsMessage(std::string) override { return false; }

private:
    bool Step() {
        // A write proves the lock is held (the fake counts unlocked transfers).
        const uint8_t byte = 'x';
        // The write comes before the throw, so a failing call also leaves a transfer for the
        // unlocked count to judge.
        Connection().Write(&byte, 1, 0);
        if (throwing) throw std::bad_alloc();
        return true;
    }
    // Points at a flag of the test that must outlive the protocol, because the destructor writes
    // through it.
    bool* deleted_;
};

// Is the connection's lock free right now (for another thread)?
bool LockIsFree(FakeConnection& connection) {
    // A different thread gets the recursive lock only if nobody holds it; its wait is bounded.
    return std::async(std::launch::async, [&] {
               if (!connection.Lock()) return false;
               connection.Unlock();
               return true;
           })
        .get();
}

TEST(CommandChannel, ReleasesTheLockOnEveryWayOut) {
    FakeConnection connection;
    bool deleted = false;
    auto owned = std::make_unique<ProbeProtocol>(connection, &deleted);
    // Taken before the move, since owned is empty afterwards; the object itself lives on inside
    // control.
    ProbeProtocol& protocol = *owned;
    OPOSControl control(connection, std::move(owned));
    std::string text;

    EXPECT_TRUE(control.GetVersion(text));
    EXPECT_TRUE(control.EnableScanner(1));
    EXPECT_TRUE(control.GetProperty(0, text));
    EXPECT_TRUE(control.SetProperty(11, "1"));
    EXPECT_TRUE(LockIsFree(connection));

    protocol.throwing = true;
    // The exception has to reach the caller, and unwinding has to give the lock back. A lock left
    // behind would stay with this thread, and LockIsFree, asking from another one, would return
    // false.
    EXPECT_THROW(control.GetVersion(text), std::bad_alloc);
    EXPECT_THROW(control.EnableScanner(0), std::bad_alloc);
    EXPECT_THROW(control.GetProperty(0, text), std::bad_alloc);
    EXPECT_THROW(control.SetProperty(11, "1"), std::bad_alloc);
    EXPECT_TRUE(LockIsFree(connection));
    EXPECT_EQ(connection.UnlockedTransfers(), 0);
}

TEST(CommandChannel, DeletingItDeletesTheProtocolButLeavesTheConnectionOpen) {
    FakeConnection connection;
    ASSERT_TRUE(connection.Open());
    bool deleted = false;
    {
        OPOSControl control(connection, std::make_unique<ProbeProtocol>(connection, &deleted));
    }
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(connection.IsOpen());
}

TEST(CommandChannel, WaitsForAnotherHolderOfTheLock) {
    FakeConnection connection;
    ScannerPeer peer;
    connection.SetResponder(ScannerPeer::For(&peer));
    auto control = CreateMXControl(connection);
    // ASSERT returns from the test on failure, so it stands before the thread starts: destroying a
    // thread that is still joinable terminates the process.
    ASSERT_NE(control, nullptr);

    std::promise<void> locked;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        connection.Lock();
        locked.set_value();
        // The hold must stay shorter than the connection's lock timeout, or the command would fail
        // as in the next test instead of waiting.
        std::this_thread::sleep_for(300ms);
        // Set before Unlock, so a command that waited for the lock finds it true. Set after
        // Unlock, it could still be false when the command returns.
        released = true;
        connection.Unlock();
    });
    locked.get_future().wait();
    EXPECT_TRUE(control->EnableScanner(1));
    EXPECT_TRUE(released);
    holder.join();
    EXPECT_EQ(connection.UnlockedTransfers(), 0);
}

// A holder that never lets go costs the command its exchange, not its caller's thread.
TEST(CommandChannel, ACommandFailsWhenTheLockIsNotHadInTime) {
    FakeConnection connection;
    ScannerPeer peer;
    connection.SetResponder(ScannerPeer::For(&peer));
    auto control = CreateMXControl(connection);
    ASSERT_NE(control, nullptr);
    // Creating the control has already exchanged its handshake, so the later check compares with
    // this count and not with zero.
    const size_t requestsBefore = connection.Requests().size();
    connection.SetLockTimeout(50ms);

    std::promise<void> locked;
    std::promise<void> letGo;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        held = connection.Lock();
        locked.set_value();
        letGo.get_future().wait();
        if (held) connection.Unlock();
    });
    locked.get_future().wait();
    // Not an ASSERT, because returning here would skip both letGo and the join that the running
    // thread needs.
    EXPECT_TRUE(held) << "nobody else holds the lock";
    std::string value;
    EXPECT_FALSE(control->EnableScanner(1));
    EXPECT_FALSE(control->GetProperty(0, value));
    EXPECT_EQ(connection.Requests().size(), requestsBefore);  // nothing went to the scanner
    letGo.set_value();
    holder.join();
    EXPECT_FALSE(connection.IsCommandWaiting());  // the failed command withdrew its announcement
    EXPECT_TRUE(control->EnableScanner(1));
    EXPECT_EQ(connection.UnlockedTransfers(), 0);
}

TEST(CommandChannel, NestedUseFromTheLockOwnerDoesNotBlock) {
    FakeConnection connection;
    ScannerPeer peer;
    connection.SetResponder(ScannerPeer::For(&peer));
    auto control = CreateMXControl(connection);
    ASSERT_NE(control, nullptr);
    // The lock is recursive: this thread takes it here, the command takes it again inside, and
    // each side releases its own hold.
    connection.Lock();
    EXPECT_TRUE(control->EnableScanner(0));
    connection.Unlock();
}

TEST(CommandChannel, HandshakeDecidesWhetherTheChannelIsMade) {
    FakeConnection connection;
    ScannerPeer peer;
    connection.SetResponder(ScannerPeer::For(&peer));
    EXPECT_NE(CreateMXControl(connection), nullptr);
    peer.mute = true;
    EXPECT_EQ(CreateMXControl(connection), nullptr);
    // The peer answers again before err is set, so the last refusal comes from the error number
    // and not from silence.
    peer.mute = false;
    peer.err = 3;
    EXPECT_EQ(CreateMXControl(connection), nullptr);
}

}  // namespace
