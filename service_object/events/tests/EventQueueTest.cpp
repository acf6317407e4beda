/*
 * Runs the event queue through whole delivery passes and compares the calls that reach the fake
 * owner with an expected log. Tests queue input and status updates, write the gate fields with
 * Set, then call Pass; the input count, queue size and State are checked beside the log. Log
 * entries taken once do not come back, so each check covers only what happened since the one
 * before.
 */
#include "service_object/events/OPOSEventManager.h"

#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/OPOSDataEvent.h"
#include "service_object/events/OPOSErrorEvent.h"
#include "service_object/events/OPOSStatusUpdateEvent.h"
#include "service_object/events/tests/QueueFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Field = QueueFixture::Field;

class EventQueueTest : public QueueFixture, public testing::Test {
protected:
    // The "101" in front does not reach the application: Scan("0001") sends "1010001" and the log
    // shows "data 0001".
    void Scan(const std::string& label) { Batch({"101" + label}); }
    // An empty message counts as broken. With a label waiting it gives an error of locus 3 ahead
    // of the label and one of locus 2 behind it; with none waiting, only locus 2 is delivered.
    void BrokenMessage() { Batch({""}); }
    void StatusUpdate(int32_t status) {
        // ASSERT_TRUE returns from this helper only: a refused push fails the test, but the
        // calling test body runs on.
        ASSERT_TRUE(manager.PushBack(std::make_unique<OPOSStatusUpdateEvent>(status), false));
    }
    void AnswerErrors(int32_t response) {
        // Overwrites the offered answer for each error event. The response is captured by value
        // because the lambda outlives this call.
        owner.answerError = [response](int32_t, int32_t& r) { r = response; };
    }
};

TEST_F(EventQueueTest, OneLabelPerDataEventEnabled) {
    Scan("0001");
    Scan("0002");
    Scan("0003");
    Pass();
    EXPECT_THAT(owner.TakeLog(), IsEmpty());
    EXPECT_EQ(input.Count(), 3u);

    Set(&SharedMembers::DataEventEnabled, 1);
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001"));
    // Delivering a label uses up the setting, so the second label stops the same pass and two of
    // the three stay in the input queue.
    EXPECT_EQ(Get(&SharedMembers::DataEventEnabled), 0);
    EXPECT_EQ(input.Count(), 2u);

    Set(&SharedMembers::DataEventEnabled, 1);
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0002"));
}

TEST_F(EventQueueTest, ReenablingInsideTheHandlerDeliversTheNextLabelInTheSamePass) {
    // Works only because DataEventEnabled is cleared before the handler is called; cleared
    // afterwards, it would wipe out this 1 and the pass would end after the first label.
    owner.onData = [this] { Set(&SharedMembers::DataEventEnabled, 1); };
    Set(&SharedMembers::DataEventEnabled, 1);
    Scan("0001");
    Scan("0002");
    Scan("0003");
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001", "data 0002", "data 0003"));
    EXPECT_EQ(input.Count(), 0u);
}

TEST_F(EventQueueTest, ScanPropertiesFollowDecodeDataAtDelivery) {
    Set(&SharedMembers::DataEventEnabled, 1);
    Scan("4006381333931");
    Set(&SharedMembers::DecodeData, 1);  // after the label arrived: the value at delivery counts
    Pass();
    std::lock_guard<std::mutex> guard(owner.members.membersLock);
    EXPECT_EQ(Narrow(owner.members.ScanData), "4006381333931");
    EXPECT_EQ(Narrow(owner.members.ScanDataLabel), "4006381333931");
    EXPECT_EQ(owner.members.ScanDataType, SCAN_SDT_UPCA);
}

// Any one of these closes both gates; reopening delivers what waited, in order.
class ClosedGateTest : public EventQueueTest, public testing::WithParamInterface<std::pair<Field, int32_t>> {};

TEST_P(ClosedGateTest, HoldsEverythingUntilReopened) {
    const auto [field, closedValue] = GetParam();
    // Read before the gate is closed, so one test body serves both polarities: the freeze fields
    // reopen with 0, Claimed with its non-zero value.
    const int32_t openValue = Get(field);
    Set(&SharedMembers::DataEventEnabled, 1);
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    Set(field, closedValue);
    Scan("0001");
    StatusUpdate(OPOS_SUE_POWER_OFF_OFFLINE);
    Pass();
    // A second pass shows that a held event is not used up or reordered by being looked at.
    Pass();
    EXPECT_THAT(owner.TakeLog(), IsEmpty());
    EXPECT_EQ(manager.Size(), 2u);

    Set(field, openValue);
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001", "status 2004"));
}

