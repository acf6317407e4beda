/*
 * Checks how RunGuarded and LogCurrentException turn an exception into an ERROR line and a result
 * the caller can act on. The fixture installs a process log at level Error over an in-memory file,
 * because the guarded calls are handed no log. Each test runs a body and then reads the file back
 * through Logged.
 */
#include "platform/diag/Guarded.h"

#include "platform/diag/ProcessLog.h"
#include "platform/diag/tests/FakeLogFile.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace platform::diag {
namespace {

class GuardedTest : public ::testing::Test {
protected:
    std::string Logged() {
        // Lines are written by another thread, so reading without this flush could miss the newest
        // ones.
        EXPECT_TRUE(FlushProcessLog());
        return files_->All();
    }
    std::shared_ptr<testing::FakeFiles> files_ = std::make_shared<testing::FakeFiles>();
    // Declared after files_, which the lambda uses during construction, and destroyed before it.
    std::shared_ptr<Logger> log_ = AcquireProcessLog(
        [&] { return std::make_unique<Logger>(Level::Error, std::make_unique<testing::FakeLogFile>(files_)); });
};

TEST_F(GuardedTest, ABodyThatReturnsRunsOnceAndLogsNothing) {
    int runs = 0;
    EXPECT_TRUE(RunGuarded("reader", "reader thread", [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    // The log's own first line is in the file too, but as INFO, so this search does not meet it.
    EXPECT_EQ(Logged().find("ERROR"), std::string::npos);
}

TEST_F(GuardedTest, EveryKindOfExceptionIsLoggedAndReportedAsAFailedRun) {
    struct Case {
        // A plain function pointer is enough, since lambdas without captures convert to it.
        void (*body)();
        const char* line;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("queue broke"); }, "ERROR reader: reader thread: exception: queue broke\r\n"},
        {[] { throw std::bad_alloc(); }, "ERROR reader: reader thread: out of memory\r\n"},
        {[] { throw 42; }, "ERROR reader: reader thread: unknown exception\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(RunGuarded("reader", "reader thread", c.body)) << c.line;
        // The file keeps the lines of earlier cases; the expected texts all differ, so none can
        // pass on another's line.
        EXPECT_NE(Logged().find(c.line), std::string::npos) << c.line;
    }
}

TEST_F(GuardedTest, TheKindTellsOutOfMemoryFromOtherFaults) {
    const auto kindOf = [](void (*body)()) {
        try {
            body();
        } catch (...) {
            // Must be called inside the handler, while the exception is still the current one.
            return LogCurrentException("com", "Open");
        }
        ADD_FAILURE() << "did not throw";
        return ExceptionKind::Other;
    };
    EXPECT_EQ(kindOf([] { throw std::bad_alloc(); }), ExceptionKind::OutOfMemory);
    EXPECT_EQ(kindOf([] { throw std::length_error("too long"); }), ExceptionKind::Other);
    EXPECT_NE(Logged().find("ERROR com: Open: exception: too long\r\n"), std::string::npos);
}

}  // namespace
}  // namespace platform::diag
