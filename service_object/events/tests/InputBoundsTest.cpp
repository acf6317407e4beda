// Floods while the application holds delivery back: the queues stay within their limits and
// stop growing, the application is told once that input was lost, and what it receives is the
// labels sent up to that point, in order. Input errors in a row become one report.
#include "service_object/events/OPOSEventManager.h"

#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"
#include "service_object/events/OPOSStatusUpdateEvent.h"
#include "service_object/events/tests/QueueFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using Field = QueueFixture::Field;

const std::string kInputLost = "error 2 rc 106/0 offered 12";

// What the queues hold, by their own figures.
struct Figures {
    uint64_t labels;
    uint64_t bytes;
    size_t events;
    bool operator==(const Figures& other) const {
        return labels == other.labels && bytes == other.bytes && events == other.events;
    }
};

// Power notification on, and an application that takes every label: it enables the next one
// from its handler.
class BoundsFixture : public QueueFixture {
public:
    BoundsFixture() {
        owner.checkLocks = false;  // a probe thread per control call: too dear for a thousand calls
        Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
        owner.onData = [this] { Set(&SharedMembers::DataEventEnabled, 1); };
    }
    Figures Now() const { return Figures{input.Count(), input.Bytes(), manager.Size()}; }
};

// One flood: the texts of each batch, and how the application answers input errors.
struct Flood {
    const char* name;
    int batches;
    std::function<std::vector<std::string>(int batch)> texts;
    bool continueOnErrors;  // the application keeps the labels behind a broken message
};

std::string Label(int n, size_t size = 0) {
    std::string text = "110L" + std::to_string(n) + ".";
    if (text.size() < size) text.resize(size, 'x');
    return text;
}

const int kPastTheLimit = static_cast<int>(InputDataManager::kLabelLimit) + 300;

const Flood kFloods[] = {
    {"labels", kPastTheLimit / 10, [](int b) {
         std::vector<std::string> texts;
         for (int i = 0; i < 10; ++i) texts.push_back(Label(b * 10 + i));
         return texts;
     }, false},
    {"long_labels", 400, [](int b) { return std::vector<std::string>{Label(b, 4000)}; }, false},
    {"garbage", 3000, [](int) { return std::vector<std::string>{"", ""}; }, false},
    {"labels_between_garbage", kPastTheLimit, [](int b) { return std::vector<std::string>{"", Label(b), ""}; }, true},
};

struct Hold {
    const char* name;
    Field field;
    int32_t held;
    int32_t open;
};

const Hold kHolds[] = {
    {"FreezeEvents", &SharedMembers::FreezeEvents, 1, 0},
    {"COFreezeEvents", &SharedMembers::coFrozen, 1, 0},
    {"DataEventEnabled_0", &SharedMembers::DataEventEnabled, 0, 1},
};

class FloodWhileHeld : public BoundsFixture, public testing::TestWithParam<std::tuple<Flood, Hold>> {};