INSTANTIATE_TEST_SUITE_P(Gates, ClosedGateTest,
                         testing::Values(std::make_pair(&SharedMembers::FreezeEvents, 1),
                                         std::make_pair(&SharedMembers::coFrozen, 1),
                                         std::make_pair(&SharedMembers::Claimed, 0)));

TEST_F(EventQueueTest, PassStopsAtTheFirstEventThatMayNotGo) {
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    Scan("0001");
    StatusUpdate(OPOS_SUE_POWER_OFF_OFFLINE);  // its own gate is open, but it waits its turn
    Pass();
    EXPECT_THAT(owner.TakeLog(), IsEmpty());

    Set(&SharedMembers::DataEventEnabled, 1);
    // The label sets DataEventEnabled back to 0, but a status update does not depend on that
    // field, so both go out in one pass.
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001", "status 2004"));
}

TEST_F(EventQueueTest, InputErrorAndStatusUpdateWaitBehindABlockedLabel) {
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    Scan("0001");
    {
        // membersLock is taken first and the push takes the queue lock inside it, which is the
        // required lock order.
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        manager.PushBack(std::make_unique<OPOSErrorEvent>(OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT), true);
    }
    StatusUpdate(OPOS_SUE_POWER_ONLINE);
    Pass();
    EXPECT_THAT(owner.TakeLog(), IsEmpty());

    Set(&SharedMembers::DataEventEnabled, 1);
    Pass();  // the label clears DataEventEnabled: the error waits again, the status update behind it
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001"));
    Set(&SharedMembers::DataEventEnabled, 1);
    Pass();
    // The entry gives locus, result code with extended code, and the offered answer: OPOS_EL_INPUT
    // is 2, OPOS_E_ILLEGAL is 106 and OPOS_ER_CLEAR is 12.
    EXPECT_THAT(owner.TakeLog(), ElementsAre("error 2 rc 106/0 offered 12", "status 2001"));
}

TEST_F(EventQueueTest, BrokenMessageAnsweredWithClearDiscardsTheInput) {
    Set(&SharedMembers::DataEventEnabled, 1);
    AnswerErrors(OPOS_ER_CLEAR);
    {
        // The label and its data event are added under one hold of membersLock, so no other thread
        // can see one without the other.
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        input.Add("1010001");
        manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
    }
    BrokenMessage();
    // The error state begins when the broken message arrives, before any event has been delivered.
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_ERROR);
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("error 3 rc 106/0 offered 13"));
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
    EXPECT_EQ(input.Count(), 0u);
    // The answer "clear" also removes the locus 2 error that waited behind the label; otherwise
    // one event would be left here.
    EXPECT_EQ(manager.Size(), 0u);
}

TEST_F(EventQueueTest, BrokenMessageAnsweredWithContinueDeliversTheLabelThenTheInputError) {
    Set(&SharedMembers::DataEventEnabled, 1);
    AnswerErrors(OPOS_ER_CONTINUEINPUT);
    Scan("0001");
    BrokenMessage();
    Pass();
    // The first error leaves DataEventEnabled at 1, so the label follows in the same pass. The
    // label then clears it, which holds back the closing input error and keeps State at
    // OPOS_S_ERROR.
    EXPECT_THAT(owner.TakeLog(), ElementsAre("error 3 rc 106/0 offered 13", "data 0001"));
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_ERROR);

    Set(&SharedMembers::DataEventEnabled, 1);
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("error 2 rc 106/0 offered 12"));
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
}

// A lone input error ends the error state whatever the answer; only "clear" empties the input.
class LoneInputErrorTest : public EventQueueTest, public testing::WithParamInterface<int32_t> {};

