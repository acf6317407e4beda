#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "device/DataReader.h"
#include "device/tests/ReaderTestSupport.h"
#include "protocol/OPOSControl.h"
#include "protocol/MXProtocol.h"
#include "protocol/OPOSProtocol.h"
#include "protocol/testing/FakeConnection.h"

using Communication::OPOS::MXProtocol;
using Communication::OPOS::OPOSControl;
using Communication::OPOS::OPOSProtocol;
using MorvanHardware::DataReader;
using MorvanHardware::Testing::BatchSink;
using Transmission::Testing::Clock;
using Transmission::Testing::DataMessage;
using Transmission::Testing::FakeConnection;
using Transmission::Testing::ScannerPeer;
using Transmission::Testing::SplitInto;
using namespace std::chrono_literals;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection.SetResponder(ScannerPeer::For(&peer));
        reader.SetCallback(&BatchSink::Callback, &sink);
    }
    void TearDown() override {
        reader.Stop();
        EXPECT_EQ(connection.UnlockedTransfers(), 0);
    }

    ScannerPeer peer;
    FakeConnection connection;
    MXProtocol protocol{connection};
    DataReader reader{connection, protocol};
    BatchSink sink;
};

TEST_F(ReaderTest, MessageSplitOverThreeReportsIsDeliveredOnceAfterTheLast) {
    ASSERT_TRUE(reader.Start());
    connection.Deliver(SplitInto(DataMessage("001abc"), 3, 50ms));
    ASSERT_TRUE(sink.WaitForTexts(1));
    ASSERT_TRUE(connection.WaitUntilConsumed());
    EXPECT_EQ(sink.Batches(), (std::vector<std::vector<std::string>>{{"001abc"}}));
}

TEST_F(ReaderTest, TwoMessagesInOneReadAreOneBatchInOrder) {
    connection.Deliver(DataMessage("001first") + DataMessage("002second"));
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Batches(), (std::vector<std::vector<std::string>>{{"001first", "002second"}}));
}

TEST_F(ReaderTest, ManyScansArriveInBatchesAndInOrder) {
    ASSERT_TRUE(reader.Start());
    std::vector<std::string> sent;
    for (int burst = 0; burst < 20; ++burst) {
        std::string bytes;
        for (int i = 0; i < 1 + burst % 4; ++i) {
            sent.push_back("001label-" + std::to_string(sent.size()));
            bytes += DataMessage(sent.back());
        }
        // Bursts are cut at arbitrary places, as reports would cut them. Each comes once the one
        // before it has been delivered, so no batch can hold two bursts.
        connection.Deliver(SplitInto(bytes, 1 + burst % 3, 2ms));
        ASSERT_TRUE(sink.WaitForTexts(sent.size())) << "burst " << burst;
    }
    EXPECT_EQ(sink.Texts(), sent);
    EXPECT_GE(sink.Batches().size(), 20u);
}

TEST_F(ReaderTest, WrongLengthFieldGivesAnEmptyText) {
    connection.Deliver("<MX><MType>2</MType><DLen>4</DLen><DMain>abc</DMain></MX>" + DataMessage("001ok"));
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"", "001ok"}));
}

// A command answer that arrives after its exchange gave up reaches the reader; it is dropped
// alone, and the labels behind it still arrive, with no input error.
TEST_F(ReaderTest, LateCommandAnswerInFrontOfScansIsDroppedAlone) {
    connection.Deliver("<MX><MType>3</MType><Err>0</Err><PropSet>01MX-200</PropSet></MX>" + DataMessage("001a") +
                       DataMessage("002b"));
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(sink.WaitForTexts(2));
    ASSERT_TRUE(connection.WaitUntilConsumed());
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001a", "002b"}));
}

