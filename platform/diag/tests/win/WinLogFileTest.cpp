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

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"morvantix-diag-" + std::to_wstring(::GetCurrentProcessId());
}

// Read as support would, while the log still has the file open.
std::string ReadAll(const std::wstring& path) {
    platform::win::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return "<cannot open: " + std::to_string(::GetLastError()) + ">";
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    text.resize(read);
    return text;
}

class WinLogFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const wchar_t* name : {L"\\a\\b\\Scanner.log", L"\\a\\b\\Scanner.old.log"})
            ::DeleteFileW((folder_ + name).c_str());
        ::RemoveDirectoryW((folder_ + L"\\a\\b").c_str());
        ::RemoveDirectoryW((folder_ + L"\\a").c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }
    const std::wstring folder_ = TempFolder();
    const std::wstring path_ = folder_ + L"\\a\\b\\Scanner.log";
};

TEST_F(WinLogFileTest, WritesIntoNewFoldersAndRotatesToOneOlderCopy) {
    LogSettings settings{Level::Trace, path_};
    auto logger = MakeLogger(settings, LoggerLimits{4096, 1 << 20});
    ASSERT_NE(logger, nullptr);
    ASSERT_TRUE(logger->Flush(20s));
    EXPECT_NE(ReadAll(path_).find("log started, level 3"), std::string::npos);

    for (int i = 0; i < 100; ++i) logger->Submit(Level::Info, "t", "line " + std::to_string(1000 + i));
    ASSERT_TRUE(logger->Flush(20s));
    const std::string current = ReadAll(path_);
    const std::string older = ReadAll(WinLogFile::OlderCopyPath(path_));
    EXPECT_LE(current.size(), 4096u);
    EXPECT_LE(older.size(), 4096u);
    EXPECT_GT(older.size(), 4096u - 60);
    EXPECT_NE(current.find("line 1099\r\n"), std::string::npos);
    // The older copy ends just where the current file begins.
    const size_t lastOlder = older.rfind("line ");
    const size_t firstCurrent = current.find("line ");
    ASSERT_NE(lastOlder, std::string::npos);
    ASSERT_NE(firstCurrent, std::string::npos);
    EXPECT_EQ(std::stoi(older.substr(lastOlder + 5)) + 1, std::stoi(current.substr(firstCurrent + 5)));
    EXPECT_EQ(logger->counts().failed, 0u);
}

TEST_F(WinLogFileTest, AnotherLogAppendsToTheSameFile) {
    LogSettings settings{Level::Error, path_};
    auto first = MakeLogger(settings);
    auto second = MakeLogger(settings);
    first->Submit(Level::Error, "one", "from the first");
    second->Submit(Level::Error, "two", "from the second");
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

INSTANTIATE_TEST_SUITE_P(Paths, OlderCopyPathTest,
                         ::testing::Values(OlderCase{L"C:\\x\\Scanner.log", L"C:\\x\\Scanner.old.log"},
                                           OlderCase{L"C:\\x.d\\Scanner", L"C:\\x.d\\Scanner.old"},
                                           OlderCase{L"C:\\x\\.log", L"C:\\x\\.log.old"},
                                           OlderCase{L"log.txt", L"log.old.txt"}));

TEST(WinLogFileOpenTest, AFileThatCannotBeMadeIsReportedWithItsError) {
    WinLogFile file(L"Q:\\\\<no>\\x.log");
    EXPECT_FALSE(file.Open());
    EXPECT_NE(file.LastError(), 0u);
}

}  // namespace
}  // namespace platform::diag
