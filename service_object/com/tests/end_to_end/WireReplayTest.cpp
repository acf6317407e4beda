// Record on the lane, replay in the lab: a session of the whole stack against the scanner
// program is recorded in the diagnostics log's wire lines, then MorvantixVirtualScanner.exe
// --replay plays the scanner's side of that log to a fresh application, which must receive the
// same events: the same labels unmasked (LogWire 2), masked labels of the same lengths and types
// by default (LogWire 1). LogWire 0 writes no wire lines. The log settings come from the
// environment, read when a service object is made while no log runs.
#include "device/wire/LabelMasker.h"
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"
#include "service_object/com/tests/end_to_end/LogText.h"

#include "platform/text/TextConversion.h"

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
constexpr DWORD kHang = 30000;  // only catches a hang

std::wstring TempPath(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"morvantix-wire-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
}


void SetLog(const wchar_t* level, const wchar_t* wire, const std::wstring& file) {
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", level);
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", wire);
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", file.c_str());
}

// What the application saw: its events and the outcomes of its CheckHealth calls.
struct Session {
    std::vector<AppEvent> events;
    std::vector<std::pair<LONG, std::wstring>> checkHealth;
};

// The application's side, the same whether a live scanner or a replay is at the other end;
// scanner() drives the live one (a replay needs nothing: it plays what it recorded). Every step
// waits for the events it brings. Where what the scanner does next depends on how far the
// application has got (an input error is raised differently while labels wait), a CheckHealth
// in between puts a request on the wire, which the replay's next step follows.
Session RunSession(const std::function<void(const std::string&)>& scanner) {
    Session session;
    PosApplication app;
    EXPECT_TRUE(app.Created());
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind != Kind::Status) app.SetDataEventEnabled(true);
    });
    EXPECT_EQ(app.OpenClaimEnable(OPOS_PN_ENABLED), OPOS_SUCCESS);
    EXPECT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    auto expect = [&](size_t count, const char* what) {
        EXPECT_TRUE(app.WaitForEvents(count, kHang)) << what << ": " << app.Events().size() << " events";
    };
    auto checkHealth = [&] {
        const LONG result = app.CheckHealth(OPOS_CH_INTERNAL);
        session.checkHealth.emplace_back(result, app.Text(&IOPOSScanner::get_CheckHealthText));
    };
    scanner("scan 1044006381146221");  // EAN-13
    expect(1, "EAN-13");
    scanner("scan 110Morvantix-128 a");  // Code 128: letters, digits, a blank
    expect(2, "Code 128");
    scanner("scan 204https://example.com/qr?x=1");  // QR code
    expect(3, "QR code");
    checkHealth();
    // A stray '<' right in front of a label: an input error while the label waits, the label,
    // and the input error behind it.
    scanner("raw 3C");
    scanner("scan 1010123456789012");
    expect(6, "stray byte");
    checkHealth();
    scanner("partial 108TRUNCATED");  // a message broken off: an input error once the scanner is quiet
    expect(7, "truncated message");
    EXPECT_EQ(app.Events().back().kind, Kind::Error);
    checkHealth();
    scanner("split 4 30");  // a message cut over several reads
    scanner("scan 108CUT OVER READS");
    scanner("split 1 0");
    expect(8, "cut message");
    scanner("unplug");
    expect(9, "unplug");
    scanner("plug");
    expect(10, "plug");
    scanner("scan 1010123456789012");
    expect(11, "after the plug");
    app.Pump(300);  // nothing more comes
    EXPECT_EQ(app.Release(), OPOS_SUCCESS);
    EXPECT_EQ(app.Close(), OPOS_SUCCESS);
    session.events = app.Events();
    return session;
}

std::string Describe(const std::vector<AppEvent>& events) {
    std::string text;
    for (const AppEvent& event : events) {
        text += std::to_string(static_cast<int>(event.kind));
        for (LONG number : event.numbers) text += " " + std::to_string(number);
        text += " [" + platform::text::Utf8(event.scanData) + "] [" + platform::text::Utf8(event.scanDataLabel) +
                "] " + std::to_string(event.scanDataType) + "\n";
    }
    return text;
}

