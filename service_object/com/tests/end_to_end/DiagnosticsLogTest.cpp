// The diagnostics log of a whole claim, as support reads it: at level 3 the file tells the
// claim, the scanner found and opened, a scan, an unplug and a plug, in that order; at level 0
// there is no file at all. The settings come from the environment (the service object lives in
// this process and reads them when it is made).
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"
#include "service_object/com/tests/end_to_end/LogText.h"


#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
constexpr DWORD kHang = 20000;  // only catches a hang

std::wstring TempLogPath(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"morvantix-e2e-" + std::to_wstring(::GetCurrentProcessId()) + L"\\" + name;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }


std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class DiagnosticsLogTest : public EndToEndTest {
protected:
    void SetUp() override {
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", file_.c_str());
        EndToEndTest::SetUp();
    }
    void TearDown() override {
        EndToEndTest::TearDown();
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", nullptr);
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", nullptr);
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", nullptr);
        ::DeleteFileW(file_.c_str());
        ::RemoveDirectoryW(file_.substr(0, file_.rfind(L'\\')).c_str());
    }
    static void SetLevel(const wchar_t* level) { ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", level); }

    // The position of each wanted text in the log, searched from where the one before it was found;
    // npos from the first one missing.
    std::vector<size_t> FindInOrder(const std::string& text, const std::vector<std::string>& wanted) {
        std::vector<size_t> at;
        size_t from = 0;
        for (const std::string& line : wanted) {
            from = from == std::string::npos ? from : text.find(line, from);
            at.push_back(from);
        }
        return at;
    }

    const std::wstring file_ = TempLogPath(L"Scanner.log");
};

TEST_F(DiagnosticsLogTest, AtLevelThreeTheFileTellsClaimOpenScanUnplugAndPlugInOrder) {
    SetLevel(L"3");
    ASSERT_EQ(app.OpenClaimEnable(OPOS_PN_ENABLED), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110LOGGED"}));
    ASSERT_TRUE(app.WaitUntil([&] { return !app.EventsOf(Kind::Data).empty(); }, kHang));
    ASSERT_EQ(Scanner("unplug"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.EventsOf(Kind::Status).size() == 1; }, kHang));
    ASSERT_EQ(Scanner("plug"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.EventsOf(Kind::Status).size() == 2; }, kHang));
    ASSERT_EQ(app.Release(), OPOS_SUCCESS);  // a release writes out what the log holds

    const std::wstring vendor = VendorId();
    const std::vector<std::string> wanted = {
        "INFO  log: log started, level 3: ",
        "INFO  so: OpenService Scanner MorvantixScanner",
        "INFO  device: found \\\\?\\hid#vid_" + Lowered(std::string(vendor.begin(), vendor.end())),
        "input report 65 bytes, output report 65 bytes",
        "INFO  device: opened: model \"MX-E2E\"",
        "INFO  claim: claimed",
        "INFO  so: ClaimDevice: 0",
        "INFO  claim: DeviceEnabled 1: 0",
        "TRACE claim: label queued: 110XXXXXX",  // masked: LogWire is not 2
        "TRACE events: data event",
        "INFO  monitor: removal of \\\\?\\hid#vid_",
        "INFO  hotplug: scanner removed",
        "INFO  events: status update 2004",
        "INFO  monitor: arrival of \\\\?\\hid#vid_",
        "INFO  hotplug: scanner arrived",
        "INFO  device: opened: model \"MX-E2E\"",
        "INFO  hotplug: the scanner is back, scanning on",
        "INFO  claim: released",
        "INFO  so: ReleaseDevice: 0",
    };
    std::string text;
    const bool all = app.WaitUntil(
        [&] {
            text = ReadLogFile(file_);
            return FindInOrder(text, wanted).back() != std::string::npos;
        },
        kHang);
    if (!all) {
        const std::vector<size_t> at = FindInOrder(text, wanted);
        const size_t missing = static_cast<size_t>(std::find(at.begin(), at.end(), std::string::npos) - at.begin());
        FAIL() << "not found in order: \"" << wanted[missing] << "\"\n" << text;
    }
    // Every line carries a time with milliseconds, a thread ID and the subsystem.
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] INFO  claim: claimed\r\n)")))
        << text;
}

std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Labels of a shopper in every line that can carry one (the wire, "label queued", an unknown
// symbology code): with LogWire 1 no piece of them is in the file, in clear or as the wire's
// hex; with LogWire 2 each is there whole.
TEST_F(DiagnosticsLogTest, WithLogWireOneNoLabelIsInTheFileAnywhere) {
    struct Label {
        std::string scanned;              // symbology code first
        std::vector<std::string> pieces;  // what must not be found with LogWire 1
    };
    const std::vector<Label> labels = {
        {"110Quokka Parcel 90210377", {"Quokka", "Parcel", "90210377"}},
        {"104JOHN<MX>DOE 1970-01-01", {"JOHN", "DOE", "1970-01-01"}},
        {"999SECRET 48151623", {"SECRET", "48151623"}},  // no known symbology code: dropped and logged
    };
    for (const wchar_t* wire : {L"1", L"2"}) {
        SCOPED_TRACE(wire[0] == L'1' ? "LogWire 1" : "LogWire 2");
        SetLevel(L"3");
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", wire);
        ::DeleteFileW(file_.c_str());
        PosApplication session;
        session.OnEvent([&](const AppEvent&, LONG*) { session.SetDataEventEnabled(true); });
        ASSERT_EQ(session.OpenClaimEnable(), OPOS_SUCCESS);
        ASSERT_EQ(session.SetDataEventEnabled(true), OPOS_SUCCESS);
        for (const Label& label : labels) ASSERT_TRUE(Scan({label.scanned}));
        ASSERT_TRUE(session.WaitUntil([&] { return session.EventsOf(Kind::Data).size() == 2; }, kHang));
        std::string text;
        ASSERT_TRUE(session.WaitUntil(
            [&] {
                text = ReadLogFile(file_);
                return text.find("label dropped, no known symbology code") != std::string::npos;
            },
            kHang))
            << text;
        ASSERT_EQ(session.Release(), OPOS_SUCCESS);
        ASSERT_EQ(session.Close(), OPOS_SUCCESS);
        text = ReadLogFile(file_);
        ASSERT_NE(text.find(wire[0] == L'1' ? "wire (labels masked)" : "wire (labels unmasked)"), std::string::npos)
            << text;
        for (const Label& label : labels) {
            if (wire[0] == L'2') {
                EXPECT_NE(text.find(label.scanned), std::string::npos) << label.scanned << "\n" << text;
                continue;
            }
            for (const std::string& piece : label.pieces) {
                EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
                EXPECT_EQ(text.find(Hex(piece)), std::string::npos) << piece << " as hex\n" << text;
            }
        }
    }
}

TEST_F(DiagnosticsLogTest, AtLevelZeroNoFileIsMade) {
    SetLevel(L"0");
    ASSERT_EQ(app.OpenClaimEnable(OPOS_PN_ENABLED), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110UNLOGGED"}));
    ASSERT_TRUE(app.WaitForEvents(1, kHang));
    ASSERT_EQ(app.Release(), OPOS_SUCCESS);
    ASSERT_EQ(app.Close(), OPOS_SUCCESS);
    EXPECT_FALSE(Exists(file_));
    EXPECT_FALSE(Exists(file_.substr(0, file_.rfind(L'\\'))));
}

}  // namespace
}  // namespace end_to_end