// A partial message is completed by a later read; if the rest never comes, five empty reads
// later one empty text reports it and the buffer starts afresh.
TEST_F(ReaderTest, PartialMessageIsCompletedOrDiscardedAfterFiveEmptyReads) {
    const std::string second = DataMessage("001second");
    connection.Deliver({{DataMessage("001first") + second.substr(0, 20)}, {second.substr(20), 100ms}});
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001first", "001second"}));

    const auto start = Clock::now();
    connection.Deliver(DataMessage("001third").substr(0, 25));
    ASSERT_TRUE(sink.WaitForTexts(3));
    const auto silence = Clock::now() - start;
    EXPECT_GE(silence, 1000ms);  // five reads of 250 ms, 10 ms apart
    EXPECT_LT(silence, 20000ms);  // only catches a partial message that is never given up
    EXPECT_EQ(sink.Texts().back(), "");

    connection.Deliver(DataMessage("001fourth"));
    ASSERT_TRUE(sink.WaitForTexts(4));
    EXPECT_EQ(sink.Texts().back(), "001fourth");
}

// A scanner that streams message starts without end: a waiting command still gets the lock
// within the reader's hold, and the part of a message held until then is one input error.
TEST_F(ReaderTest, EndlessMessageStartsLetAWaitingCommandIn) {
    std::vector<FakeConnection::Reply> stream;
    for (int i = 0; i < 60000; ++i) stream.push_back({"<MX><MType>2</MType><DLen>9</DLen><DMain>001", 1ms});
    connection.Deliver(stream);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(connection.WaitForEvent(
        [](const FakeConnection::Event& e) { return e.kind == FakeConnection::Kind::Read && e.bytes > 0; }));

    auto command = std::async(std::launch::async, [&] {
        Transmission::CommandLockGuard hold(connection);
        return std::make_pair(hold.Held(), sink.Texts());
    });
    // Only a reader that never lets the command in runs into this bound.
    ASSERT_EQ(command.wait_for(30s), std::future_status::ready);
    const auto [held, textsWhenIn] = command.get();
    EXPECT_TRUE(held);
    EXPECT_EQ(textsWhenIn, std::vector<std::string>{""}) << "one input error for the run given up";
    EXPECT_TRUE(connection.HasUndelivered()) << "the stream was still going";
}

TEST_F(ReaderTest, AFaultOnTheReaderThreadEndsOnlyTheReaderAndSaysSo) {
    std::promise<void> lost;
    reader.SetLostCallback([](void* context) { static_cast<std::promise<void>*>(context)->set_value(); }, &lost);
    reader.SetFaultForTest([] { throw std::runtime_error("planted"); });
    ASSERT_TRUE(reader.Start());
    ASSERT_EQ(lost.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(reader.Stop());  // the thread ended by itself, and the process lives
    connection.Deliver(DataMessage("001late"));
    EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(ReaderTest, ScansWithoutCallbackAreConsumedAndNotDeliveredLater) {
    reader.ClearCallback();
    ASSERT_TRUE(reader.Start());
    connection.Deliver(DataMessage("001early"));
    ASSERT_TRUE(connection.WaitUntilConsumed());
    reader.SetCallback(&BatchSink::Callback, &sink);
    connection.Deliver(DataMessage("001late"));
    ASSERT_TRUE(sink.WaitForTexts(1));
    ASSERT_TRUE(connection.WaitUntilConsumed());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"001late"});
}

// A command issued while the reader is inside a read cycle waits for the cycle's end, and the
// reader does no I/O while the command's exchange runs.
TEST_F(ReaderTest, CommandWaitsForTheReadCycleAndNeverInterleaves) {
    OPOSControl control(connection, std::make_unique<MXProtocol>(connection));
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(connection.WaitUntilAReadWaits());
    peer.split = 3;
    peer.gap = 20ms;
    const auto issued = Clock::now();
    ASSERT_TRUE(control.EnableScanner(1));
    const std::thread::id commander = std::this_thread::get_id();

    const auto events = connection.Events();
    std::thread::id holder;
    int depth = 0;
    bool readerReadEnded = false;  // the read under way when the command came
    bool sawCommand = false;
    for (const auto& event : events) {
        if (event.kind == FakeConnection::Kind::Lock) {
            if (depth == 0) holder = event.thread;
            EXPECT_EQ(event.thread, holder) << "two threads inside the lock";
            ++depth;
        } else if (event.kind == FakeConnection::Kind::Unlock) {
            EXPECT_EQ(event.thread, holder);
            --depth;
        } else {
            EXPECT_EQ(event.thread, holder) << "I/O outside its own thread's lock";
        }
        if (event.thread != commander && event.kind == FakeConnection::Kind::Read && event.at >= issued) {
            readerReadEnded = true;
        }
        if (event.thread == commander && event.kind == FakeConnection::Kind::Lock && !sawCommand) {
            sawCommand = true;
            EXPECT_TRUE(readerReadEnded) << "the command did not wait for the reader's cycle";
        }
    }
    EXPECT_TRUE(sawCommand);
}