TEST_P(LoneInputErrorTest, EndsTheErrorState) {
    const int32_t answer = GetParam();
    Set(&SharedMembers::DataEventEnabled, 1);
    AnswerErrors(answer);
    BrokenMessage();
    Scan("0002");  // arrives after the error, behind it
    Pass();
    const auto log = owner.TakeLog();
    // Stops the test here on an empty log, since log[0] below would be out of range.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "error 2 rc 106/0 offered 12");
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
    if (answer == OPOS_ER_CLEAR) {
        // "Clear" discards label 0002 as well, although it arrived after the error.
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(input.Count(), 0u);
    } else {
        EXPECT_THAT(log, ElementsAre(log[0], "data 0002"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LoneInputErrorTest,
                         testing::Values(OPOS_ER_CLEAR, OPOS_ER_CONTINUEINPUT, OPOS_ER_RETRY));

TEST_F(EventQueueTest, ErrorOfAnotherLocusIsConsumedWithoutACall) {
    Set(&SharedMembers::DataEventEnabled, 1);
    {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        // If this error were held instead of consumed, it would block the label queued behind it.
        manager.PushBack(std::make_unique<OPOSErrorEvent>(OPOS_E_ILLEGAL, 0, OPOS_EL_OUTPUT), true);
    }
    Scan("0001");
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001"));
}

TEST_F(EventQueueTest, DataEventWithoutALabelIsConsumedAndLeavesDataEventEnabled) {
    Set(&SharedMembers::DataEventEnabled, 1);
    // Only the event is queued; the input queue stays empty, so there is nothing to hand over at
    // delivery.
    manager.PushBack(std::make_unique<OPOSDataEvent>(), true);
    Pass();
    EXPECT_THAT(owner.TakeLog(), IsEmpty());
    EXPECT_EQ(manager.Size(), 0u);
    // An event that delivers nothing must not use up the application's setting, or the next real
    // label would wait for another one.
    EXPECT_EQ(Get(&SharedMembers::DataEventEnabled), 1);
}

TEST_F(EventQueueTest, ClearInputKeepsStatusUpdatesAndEndsTheErrorState) {
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    Scan("0001");
    StatusUpdate(OPOS_SUE_POWER_OFF_OFFLINE);
    Scan("0002");
    BrokenMessage();
    manager.ClearInput();
    EXPECT_EQ(input.Count(), 0u);
    // The one event left is the status update, which stood between the two labels.
    EXPECT_EQ(manager.Size(), 1u);
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);

    // With the data gate open, any label or error that survived the clearing would show up in the
    // log.
    Set(&SharedMembers::DataEventEnabled, 1);
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("status 2004"));
}

TEST_F(EventQueueTest, ClearInputFromInsideTheHandler) {
    Set(&SharedMembers::DataEventEnabled, 1);
    // ClearInput takes membersLock itself, so this handler would deadlock if the pass still held
    // that lock during the call. Re-enabling afterwards makes sure that label 0002 is missing
    // because it was removed, not because the gate is closed.
    owner.onData = [this] {
        manager.ClearInput();
        Set(&SharedMembers::DataEventEnabled, 1);
    };
    Scan("0001");
    Scan("0002");
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001"));
    EXPECT_EQ(input.Count(), 0u);
    EXPECT_EQ(manager.Size(), 0u);
}

TEST_F(EventQueueTest, StatusUpdateWhosePowerNotificationWasSwitchedOffIsDropped) {
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    StatusUpdate(OPOS_SUE_POWER_OFF_OFFLINE);
    Set(&SharedMembers::PowerNotify, OPOS_PN_DISABLED);
    Scan("0001");
    Set(&SharedMembers::DataEventEnabled, 1);
    // The obsolete update at the front is dropped within the pass, so the label behind it goes out
    // without a second pass.
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001"));

    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);  // gone, not merely held back
    Pass();
    EXPECT_THAT(owner.TakeLog(), IsEmpty());
    EXPECT_EQ(manager.Size(), 0u);
}

TEST_F(EventQueueTest, NullEventIsRefused) {
    EXPECT_FALSE(manager.PushBack(nullptr, true));
    EXPECT_FALSE(manager.PushFront(nullptr, false));
    Set(&SharedMembers::DataEventEnabled, 1);
    // A null entry left at the front would hold this label back, so its delivery shows that
    // neither push queued anything.
    Scan("0001");
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data 0001"));
}

}  // namespace