class WireReplayTest : public testing::TestWithParam<int> {
protected:
    void TearDown() override {
        SetLog(nullptr, nullptr, L"");
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", nullptr);
        // A failure leaves the recording for whoever looks into it.
        if (HasFailure()) {
            std::cout << "the recording is kept: " << platform::text::Utf8(recording_) << "\n";
        } else {
            ::DeleteFileW(recording_.c_str());
        }
        ::DeleteFileW(replayLog_.c_str());
    }

    const std::wstring recording_ = TempPath(L"recorded.log");
    const std::wstring replayLog_ = TempPath(L"replayed.log");
};

TEST_P(WireReplayTest, AReplayedSessionGivesAFreshApplicationTheSameEvents) {
    const int wire = GetParam();
    ::DeleteFileW(recording_.c_str());
    SetLog(L"2", wire == 2 ? L"2" : L"1", recording_);
    Session original;
    {
        std::string why;
        auto live = virtual_scanner::VirtualScannerProcess::Start(
            {L"--vid", VendorId(), L"--pid", ProductId(), L"--model", L"MX-WIRE", L"--serial", L"WIRE-0001"}, &why);
        ASSERT_TRUE(live) << why;
        original = RunSession([&](const std::string& command) { EXPECT_EQ(live->Command(command), "ok") << command; });
    }
    ASSERT_EQ(original.events.size(), 11u) << Describe(original.events);
    const std::string recorded = ReadLogFile(recording_);
    EXPECT_NE(recorded.find(" INFO  wire: p"), std::string::npos) << recorded;
    if (wire == 1) {
        EXPECT_EQ(recorded.find("Morvantix-128"), std::string::npos) << "a label in the clear";
    }

    // The replay's run logs at level 2 without the wire: no wire lines.
    ::DeleteFileW(replayLog_.c_str());
    SetLog(L"2", L"0", replayLog_);
    std::string why;
    auto replay = virtual_scanner::VirtualScannerProcess::Start({L"--replay", recording_}, &why);
    ASSERT_TRUE(replay) << why;
    const Session replayed = RunSession([](const std::string&) {});
    std::string summary;
    std::string told;  // what the replay said, for a failure
    for (auto line = replay->NextLine(kHang); line; line = replay->NextLine(kHang)) {
        told += *line + "\n";
        if (line->rfind("summary: ", 0) == 0) {
            summary = *line;
            break;
        }
    }
    EXPECT_NE(summary.find(" 0 mismatches, 0 recorded requests did not come"), std::string::npos)
        << told << "\nrecorded:\n" << recorded;
    EXPECT_EQ(replay->WaitForExit(kHang), std::optional<DWORD>(0));

    std::vector<AppEvent> expected = original.events;
    if (wire == 1) {
        for (AppEvent& event : expected) {
            event.scanData = platform::text::WideFromUtf8(device::wire::MaskedLabel(platform::text::Utf8(event.scanData)));
            event.scanDataLabel =
                platform::text::WideFromUtf8(device::wire::MaskedLabel(platform::text::Utf8(event.scanDataLabel)));
        }
    }
    EXPECT_EQ(Describe(replayed.events), Describe(expected)) << told;
    EXPECT_EQ(replayed.checkHealth, original.checkHealth);
    ASSERT_EQ(original.checkHealth.size(), 3u);
    EXPECT_EQ(original.checkHealth[2], std::make_pair(LONG{OPOS_SUCCESS}, std::wstring(L"Internal HCheck: Successful")));

    const std::string replayLogText = ReadLogFile(replayLog_);
    EXPECT_NE(replayLogText.find("claim: claimed"), std::string::npos) << replayLogText;
    EXPECT_EQ(replayLogText.find("wire:"), std::string::npos) << replayLogText;
}

INSTANTIATE_TEST_SUITE_P(LogWire, WireReplayTest, testing::Values(2, 1),
                         [](const auto& info) { return info.param == 2 ? "Unmasked" : "Masked"; });

}  // namespace
}  // namespace end_to_end
