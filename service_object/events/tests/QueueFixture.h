// An event queue of an opened, claimed fake service object, for the event tests: members are
// written and read under their lock, and batches go in as the claim's batch handler hands them.
#pragma once

#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"
#include "platform/diag/ThrottledLine.h"
#include "service_object/events/InputIntake.h"
#include "service_object/events/OPOSEventManager.h"
#include "service_object/events/tests/FakeEventOwner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QueueFixture {
public:
    using Field = int32_t SharedMembers::*;

    QueueFixture() {
        Set(&SharedMembers::Claimed, 1);
        Set(&SharedMembers::State, OPOS_S_IDLE);
        Set(&SharedMembers::CapPowerReporting, OPOS_PR_STANDARD);
    }
    ~QueueFixture() { EXPECT_FALSE(owner.lockHeldDuringCall) << "a control call ran under membersLock"; }

    void Set(Field field, int32_t value) {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        owner.members.*field = value;
    }
    int32_t Get(Field field) {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        return owner.members.*field;
    }
    // A batch from the reader; an empty text is a broken message.
    void Batch(const std::vector<std::string>& texts) {
        std::lock_guard<std::mutex> guard(owner.members.membersLock);
        QueueBatch(texts, owner.members, manager, intakeLines);
    }
    // A pass as the event thread runs it when woken.
    void Pass() { manager.ProcessQueue(); }

    FakeEventOwner owner;
    IntakeLines intakeLines;
    InputDataManager input;
    OPOSEventManager manager{owner, input};
};
