#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/BlkConn.h"
#include "protocol/testing/FakeConnection.h"

using Transmission::BlkConn;
using Transmission::ConnIf;
using Transmission::Testing::FakeConnection;
using namespace std::chrono_literals;

namespace {

// A report connection that carries at most `payload` bytes per write, as a HID connection does,
// and reads the reports queued in `incoming`, one per read; it records every time-out asked for.
class ReportSink : public ConnIf {
public:
    explicit ReportSink(uint64_t payload) : payload_(payload) {}
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool IsOpen() override { return true; }
    bool Lock() override { return true; }
    bool Unlock() override { return true; }
    uint64_t Write(const uint8_t* data, uint64_t length, uint32_t timeoutMs) override {
        const uint64_t carried = std::min(length, payload_);
        reports.emplace_back(reinterpret_cast<const char*>(data), carried);
        timeouts.push_back(timeoutMs);
        return failAfter-- > 0 ? carried : 0;
    }
    uint64_t Read(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs) override {
        return ReaderRead(buffer, capacity, timeoutMs, false);
    }
    uint64_t ReaderRead(uint8_t* buffer, uint64_t capacity, uint32_t timeoutMs, bool) override {
        timeouts.push_back(timeoutMs);
        if (incoming.empty()) return 0;
        const std::string report = incoming.front().substr(0, capacity);
        incoming.erase(incoming.begin());
        std::copy(report.begin(), report.end(), buffer);
        return report.size();
    }

    std::vector<std::string> reports;
    std::vector<std::string> incoming;
    std::vector<uint32_t> timeouts;
    int failAfter = 1000;

private:
    uint64_t payload_;
};

TEST(BlkConn, WriteLongerThanOneReportIsCarriedWhole) {
    auto owned = std::make_unique<ReportSink>(64);
    ReportSink& sink = *owned;
    BlkConn connection(std::move(owned), 65, 65);
    const std::string message(150, 'm');
    EXPECT_EQ(connection.Write(reinterpret_cast<const uint8_t*>(message.data()), message.size(), 1000), 150u);
    ASSERT_EQ(sink.reports.size(), 3u);
    EXPECT_EQ(sink.reports[0] + sink.reports[1] + sink.reports[2], message);
    EXPECT_EQ(sink.timeouts, (std::vector<uint32_t>{1000, 10, 10}));
}

TEST(BlkConn, WriteStopsAtAFailedBlockAndCountsWhatWent) {
    auto owned = std::make_unique<ReportSink>(64);
    owned->failAfter = 1;
    BlkConn connection(std::move(owned), 65, 65);
    const std::string message(150, 'm');
    EXPECT_EQ(connection.Write(reinterpret_cast<const uint8_t*>(message.data()), message.size(), 1000), 64u);
    EXPECT_EQ(connection.Write(reinterpret_cast<const uint8_t*>(message.data()), 0, 1000), 0u);
}

// Reports that arrive back to back are joined into one read; one that comes later is left for
// the next read.
TEST(BlkConn, ReadJoinsReportsThatArriveBackToBack) {
    auto owned = std::make_unique<FakeConnection>();
    FakeConnection& fake = *owned;
    BlkConn connection(std::move(owned), 65, 65);
    connection.Lock();
    // The late one comes a second after: far past the 10 ms a later block waits, so that it is
    // left over also when a loaded machine stalls the reading thread for a while. A read that
    // waited out its whole time-out instead would take it in.
    fake.Deliver({{"aaa"}, {"bbb", 1ms}, {"ccc", 1ms}, {"late", 1000ms}});
    std::vector<uint8_t> buffer(100);
    uint64_t count = connection.Read(buffer.data(), buffer.size(), 5000);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), "aaabbbccc");
    count = connection.Read(buffer.data(), buffer.size(), 20000);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), "late");
    EXPECT_EQ(connection.Read(buffer.data(), buffer.size(), 50), 0u);
    EXPECT_EQ(connection.Read(buffer.data(), 0, 50), 0u);
    connection.Unlock();
}

// The reader's read waits only for the first report. After a full report (a message longer
// than one) it takes the next only if it is there already; a shorter one ends the read: the
// reader's buffer joins a message cut between reads, so waiting would only hold the scan back.
TEST(BlkConn, ReaderReadJoinsOnlyAfterFullReportsAndNeverWaitsForMore) {
    auto owned = std::make_unique<ReportSink>(64);
    ReportSink& sink = *owned;
    BlkConn connection(std::move(owned), 65, 65);
    const std::string full1(64, 'a'), full2(64, 'b');
    sink.incoming = {full1, full2, "ccc", "ddd"};
    std::vector<uint8_t> buffer(500);
    uint64_t count = connection.ReaderRead(buffer.data(), buffer.size(), 250, true);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), full1 + full2 + "ccc");
    EXPECT_EQ(sink.timeouts, (std::vector<uint32_t>{250, 0, 0}));
    count = connection.ReaderRead(buffer.data(), buffer.size(), 250, true);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), "ddd");
    sink.timeouts.clear();
    sink.incoming = {full1};
    count = connection.ReaderRead(buffer.data(), buffer.size(), 250, true);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(sink.timeouts, (std::vector<uint32_t>{250, 0}));  // nothing more was there
}

TEST(BlkConn, ReadNeverExceedsTheCapacity) {
    auto owned = std::make_unique<FakeConnection>();
    FakeConnection& fake = *owned;
    BlkConn connection(std::move(owned), 4, 4);
    connection.Lock();
    fake.Deliver({{"abcdefgh"}, {"ijkl", 1ms}});
    std::vector<uint8_t> buffer(6);
    EXPECT_EQ(connection.Read(buffer.data(), buffer.size(), 250), 6u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdef");
    connection.Unlock();
}

TEST(BlkConn, ForwardsAndDropsPendingInputOnClose) {
    auto owned = std::make_unique<FakeConnection>();
    FakeConnection& fake = *owned;
    BlkConn connection(std::move(owned), 65, 65);
    EXPECT_TRUE(connection.Open());
    EXPECT_TRUE(fake.IsOpen());
    EXPECT_TRUE(connection.IsOpen());
    const uint8_t bytes[] = {'x', 'y'};
    connection.Pending().Put(bytes, 2);
    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(connection.Pending().Size(), 0u);
    EXPECT_EQ(&connection.GetInner(), &fake);
}

}  // namespace
