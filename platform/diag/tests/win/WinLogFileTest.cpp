// The log file on disk: created with its folders, readable while it is written, rotated to one
// older copy at the cap.
#include "platform/diag/win/WinLogFile.h"

#include "platform/diag/Logger.h"
#include "platform/diag/win/LogSettings.h"
#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::diag {
namespace {

using namespace std::chrono_literals;

// The process id keeps test programs running at the same time out of each other's folder. Only the
// name is made here; creating the folder is left to the log. GetTempPathW ends its result with a
// backslash, so none is added.
std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"morvantix-diag-" + std::to_wstring(::GetCurrentProcessId());
}

// Read as support would, while the log still has the file open.
std::string ReadAll(const std::wstring& path) {
    // All three sharing flags are given because the log holds the file open for writing: without
    // FILE_SHARE_WRITE this open would fail with a sharing violation.
    platform::win::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
    // The error comes back as text, so that a failed search in it prints the reason.
    if (!file) return "<cannot open: " + std::to_string(::GetLastError()) + ">";
    // One read of at most 1 MiB; the files in these tests stay far below that, at about 8 KiB.
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    text.resize(read);
    return text;
}

// The log path lies two folders below one that does not exist yet, so opening the log has to
// create the whole chain.
class WinLogFileTest : public ::testing::Test {
protected:
    // Files go first and folders from the innermost outwards, since RemoveDirectoryW removes only
    // empty ones. Loggers are locals of the test bodies, so they have closed their files by now.
    void TearDown() override {
        for (const wchar_t* name : {L"\\a\\b\\Scanner.log", L"\\a\\b\\Scanner.old.log"})
            ::DeleteFileW((folder_ + name).c_str());
        ::RemoveDirectoryW((folder_ + L"\\a\\b").c_str());
        ::RemoveDirectoryW((folder_ + L"\\a").c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }
    // Must stay declared before path_, which is built from it: members are initialized in order of
    // declaration.
    const std::wstring folder_ = TempFolder();
    const std::wstring path_ = folder_ + L"\\a\\b\\Scanner.log";
};

TEST_F(WinLogFileTest, WritesIntoNewFoldersAndRotatesToOneOlderCopy) {
    LogSettings settings{Level::Trace, path_};
    auto logger = MakeLogger(settings, LoggerLimits{4096, 1 << 20});
    ASSERT_NE(logger, nullptr);
    // Submitted lines are written by another thread, so the file may be read only after Flush has
    // reported that they are out.
    ASSERT_TRUE(logger->Flush(20s));
    EXPECT_NE(ReadAll(path_).find("log started, level 3"), std::string::npos);

    // The four-digit numbers give the lines equal length and let the test find where one file ends
    // and the next begins.
    for (int i = 0; i < 100; ++i) logger->Submit(Level::Info, "t", "line " + std::to_string(1000 + i));
    ASSERT_TRUE(logger->Flush(20s));
    const std::string current = ReadAll(path_);
    const std::string older = ReadAll(WinLogFile::OlderCopyPath(path_));
    EXPECT_LE(current.size(), 4096u);
    EXPECT_LE(older.size(), 4096u);
    // A file is moved aside only when the next line no longer fits, so the older copy falls short
    // of the cap by less than one line, and a line here is under 60 bytes.
    EXPECT_GT(older.size(), 4096u - 60);
    EXPECT_NE(current.find("line 1099\r\n"), std::string::npos);
    // The older copy ends just where the current file begins.
    const size_t lastOlder = older.rfind("line ");
    const size_t firstCurrent = current.find("line ");
    // Without these checks npos + 5 would wrap round to 4 and the numbers would be read from the
    // wrong place.
    ASSERT_NE(lastOlder, std::string::npos);
    ASSERT_NE(firstCurrent, std::string::npos);
    // "line " is five characters long, so the number starts at + 5. If the older copy ends with
    // 1070, the current file has to begin with 1071: nothing lost or repeated at the rotation.
    EXPECT_EQ(std::stoi(older.substr(lastOlder + 5)) + 1, std::stoi(current.substr(firstCurrent + 5)));
    EXPECT_EQ(logger->counts().failed, 0u);
}

TEST_F(WinLogFileTest, AnotherLogAppendsToTheSameFile) {
    LogSettings settings{Level::Error, path_};
    auto first = MakeLogger(settings);
    // Opened while the first logger still exists, so neither may lock the other out of the file.
    auto second = MakeLogger(settings);
    first->Submit(Level::Error, "one", "from the first");
    second->Submit(Level::Error, "two", "from the second");
    // There is no Flush here: destroying a logger has to write out what is still pending. The
    // order of the two lines in the file is left open.
    first.reset();
    second.reset();
    const std::string text = ReadAll(path_);
    EXPECT_NE(text.find("ERROR one: from the first\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR two: from the second\r\n"), std::string::npos) << text;
}

struct OlderCase {
    const wchar_t* path;
    const wchar_t* older;
};

class OlderCopyPathTest : public ::testing::TestWithParam<OlderCase> {};

TEST_P(OlderCopyPathTest, OldGoesBeforeTheExtension) {
    EXPECT_EQ(WinLogFile::OlderCopyPath(GetParam().path), GetParam().older);
}

// The cases cover a plain extension, a dot in a folder name that must not be taken for one, a name
// that starts with its only dot and so gets .old at the end, and a bare name without a folder.
INSTANTIATE_TEST_SUITE_P(Paths, OlderCopyPathTest,
                         ::testing::Values(OlderCase{L"C:\\x\\Scanner.log", L"C:\\x\\Scanner.old.log"},
                                           OlderCase{L"C:\\x.d\\Scanner", L"C:\\x.d\\Scanner.old"},
                                           OlderCase{L"C:\\x\\.log", L"C:\\x\\.log.old"},
                                           OlderCase{L"log.txt", L"log.old.txt"}));

TEST_F(WinLogFileTest, AnOlderCopyHeldOpenDoesNotLetTheFileGrowPastTwiceTheCap) {
    constexpr uint64_t kCap = 4096;
    const std::wstring older = WinLogFile::OlderCopyPath(path_);
    LogSettings settings{Level::Trace, path_};
    auto logger = MakeLogger(settings, LoggerLimits{kCap, 1 << 20});
    ASSERT_NE(logger, nullptr);
    // This also makes sure that the log has created its folders before the older copy is made in
    // them by hand.
    ASSERT_TRUE(logger->Flush(20s));
    {
        // Another program reads the older copy without letting it be replaced.
        platform::win::UniqueFileHandle held(::CreateFileW(older.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        // The handle does not share delete access, so the system refuses to replace the file while
        // it is open. No rotation has happened yet, hence CREATE_ALWAYS.
        ASSERT_TRUE(held.valid()) << ::GetLastError();
        // Enough to overrun twice the cap: at 28 bytes a line, 300 lines already come to 8400
        // bytes against 8192.
        for (int i = 0; i < 300; ++i) logger->Submit(Level::Info, "t", "line " + std::to_string(1000 + i));
        ASSERT_TRUE(logger->Flush(20s));
        EXPECT_LE(ReadAll(path_).size(), 2 * kCap);
        // The file has to fill up to within one line of the limit, above 8132 bytes, and not stop
        // at the single cap; the lines after that are counted as failed.
        EXPECT_GT(ReadAll(path_).size(), 2 * kCap - 60);
        EXPECT_GT(logger->counts().failed, 0u);
    }
    // Let go: the next line rotates, and the refused lines are told in the new file.
    logger->Submit(Level::Info, "t", "after");
    ASSERT_TRUE(logger->Flush(20s));
    const std::string current = ReadAll(path_);
    EXPECT_NE(current.find("lines could not be written to this file"), std::string::npos) << current;
    EXPECT_NE(current.find("t: after\r\n"), std::string::npos);
    // The older copy is now the overfull file, no longer the empty one created above.
    EXPECT_GT(ReadAll(older).size(), 2 * kCap - 60);
}

TEST(WinLogFileOpenTest, AFileThatCannotBeMadeIsReportedWithItsError) {
    // Angle brackets are not allowed in Windows file names, so the open fails whether or not there
    // is a Q: drive.
    WinLogFile file(L"Q:\\\\<no>\\x.log");
    EXPECT_FALSE(file.Open());
    EXPECT_NE(file.LastError(), 0u);
}

// Links the host file system makes, which Wine follows without showing them as reparse points:
// tests/win/with-host-links makes them in the prefix and names their folder here.
class HostLinkTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        wchar_t folder[MAX_PATH] = L"";
        const DWORD length = ::GetEnvironmentVariableW(L"MORVANTIX_TEST_HOST_LINKS", folder, MAX_PATH);
        // Zero means unset or empty. A length of MAX_PATH or more is the size that would have been
        // needed, and the buffer then holds no usable path. Skipping in SetUp keeps the test body
        // from running.
        if (length == 0 || length >= MAX_PATH) GTEST_SKIP() << "run through tests/win/with-host-links";
        folder_ = folder;
    }
    std::wstring folder_;
};

// file.log is a link to target.txt beside it; linked is a link to the folder real.
TEST_P(HostLinkTest, ALogPathThroughALinkIsRefusedAndSaidSo) {
    // The parameter begins with its own backslash.
    const std::wstring path = folder_ + GetParam();
    WinLogFile file(path);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(file.Open());
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(told.find("diagnostics log: not writing"), std::string::npos) << told;
    EXPECT_NE(told.find("running without a log"), std::string::npos) << told;
    // Had the log followed the link, its lines would have ended up in this file.
    EXPECT_EQ(ReadAll(folder_ + L"\\target.txt"), "target\n");

    // The log around it runs on without the file and says nothing more about it.
    ::testing::internal::CaptureStderr();
    {
        auto logger = MakeLogger(LogSettings{Level::Trace, path});
        // A refused file does not make MakeLogger return null; the logger exists and counts its
        // lines as failed.
        ASSERT_NE(logger, nullptr);
        logger->Submit(Level::Error, "t", "nowhere");
        ASSERT_TRUE(logger->Flush(20s));
        EXPECT_GT(logger->counts().failed, 0u);
    }
    const std::string toldOnce = ::testing::internal::GetCapturedStderr();
    // Equal first and last positions mean that the message occurs at most once. The logger is
    // already destroyed here, so anything it says while closing is included.
    EXPECT_EQ(toldOnce.find("not writing"), toldOnce.rfind("not writing")) << toldOnce;
    EXPECT_EQ(ReadAll(folder_ + L"\\target.txt"), "target\n");
    // Nothing may have been created behind the folder link either.
    EXPECT_EQ(::GetFileAttributesW((folder_ + L"\\real\\Scanner.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// One link is the log file itself, the other a folder on the way to it.
INSTANTIATE_TEST_SUITE_P(Links, HostLinkTest,
                         ::testing::Values(L"\\file.log", L"\\linked\\Scanner.log"));

}  // namespace
}  // namespace platform::diag
