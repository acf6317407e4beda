// A flood of one kind of line costs at most one line per interval, and every occurrence is
// counted in some line.
#include "platform/diag/ThrottledLine.h"

#include "platform/diag/ProcessLog.h"
#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::diag {
namespace {

using namespace std::chrono_literals;
using testing::FakeFiles;
using testing::FakeLogFile;

TEST(ThrottledLineTest, TheFirstAtOnceThenOneCountedLinePerIntervalAndTheRestAtTheEnd) {
    auto files = std::make_shared<FakeFiles>();
    auto log = AcquireProcessLog([&] { return std::make_unique<Logger>(Level::Error, std::make_unique<FakeLogFile>(files)); });
    const ThrottledLine::Clock::time_point start{};
    {
        ThrottledLine line(Level::Error, "claim", "label dropped, no known symbology code");
        line.Count("999a", start);
        for (int i = 1; i <= 1000; ++i) line.Count("999b" + std::to_string(i), start + i * 1ms);  // up to 1.000 s
        line.Count("999c", start + 1500ms);  // within a second of the last line
        line.Count("999d", start + 1700ms);
    }
    ASSERT_TRUE(log->Flush(20s));
    const std::string text = files->All();
    const auto lines = [&](const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
        return count;
    };
    EXPECT_EQ(lines("ERROR claim: label dropped"), 3u) << text;
    EXPECT_NE(text.find("claim: label dropped, no known symbology code: 999a\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("code, 1000 times since the last such line; the last: 999b1000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("code, 2 times since the last such line; the last: 999d\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace platform::diag
