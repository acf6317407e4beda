// Letting the scanner go while events flow: a release during a burst of labels, a release or a
// close from inside the application's own event handler (while the service object's event
// thread waits in that very call), and a close of an enabled device. Each returns at once,
// nothing is delivered afterwards, the labels that came are whole and in order, and the
// scanner is free to be claimed again.
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;
using namespace std::chrono_literals;

std::string Label(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "L%04d", index);
    return text;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class ReleaseTest : public EndToEndTest {
protected:
    // Claims again, enables and receives one more label: the scanner was let go properly.
    void ExpectTheScannerCanBeUsedAgain() {
        app.OnEvent(nullptr);
        app.ClearEvents();
        ASSERT_EQ(app.Claim(), OPOS_SUCCESS);
        ASSERT_EQ(app.SetDeviceEnabled(true), OPOS_SUCCESS);
        ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
        ASSERT_EQ(Scanner("scan 110AGAIN"), "ok");
        ASSERT_TRUE(app.WaitForEvents(1));
        EXPECT_EQ(app.Events()[0].scanData, L"AGAIN");
    }
};

TEST_F(ReleaseTest, ReleaseDuringABurstStopsDeliveryAndKeepsWhatCameInOrder) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind == Kind::Data) app.SetDataEventEnabled(true);
    });
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread burst([&] {
        for (int i = 0; i < 400 && !stop; ++i)
            if (scanner->Command("scan 110" + Label(i)) != "ok") break;  // the release ends it
    });
    const bool started = app.WaitForEvents(30, 15000);
    const auto start = std::chrono::steady_clock::now();
    const LONG released = app.Release();
    const auto took = std::chrono::steady_clock::now() - start;
    const size_t delivered = app.Events().size();
    app.Pump(300);
    stop = true;
    burst.join();

    ASSERT_TRUE(started);
    EXPECT_EQ(released, OPOS_SUCCESS);
    EXPECT_LT(took, 15s);  // only catches a hang: flat out, the release waits for the backlog
    EXPECT_EQ(app.Events().size(), delivered) << "nothing is delivered after the release";
    for (size_t i = 0; i < delivered; ++i) EXPECT_EQ(app.Events()[i].scanData, Wide(Label(static_cast<int>(i))));
    EXPECT_FALSE(app.Flag(&IOPOSScanner::get_Claimed));
    EXPECT_EQ(app.DataCount(), 0);
    ExpectTheScannerCanBeUsedAgain();
}

struct InHandlerCase {
    const char* name;
    bool close;  // Close instead of ReleaseDevice
};

class LetGoInHandlerTest : public ReleaseTest, public testing::WithParamInterface<InHandlerCase> {};

TEST_P(LetGoInHandlerTest, ReturnsAtOnceAndNothingMoreIsDelivered) {
    const bool close = GetParam().close;
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    LONG result = -1;
    DWORD tookMs = 0;
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind != Kind::Data || result != -1) return;
        app.SetDataEventEnabled(true);  // would deliver the next label in the same pass
        const DWORD start = ::GetTickCount();
        result = close ? app.Close() : app.Release();
        tookMs = ::GetTickCount() - start;
    });
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110ONE", "110TWO"}));
    ASSERT_TRUE(app.WaitForEvents(1));
    app.Pump(400);

    EXPECT_EQ(result, OPOS_SUCCESS);
    EXPECT_LT(tookMs, 15000u);  // only catches a release that waits for its own event thread
    EXPECT_EQ(app.Events().size(), 1u);
    if (close) {
        // The service object went inside the handler; its event thread ended afterwards, and only
        // then let go of the module.
        EXPECT_TRUE(app.WaitUntil([] { return ServiceObjectCanUnloadNow() == S_OK; }, 20000));
        ASSERT_EQ(app.Open(), OPOS_SUCCESS);
    } else {
        EXPECT_FALSE(app.Flag(&IOPOSScanner::get_Claimed));
    }
    ExpectTheScannerCanBeUsedAgain();
}

INSTANTIATE_TEST_SUITE_P(Cases, LetGoInHandlerTest,
                         testing::Values(InHandlerCase{"ReleaseDevice", false}, InHandlerCase{"Close", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReleaseTest, CloseOfAnEnabledDeviceReleasesItFirst) {
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    const std::string before = Scanner("count 6");
    EXPECT_EQ(app.Close(), OPOS_SUCCESS);
    EXPECT_NE(Scanner("count 6"), before) << "scanning was switched off";
    EXPECT_EQ(Scanner("scan 110LATE"), "error: scanning is off");
    EXPECT_EQ(Scanner("raw 00"), "error: no host has the device open") << "the device was closed";

    PosApplication other;
    ASSERT_EQ(other.Open(), OPOS_SUCCESS);
    EXPECT_EQ(other.Claim(), OPOS_SUCCESS);
}

}  // namespace
}  // namespace end_to_end