TEST_P(FloodWhileHeld, StaysBoundedAndDeliversAPrefixThenOneReport) {
    const auto& [flood, hold] = GetParam();
    if (flood.continueOnErrors) {
        owner.answerError = [](int32_t, int32_t& response) { response = OPOS_ER_CONTINUEINPUT; };
    }
    Set(&SharedMembers::DataEventEnabled, 1);
    Set(hold.field, hold.held);

    std::vector<std::string> sent;
    std::vector<Figures> afterEach;
    size_t overrunAt = 0;  // the first batch after which input was dropped
    for (int b = 0; b < flood.batches; ++b) {
        const auto texts = flood.texts(b);
        for (const auto& text : texts) {
            if (!text.empty()) sent.push_back("data " + text.substr(3));
        }
        Batch(texts);
        afterEach.push_back(Now());
        if (overrunAt == 0 && manager.DroppingInput()) overrunAt = afterEach.size() - 1;
        Pass();  // held: nothing goes
    }
    EXPECT_THAT(owner.TakeLog(), testing::IsEmpty());

    // Within the limits all along, and not growing any more once input was being dropped.
    for (const Figures& f : afterEach) {
        ASSERT_LE(f.labels, InputDataManager::kLabelLimit);
        ASSERT_LE(f.bytes, InputDataManager::kByteLimit);
        ASSERT_LE(f.events, OPOSEventManager::kInputEventLimit + 1);
    }
    EXPECT_EQ(manager.DroppingInput(), !sent.empty());  // the floods with labels all go past a limit
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_ERROR);
    // From the overrun on (garbage alone: from the first batch on) nothing grows.
    for (size_t b = overrunAt; b < afterEach.size(); ++b) ASSERT_EQ(afterEach[b], afterEach.back()) << b;

    Set(hold.field, hold.open);
    Pass();
    const auto log = owner.TakeLog();
    std::vector<std::string> delivered;
    std::copy_if(log.begin(), log.end(), std::back_inserter(delivered),
                 [](const std::string& entry) { return entry.rfind("data ", 0) == 0; });
    EXPECT_EQ(delivered.size(), input.GetGoodScanCount());
    ASSERT_LE(delivered.size(), sent.size());
    EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), sent.begin())) << "not a prefix, in order";
    // Last comes the one report that input was lost (garbage alone: the one merged report).
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), kInputLost);
    if (!flood.continueOnErrors) {
        EXPECT_EQ(std::count(log.begin(), log.end(), kInputLost), 1);
        EXPECT_EQ(log.size(), delivered.size() + 1);
    }
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
    EXPECT_EQ(Now(), (Figures{0, 0, 0}));

    // Told once: input is kept again.
    Batch({"110after"});
    Pass();
    EXPECT_THAT(owner.TakeLog(), ElementsAre("data after"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FloodWhileHeld, testing::Combine(testing::ValuesIn(kFloods), testing::ValuesIn(kHolds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ClearInput discards the report with the input: what comes afterwards is kept.
TEST(InputBoundsTest, ClearInputEndsTheOverrun) {
    BoundsFixture f;
    for (size_t i = 0; i <= InputDataManager::kLabelLimit; ++i) f.Batch({Label(static_cast<int>(i))});
    ASSERT_TRUE(f.manager.DroppingInput());
    f.manager.ClearInput();
    EXPECT_FALSE(f.manager.DroppingInput());
    f.Batch({"110kept"});
    f.Set(&SharedMembers::DataEventEnabled, 1);
    f.Pass();
    EXPECT_THAT(f.owner.TakeLog(), ElementsAre("data kept"));
}

// The scanner comes and goes without end while events are frozen: the status updates stay
// within their limit, and the last one delivered is the present state.
TEST(InputBoundsTest, StatusUpdatesStayBoundedAndEndInThePresentState) {
    BoundsFixture f;
    f.Set(&SharedMembers::FreezeEvents, 1);
    const int updates = static_cast<int>(OPOSEventManager::kStatusUpdateLimit) * 3 + 1;
    for (int i = 0; i < updates; ++i) {
        const int32_t status = i % 2 == 0 ? OPOS_SUE_POWER_OFF_OFFLINE : OPOS_SUE_POWER_ONLINE;
        ASSERT_TRUE(f.manager.PushBack(std::make_unique<OPOSStatusUpdateEvent>(status), false));
        ASSERT_LE(f.manager.StatusUpdates(), OPOSEventManager::kStatusUpdateLimit);
    }
    f.Set(&SharedMembers::FreezeEvents, 0);
    f.Pass();
    const auto log = f.owner.TakeLog();
    ASSERT_FALSE(log.empty());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i], i % 2 == 0 ? "status 2004" : "status 2001") << i;  // still alternating
    }
    EXPECT_EQ(log.back(), "status 2004");  // the last update sent
}

}  // namespace
