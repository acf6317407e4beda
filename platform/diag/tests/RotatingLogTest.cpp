#include "platform/diag/RotatingLog.h"

#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::diag {
namespace {

using testing::FakeFiles;
using testing::FakeLogFile;

std::vector<std::string> Lines(int first, int count) {
    std::vector<std::string> lines;
    for (int i = first; i < first + count; ++i) lines.push_back("line " + std::to_string(100 + i) + "\r\n");
    return lines;  // 10 bytes each
}

class RotatingLogTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeFiles> files_ = std::make_shared<FakeFiles>();
};

TEST_F(RotatingLogTest, StaysUnderTheCapKeepingOneOlderCopyOfWholeLines) {
    RotatingLog log(std::make_unique<FakeLogFile>(files_), 35);  // three lines fit, the fourth rotates
    for (int batch = 0; batch < 4; ++batch) ASSERT_EQ(log.Write(Lines(batch * 5, 5)), 0u);
    // 20 lines: the last 20 % 3 = 2 are current, the three before them the older copy.
    EXPECT_EQ(files_->current, "line 118\r\nline 119\r\n");
    EXPECT_EQ(files_->older, "line 115\r\nline 116\r\nline 117\r\n");
}

TEST_F(RotatingLogTest, AFileThatIsAlreadyFullRotatesBeforeTheFirstLine) {
    files_->current = std::string(30, 'x');
    RotatingLog log(std::make_unique<FakeLogFile>(files_), 35);
    ASSERT_EQ(log.Write(Lines(0, 1)), 0u);
    EXPECT_EQ(files_->older, std::string(30, 'x'));
    EXPECT_EQ(files_->current, "line 100\r\n");
}

TEST_F(RotatingLogTest, ALineLongerThanTheCapIsWrittenAloneInItsOwnFile) {
    RotatingLog log(std::make_unique<FakeLogFile>(files_), 15);
    ASSERT_EQ(log.Write({"short\r\n", std::string(40, 'y') + "\r\n", "after\r\n"}), 0u);
    EXPECT_EQ(files_->older, std::string(40, 'y') + "\r\n");
    EXPECT_EQ(files_->current, "after\r\n");
}

TEST_F(RotatingLogTest, RefusedLinesAreCountedAndTheNextWriteTriesAgain) {
    RotatingLog log(std::make_unique<FakeLogFile>(files_), 1000);
    files_->refuse = true;
    EXPECT_EQ(log.Write(Lines(0, 3)), 3u);
    files_->refuse = false;
    EXPECT_EQ(log.Write(Lines(3, 1)), 0u);
    EXPECT_EQ(files_->current, "line 103\r\n");
}

TEST_F(RotatingLogTest, WhileTheOlderCopyCannotBeReplacedTheFileStopsAtTwiceTheCap) {
    RotatingLog log(std::make_unique<FakeLogFile>(files_), 35);
    files_->refuseMove = true;
    // Seven lines fit under twice the cap (70 bytes); the rest of each batch is refused.
    EXPECT_EQ(log.Write(Lines(0, 5)), 0u);
    EXPECT_EQ(log.Write(Lines(5, 5)), 3u);
    EXPECT_EQ(log.Write(Lines(10, 5)), 5u);
    EXPECT_EQ(files_->current.size(), 70u);
    EXPECT_FALSE(files_->hasOlder);

    // Released: the next write moves the full file aside and goes on in a new one.
    files_->refuseMove = false;
    EXPECT_EQ(log.Write(Lines(15, 1)), 0u);
    EXPECT_EQ(files_->older.size(), 70u);
    EXPECT_EQ(files_->current, "line 115\r\n");
}

}  // namespace
}  // namespace platform::diag