// A scan that arrives in front of a command's answer reaches the callback.
TEST_F(ReaderTest, ScanArrivingDuringAnExchangeIsDelivered) {
    OPOSControl control(connection, std::make_unique<MXProtocol>(connection));
    ASSERT_TRUE(reader.Start());
    peer.inFront = DataMessage("001during");
    peer.behind = DataMessage("001after");
    std::string version;
    ASSERT_TRUE(control.GetVersion(version));
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"001during", "001after"}));
}

// The function and its context always arrive as the pair they were installed as.
struct Tagged {
    static void First(const std::vector<std::string>&, void* context) { Check(context, 1); }
    static void Second(const std::vector<std::string>&, void* context) { Check(context, 2); }
    static void Check(void* context, int expected) {
        auto* tag = static_cast<Tagged*>(context);
        if (tag->id != expected) ++tag->mismatches;
        ++tag->calls;
    }
    int id;
    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
};

TEST_F(ReaderTest, CallbackAndContextChangeAsOnePair) {
    Tagged first{1};
    Tagged second{2};
    ASSERT_TRUE(reader.Start());
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 60; ++i) {
            connection.Deliver(DataMessage("001x"));
            std::this_thread::sleep_for(3ms);
        }
        done = true;
    });
    while (!done) {
        reader.SetCallback(&Tagged::First, &first);
        reader.SetCallback(&Tagged::Second, &second);
    }
    feeder.join();
    reader.Stop();
    EXPECT_EQ(first.mismatches + second.mismatches, 0);
    EXPECT_GT(first.calls + second.calls, 0);
}

