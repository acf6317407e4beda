/*
 * Checks the lifetime of the one process-wide log through the free functions that write to it.
 * Acquire counts in made_ how often a logger was really built, which tells sharing from making
 * anew. The installed log is global state, so each test has to let go of its holders for the next
 * one to start without a log.
 */
#include "platform/diag/ProcessLog.h"

#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::diag {
namespace {

using testing::FakeFiles;
using testing::FakeLogFile;

class ProcessLogTest : public ::testing::Test {
protected:
    std::shared_ptr<Logger> Acquire(Level level) {
        return AcquireProcessLog([&] {
            ++made_;
            return std::make_unique<Logger>(level, std::make_unique<FakeLogFile>(files_));
        });
    }
    std::shared_ptr<FakeFiles> files_ = std::make_shared<FakeFiles>();
    int made_ = 0;
};

TEST_F(ProcessLogTest, HoldersShareOneLogAndLinesAfterTheLastGoNowhere) {
    EXPECT_FALSE(Enabled(Level::Error));
    Error("t", "before %d", 1);
    auto first = Acquire(Level::Info);
    // The callback is not run while a log lives, so the Trace asked for here has no effect.
    auto second = Acquire(Level::Trace);  // the live one is kept, with its level
    EXPECT_EQ(first, second);
    EXPECT_EQ(made_, 1);
    EXPECT_TRUE(Enabled(Level::Info));
    EXPECT_FALSE(Enabled(Level::Trace));
    Info("claim", "claimed %s, %d reports", "\\\\?\\hid#x", 65);
    Trace("claim", "not at this level");
    // The second holder keeps the log open.
    first.reset();
    second.reset();  // the log closes here and writes what it had
    EXPECT_FALSE(Enabled(Level::Error));
    Error("t", "after");

    // Read without a flush, since the last release has already written everything.
    const std::string text = files_->All();
    EXPECT_EQ(text.find("before"), std::string::npos);
    EXPECT_NE(text.find("INFO  claim: claimed \\\\?\\hid#x, 65 reports\r\n"), std::string::npos);
    EXPECT_EQ(text.find("not at this level"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST_F(ProcessLogTest, LevelOffInstallsNothingAndAsksAgainNextTime) {
    // A null result is not remembered, so the Acquire below calls its own callback.
    EXPECT_EQ(AcquireProcessLog([] { return std::unique_ptr<Logger>(); }), nullptr);
    EXPECT_TRUE(FlushProcessLog());
    auto log = Acquire(Level::Error);
    EXPECT_EQ(made_, 1);
    EXPECT_TRUE(Enabled(Level::Error));
}

TEST_F(ProcessLogTest, ALongFormattedTextArrivesWhole) {
    auto log = Acquire(Level::Trace);
    // Must stay within kMaxText, or the line would end in the cut mark instead of the word end.
    const std::string label(1500, 'L');
    Trace("reader", "data %s end", label.c_str());
    ASSERT_TRUE(FlushProcessLog());
    EXPECT_NE(files_->All().find("TRACE reader: data " + label + " end\r\n"), std::string::npos);
}

}  // namespace
}  // namespace platform::diag
