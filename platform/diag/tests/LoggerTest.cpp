/*
 * Exercises Logger with its real writer thread over an in-memory file whose state the tests share.
 * They submit lines, call Flush or destroy the logger to make the writer catch up, and then
 * compare the file's text and the counts. To stall or fail the writer at a known point they change
 * the flags in FakeFiles, under its lock and with a notification where a thread may be waiting.
 */
#include "platform/diag/Logger.h"

#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform::diag {
namespace {

using testing::FakeFiles;
using testing::FakeLogFile;
using namespace std::chrono_literals;

constexpr auto kHang = 20s;  // only catches a hang

// The search resumes one character after each match, so overlapping matches count too; what must
// not be empty.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class LoggerTest : public ::testing::Test {
protected:
    std::unique_ptr<Logger> Make(Level level, LoggerLimits limits = {}) {
        return std::make_unique<Logger>(level, std::make_unique<FakeLogFile>(files_), limits);
    }
    std::shared_ptr<FakeFiles> files_ = std::make_shared<FakeFiles>();
};

class LoggerLevelTest : public LoggerTest, public ::testing::WithParamInterface<Level> {};

TEST_P(LoggerLevelTest, WritesTheLinesOfItsLevelAndBelow) {
    const Level configured = GetParam();
    auto logger = Make(configured);
    logger->Submit(Level::Error, "t", "an error");
    logger->Submit(Level::Info, "t", "some information");
    logger->Submit(Level::Trace, "t", "a trace");
    // Off is a setting and not a level for lines: a line submitted with it is written at no
    // configured level.
    logger->Submit(Level::Off, "t", "never");
    ASSERT_TRUE(logger->Flush(kHang));
    const std::string text = files_->All();
    EXPECT_EQ(Count(text, "ERROR t: an error"), 1u);
    EXPECT_EQ(Count(text, "INFO  t: some information"), configured >= Level::Info ? 1u : 0u);
    EXPECT_EQ(Count(text, "TRACE t: a trace"), configured >= Level::Trace ? 1u : 0u);
    EXPECT_EQ(Count(text, "never"), 0u);
    // The log's own first and last lines are written at every level.
    logger.reset();
    // No flush is needed here, since the destructor waits for the writer to finish.
    EXPECT_EQ(Count(files_->All(), "INFO  log: log started"), 1u);
    EXPECT_EQ(Count(files_->All(), "INFO  log: log closed"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerLevelTest, ::testing::Values(Level::Error, Level::Info, Level::Trace));

TEST_F(LoggerTest, LinesOfManyThreadsAllArriveEachThreadsInItsOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    auto logger = Make(Level::Trace);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                logger->Submit(Level::Trace, "t" + std::to_string(t), "#" + std::to_string(i) + "#");
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(logger->Flush(kHang));
    const std::string text = files_->All();
    for (int t = 0; t < kThreads; ++t) {
        const std::string prefix = "TRACE t" + std::to_string(t) + ": #";
        // Each search starts at the previous match, so a line that came before its predecessor
        // would not be found. Only the order within one thread is checked, as threads may
        // interleave.
        size_t at = 0;
        for (int i = 0; i < kLines; ++i) {
            at = text.find(prefix + std::to_string(i) + "#", at);
            ASSERT_NE(at, std::string::npos) << "thread " << t << " line " << i;
        }
    }
    // 8000 lines of about 50 bytes are some 400,000 bytes, which fit the default queue of 1 MiB
    // even if the writer has not yet taken any.
    EXPECT_EQ(logger->counts().dropped, 0u);
}

TEST_F(LoggerTest, DestructionWritesWhatIsQueuedAndALastLine) {
    {
        auto logger = Make(Level::Trace);
        for (int i = 0; i < 100; ++i) logger->Submit(Level::Info, "t", "line " + std::to_string(i));
    }
    const std::string text = files_->All();
    // Level 3 is Trace.
    EXPECT_NE(text.find("INFO  log: log started, level 3"), std::string::npos);
    EXPECT_NE(text.find("line 99\r\n"), std::string::npos);
    // The last line is 23 characters long with its CR LF, so a match at size minus 23 means that
    // nothing follows it.
    EXPECT_EQ(text.rfind("INFO  log: log closed\r\n"), text.size() - 23);
}

// The writer is held inside the file: submitting goes on without waiting for it, and what does
// not fit the queue is dropped, counted and told in the file once it moves again.
TEST_F(LoggerTest, ASlowFileNeverHoldsTheCallerAndDropsAreTold) {
    auto logger = Make(Level::Trace, LoggerLimits{kDefaultMaxFileBytes, 4096});
    {
        std::unique_lock<std::mutex> guard(files_->lock);
        files_->gateClosed = true;
    }
    logger->Submit(Level::Info, "t", "first");
    {
        std::unique_lock<std::mutex> guard(files_->lock);
        // insideAppend can be seen as true only while the writer waits at the gate, because Append
        // otherwise holds the lock from start to end. From here on the queue cannot drain.
        ASSERT_TRUE(files_->changed.wait_for(guard, kHang, [&] { return files_->insideAppend; }));
    }
    // 200 texts of 60 characters are 12,000 bytes before any prefix, against a queue of 4096, so
    // some must be dropped.
    for (int i = 0; i < 200; ++i) logger->Submit(Level::Info, "t", std::string(60, 'x'));
    // Read while the gate is still closed and after the last of these submissions, so the number
    // is final and can be compared with the notice.
    const uint64_t dropped = logger->counts().dropped;
    EXPECT_GT(dropped, 0u);
    {
        std::lock_guard<std::mutex> guard(files_->lock);
        files_->gateClosed = false;
    }
    files_->changed.notify_all();
    ASSERT_TRUE(logger->Flush(kHang));  // room again
    logger->Submit(Level::Info, "t", "after");
    ASSERT_TRUE(logger->Flush(kHang));
    const std::string text = files_->All();
    EXPECT_NE(text.find("ERROR log: " + std::to_string(dropped) + " lines dropped"), std::string::npos) << text;
    EXPECT_LT(text.find("lines dropped"), text.find("t: after"));
    // Every line is accounted for: what was not dropped is in the file exactly once.
    EXPECT_EQ(Count(text, std::string(60, 'x')), 200 - dropped);
}

// A file that stalls (a share that does not answer) does not hold the last holder of the log:
// the destructor gives the writer its limit, then leaves it to finish, which it does once the
// file moves again, the last line included.
TEST_F(LoggerTest, DestructionIsBoundedWhileTheFileStallsAndTheWriterFinishesLater) {
    LoggerLimits limits;
    // Short, so that the test does not sit through the default of two seconds.
    limits.closeLimit = 50ms;
    auto logger = Make(Level::Trace, limits);
    {
        std::unique_lock<std::mutex> guard(files_->lock);
        files_->gateClosed = true;
    }
    logger->Submit(Level::Info, "t", "stalled");
    {
        std::unique_lock<std::mutex> guard(files_->lock);
        ASSERT_TRUE(files_->changed.wait_for(guard, kHang, [&] { return files_->insideAppend; }));
    }
    logger.reset();  // returns although the writer is still inside the file
    {
        std::lock_guard<std::mutex> guard(files_->lock);
        // Still true after the destructor has returned, which shows that it did not wait for the
        // writer.
        EXPECT_TRUE(files_->insideAppend);
        files_->gateClosed = false;
    }
    files_->changed.notify_all();
    std::unique_lock<std::mutex> guard(files_->lock);
    EXPECT_TRUE(files_->changed.wait_for(guard, kHang, [&] {
        // Reads current directly, because All would lock the mutex that guard already holds.
        return files_->current.find("INFO  log: log closed") != std::string::npos;
    })) << files_->current;
}

TEST_F(LoggerTest, LinesTheFileRefusedAreToldOnceItTakesLinesAgain) {
    auto logger = Make(Level::Trace);
    // Gets the log's first line into the file before refusal starts; otherwise it could be refused
    // as well and the count would be 3 instead of 2.
    ASSERT_TRUE(logger->Flush(kHang));
    {
        std::lock_guard<std::mutex> guard(files_->lock);
        files_->refuse = true;
    }
    logger->Submit(Level::Error, "t", "lost 1");
    logger->Submit(Level::Error, "t", "lost 2");
    // Refused lines count as processed, so this returns true although nothing was written.
    ASSERT_TRUE(logger->Flush(kHang));
    {
        std::lock_guard<std::mutex> guard(files_->lock);
        files_->refuse = false;
    }
    // Refused lines are not tried again; this one gives the writer a reason to run, and the notice
    // goes in ahead of it.
    logger->Submit(Level::Error, "t", "back");
    ASSERT_TRUE(logger->Flush(kHang));
    const std::string text = files_->All();
    EXPECT_EQ(text.find("lost"), std::string::npos);
    // 5 is the fixed code that FakeLogFile returns.
    EXPECT_NE(text.find("ERROR log: 2 lines could not be written to this file (error 5)"), std::string::npos) << text;
    EXPECT_LT(text.find("could not be written"), text.find("t: back"));
    EXPECT_EQ(logger->counts().failed, 2u);
}

TEST_F(LoggerTest, AnExceptionInTheWriterEndsItsWritingAndIsToldOnStandardError) {
    auto logger = Make(Level::Trace);
    {
        std::lock_guard<std::mutex> guard(files_->lock);
        files_->refuse = true;  // a refused line makes the writer ask for the error code next time
    }
    logger->Submit(Level::Error, "t", "refused");
    // Ends the refused batch first, so that the exception set up below meets the next one.
    ASSERT_TRUE(logger->Flush(kHang));
    {
        std::lock_guard<std::mutex> guard(files_->lock);
        files_->throwFromLastError = true;
    }
    ::testing::internal::CaptureStderr();
    logger->Submit(Level::Error, "t", "meets the exception");
    // A writer that has ended must release flushers as well. The captured text is read right after
    // this, so the message has to be out before Flush returns.
    ASSERT_TRUE(logger->Flush(kHang));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("diagnostics log: the writer stopped on no error code"), std::string::npos) << told;

    // The process goes on: lines are dropped and counted, flushing and closing do not wait.
    logger->Submit(Level::Error, "t", "after");
    EXPECT_TRUE(logger->Flush(kHang));
    EXPECT_GE(logger->counts().dropped, 2u);
    logger.reset();
}

}  // namespace
}  // namespace platform::diag
