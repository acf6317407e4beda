// Broken scanner messages end to end: a message whose length field does not match its data, and
// a partial message whose rest never comes, each raise the input error: State goes to
// OPOS_S_ERROR, and the error events reach the application, which answers with clear or with
// continue; the State goes back to OPOS_S_IDLE, and scanning goes on.
#include "opos/OposConstants.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

namespace end_to_end {
namespace {

using Kind = AppEvent::Kind;

struct ErrorCase {
    const char* name;
    const char* misbehaviour;  // the scanner program's command
    bool labelWaits;           // a good label waits in the input queue when the error comes
    LONG response;             // the application's answer to the first error event (0: left as it came)
};

class ErrorEventTest : public EndToEndTest, public testing::WithParamInterface<ErrorCase> {};

// With a label waiting: ErrorEvent(106, 0, OPOS_EL_INPUT_DATA) in front of its data event and
// ErrorEvent(106, 0, OPOS_EL_INPUT) behind it. Clear drops the label and both remaining events;
// continue delivers the label and then the second error. Alone: one ErrorEvent with OPOS_EL_INPUT.
TEST_P(ErrorEventTest, IsReportedAnsweredAndLeavesScanningWorking) {
    const ErrorCase& error = GetParam();
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    LONG stateInDataHandler = -1;
    app.OnEvent([&](const AppEvent& event, LONG* response) {
        if (event.kind == Kind::Error && response && error.response != 0 && event.numbers[2] == OPOS_EL_INPUT_DATA)
            *response = error.response;
        if (event.kind == Kind::Data) {
            stateInDataHandler = app.State();
            app.SetDataEventEnabled(true);
        }
    });
    if (error.labelWaits) {
        ASSERT_TRUE(Scan({"110GOOD"}));
        ASSERT_TRUE(app.WaitUntil([&] { return app.DataCount() == 1; }));
    }
    ASSERT_EQ(Scanner(std::string(error.misbehaviour) + " 110BROKEN"), "ok");
    ASSERT_TRUE(app.WaitUntil([&] { return app.State() == OPOS_S_ERROR; }, 20000));
    EXPECT_EQ(app.DataCount(), error.labelWaits ? 1 : 0) << "a broken message adds no label";
    app.Pump(200);
    EXPECT_TRUE(app.Events().empty()) << "input events wait for DataEventEnabled";

    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    const bool continued = error.labelWaits && error.response == OPOS_ER_CONTINUEINPUT;
    const size_t expected = continued ? 3 : 1;
    ASSERT_TRUE(app.WaitForEvents(expected));
    app.Pump(300);
    const std::vector<AppEvent>& events = app.Events();
    ASSERT_EQ(events.size(), expected);
    EXPECT_EQ(events[0].kind, Kind::Error);
    if (error.labelWaits) {
        EXPECT_EQ(events[0].numbers, (std::vector<LONG>{OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT_DATA, OPOS_ER_CONTINUEINPUT}));
    } else {
        EXPECT_EQ(events[0].numbers, (std::vector<LONG>{OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT, OPOS_ER_CLEAR}));
    }
    if (continued) {
        EXPECT_EQ(events[1].kind, Kind::Data);
        EXPECT_EQ(events[1].scanData, L"GOOD");
        EXPECT_EQ(stateInDataHandler, OPOS_S_ERROR) << "continue leaves the error state to the last error";
        EXPECT_EQ(events[2].kind, Kind::Error);
        EXPECT_EQ(events[2].numbers, (std::vector<LONG>{OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT, OPOS_ER_CLEAR}));
    }
    EXPECT_EQ(app.State(), OPOS_S_IDLE);
    EXPECT_EQ(app.DataCount(), 0);

    app.ClearEvents();
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110AFTER"}));
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"AFTER");
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorEventTest,
                         testing::Values(ErrorCase{"BadLengthCleared", "badlen", true, OPOS_ER_CLEAR},
                                         ErrorCase{"BadLengthContinued", "badlen", true, OPOS_ER_CONTINUEINPUT},
                                         ErrorCase{"PartialCleared", "partial", true, OPOS_ER_CLEAR},
                                         ErrorCase{"PartialContinued", "partial", true, OPOS_ER_CONTINUEINPUT},
                                         ErrorCase{"BadLengthAlone", "badlen", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// More labels than the service object keeps while events are frozen: after the thaw the
// application receives the first 1000, in order, then one ErrorEvent(106, 0, OPOS_EL_INPUT)
// that says the rest was lost; scanning goes on.
TEST_F(EndToEndTest, AFloodWhileFrozenIsCutAtTheLimitAndReportedOnce) {
    constexpr int kKept = 1000;  // the service object's documented limit
    ASSERT_EQ(app.OpenClaimEnable(), OPOS_SUCCESS);
    ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_FreezeEvents, true), OPOS_SUCCESS);
    ASSERT_EQ(app.SetDataEventEnabled(true), OPOS_SUCCESS);
    app.OnEvent([&](const AppEvent& event, LONG*) {
        if (event.kind == Kind::Data) app.SetDataEventEnabled(true);
    });
    std::vector<std::string> labels;
    for (int n = 0; n <= kKept; ++n) labels.push_back("110F" + std::to_string(n));
    ASSERT_TRUE(Scan(labels));
    // The last label is the first past the limit: once it is dropped, all have been handed in.
    ASSERT_TRUE(app.WaitUntil([&] { return app.State() == OPOS_S_ERROR; }, 20000));
    EXPECT_EQ(app.DataCount(), kKept);

    ASSERT_EQ(app.SetFlag(&IOPOSScanner::put_FreezeEvents, false), OPOS_SUCCESS);
    ASSERT_TRUE(app.WaitForEvents(kKept + 1, 60000));
    const std::vector<AppEvent> events = app.Events();
    ASSERT_EQ(events.size(), static_cast<size_t>(kKept + 1));
    for (int n = 0; n < kKept; ++n) {
        ASSERT_EQ(events[n].kind, Kind::Data) << n;
        ASSERT_EQ(events[n].scanData, L"F" + std::to_wstring(n));
    }
    EXPECT_EQ(events.back().kind, Kind::Error);
    EXPECT_EQ(events.back().numbers, (std::vector<LONG>{OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT, OPOS_ER_CLEAR}));
    // The state leaves ERROR once the handler's answer is back on the event thread, which may be
    // a moment after the handler has recorded the event here.
    EXPECT_TRUE(app.WaitUntil([&] { return app.State() == OPOS_S_IDLE; }, 20000)) << app.State();

    app.ClearEvents();
    ASSERT_TRUE(Scan({"110AFTER"}));
    ASSERT_TRUE(app.WaitForEvents(1));
    EXPECT_EQ(app.Events()[0].scanData, L"AFTER");
}

}  // namespace
}  // namespace end_to_end