// Records texts like BatchSink, and notes when the thread that called it has ended: a
// thread-local object of that thread is destroyed as it ends.
struct ThreadEndSink {
    static void Callback(const std::vector<std::string>& texts, void* context) {
        auto* self = static_cast<ThreadEndSink*>(context);
        // The mark keeps what it sets alive: where thread_local objects are destroyed late, it
        // must not write into a test that has ended.
        struct Mark {
            std::shared_ptr<std::atomic<bool>> ended;
            ~Mark() {
                if (ended) *ended = true;
            }
        };
        thread_local Mark mark;
        mark.ended = self->ended;
        BatchSink::Callback(texts, &self->sink);
    }
    BatchSink sink;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(ReaderTest, StopEndsTheThreadAndNoCallbackFollows) {
    ThreadEndSink watched;
    reader.SetCallback(&ThreadEndSink::Callback, &watched);
    ASSERT_TRUE(reader.Start());
    EXPECT_TRUE(reader.Start());  // already running
    connection.Deliver(DataMessage("001a"));
    ASSERT_TRUE(watched.sink.WaitForTexts(1));
    EXPECT_FALSE(*watched.ended);
    EXPECT_TRUE(reader.Stop());
    // The thread that called back has ended by the time Stop returns: no callback can follow.
    // Checked where the C library destroys a thread's thread_local objects before a join of it
    // returns; winpthreads was seen (under Wine, on a busy machine) to do so only afterwards.
#ifndef _WIN32
    EXPECT_TRUE(*watched.ended);
#endif
    EXPECT_TRUE(reader.Stop());
    connection.Deliver(DataMessage("001b"));
    EXPECT_EQ(watched.sink.Texts().size(), 1u);
}

// ---- Streams that are not well-formed or not small: garbage in front of scans, a scan longer
// than the receive buffer, command answers at and past the answer window.

using Texts = std::vector<std::string>;

// One stray "<" used to hold back every scan behind it until the scanner fell silent, and then
// they were thrown away with it. Whatever else arrives later must not change the outcome.
TEST_F(ReaderTest, GarbageInFrontOfScansIsOneErrorAndTheScansFollowInOrder) {
    ASSERT_TRUE(reader.Start());
    connection.Deliver({{"<"}, {DataMessage("001a") + DataMessage("002b")}, {"\x01<q" + DataMessage("003c")}});
    ASSERT_TRUE(sink.WaitForTexts(5));
    EXPECT_EQ(sink.Texts(), (Texts{"", "001a", "002b", "", "003c"}));
}

TEST_F(ReaderTest, ScanLongerThanTheReceiveBufferIsOneErrorAndTheNextScanArrives) {
    std::vector<FakeConnection::Reply> reports;
    const std::string bytes = DataMessage("001" + std::string(DataReader::kBufferSize, 'x')) + DataMessage("001a");
    for (size_t at = 0; at < bytes.size(); at += 64) reports.push_back({bytes.substr(at, 64)});
    ASSERT_TRUE(reader.Start());
    connection.Deliver(reports);
    ASSERT_TRUE(sink.WaitForTexts(2));
    EXPECT_EQ(sink.Texts(), (Texts{"", "001a"}));
}

// An answer fits the exchange's window up to its last byte; a longer one fails the command
// promptly, and the reader, which gets it, drops it alone: it is no input.
struct WindowCase {
    size_t answerSize;
    bool answered;
};

class AnswerWindow : public ReaderTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(AnswerWindow, AnswerUpToTheWindowIsTakenLongerFailsAndTheScanBehindArrives) {
    const size_t overhead = std::string("<MX><MType>0</MType><Err>0</Err><MVer></MVer></MX>").size();
    peer.version = std::string(GetParam().answerSize - overhead, 'v');
    peer.split = 2;
    peer.behind = DataMessage("001behind");
    OPOSControl control(connection, std::make_unique<MXProtocol>(connection));
    ASSERT_TRUE(reader.Start());
    std::string version;
    EXPECT_EQ(control.GetVersion(version), GetParam().answered);
    if (GetParam().answered) {
        EXPECT_EQ(version, peer.version);
    }
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(sink.Texts(), Texts{"001behind"});
}

INSTANTIATE_TEST_SUITE_P(, AnswerWindow,
                         ::testing::Values(WindowCase{OPOSProtocol::kResponseCapacity, true},
                                           WindowCase{OPOSProtocol::kResponseCapacity + 1, false},
                                           WindowCase{3 * OPOSProtocol::kResponseCapacity, false}));

// ---- Commands that come in while the reader reads.

// The reader lets a command in only between whole messages: a command that comes while part of
// a scan is in the reader's buffer would otherwise read the scan's rest in front of its answer,
// fail, and take the scan with it.
TEST_F(ReaderTest, CommandDuringAScanCutBetweenReportsSucceedsAndTheScanArrivesWhole) {
    OPOSControl control(connection, std::make_unique<MXProtocol>(connection));
    const std::string scan = DataMessage("001whole");
    ASSERT_TRUE(reader.Start());
    connection.Deliver({{scan.substr(0, 20)}, {scan.substr(20), 60ms}});
    ASSERT_TRUE(connection.WaitForEvent(
        [](const FakeConnection::Event& event) { return event.kind == FakeConnection::Kind::Read && event.bytes == 20; }))
        << "the reader never took the scan's head";
    EXPECT_TRUE(control.EnableScanner(1));
    ASSERT_TRUE(sink.WaitForTexts(1));
    EXPECT_EQ(sink.Texts(), Texts{"001whole"});
}

// A command that interrupts the idle read while scans arrive around its answer: each scan is
// delivered once, whole, in order, and so are the scans that follow.
TEST_F(ReaderTest, CommandInterruptingAnIdleReadLosesNoScanAroundItsAnswer) {
    OPOSControl control(connection, std::make_unique<MXProtocol>(connection));
    ASSERT_TRUE(reader.Start());
    Texts sent;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(connection.WaitUntilAReadWaits());
        const std::string n = std::to_string(round);
        peer.inFront = DataMessage("001front-" + n);
        peer.behind = DataMessage("002behind-" + n);
        sent.insert(sent.end(), {"001front-" + n, "002behind-" + n});
        std::string version;
        ASSERT_TRUE(control.GetVersion(version));
        connection.Deliver(DataMessage("003next-" + n));
        sent.push_back("003next-" + n);
        ASSERT_TRUE(sink.WaitForTexts(sent.size()));
    }
    EXPECT_EQ(sink.Texts(), sent);
}

}  // namespace
