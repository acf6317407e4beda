/*
 * Feeds texts to the label queue and checks what comes out: the first three characters must be a
 * known code, which becomes the record's type, and the rest becomes its data. Records leave in the
 * order they were added, while the good scan count rises with accepted texts and does not fall
 * when records are taken or cleared. The last test fills the queue to its label or byte limit
 * through Offer, which tells Full from NoCode where Add only returns false.
 */
#include "scan_data/InputDataManager.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The reference form of dynamic_cast throws std::bad_cast for a record that is not a BarcodeData,
// so a wrong kind fails the test instead of yielding a meaningless type.
int32_t TypeOf(const InputData& record) {
    return dynamic_cast<const BarcodeData&>(record).GetType();
}

TEST(InputDataManagerTest, QueuesRecordsOldestFirstAndCountsGoodScans) {
    InputDataManager manager;
    EXPECT_TRUE(manager.Add("101111"));
    EXPECT_TRUE(manager.Add("000"));
    EXPECT_TRUE(manager.Add("204qr"));
    EXPECT_EQ(manager.Count(), 3u);
    EXPECT_EQ(manager.GetGoodScanCount(), 3u);

    auto first = manager.TakeNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TypeOf(*first), 101);
    EXPECT_EQ(first->GetData(), "111");
    EXPECT_EQ(TypeOf(*manager.TakeNext()), 0);
    auto last = manager.TakeNext();
    EXPECT_EQ(TypeOf(*last), 204);
    EXPECT_EQ(last->GetData(), "qr");

    EXPECT_EQ(manager.TakeNext(), nullptr);
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(manager.GetGoodScanCount(), 3u);
}

class InputDataManagerRejectTest : public testing::TestWithParam<const char*> {};

TEST_P(InputDataManagerRejectTest, QueuesNothingAndCountsNothing) {
    InputDataManager manager;
    // One good record goes in first, so a rejected text that emptied the queue or raised the count
    // would show as a value other than 1.
    ASSERT_TRUE(manager.Add("1031234567"));
    EXPECT_FALSE(manager.Add(GetParam()));
    EXPECT_EQ(manager.Count(), 1u);
    EXPECT_EQ(manager.GetGoodScanCount(), 1u);
}

// Passed as C strings, these end at the first zero byte, so the split literal counts as the two
// characters 10; it is split because the octal escape would otherwise take in the 1. 0011 and 5021
// fail on their first three characters, 001 and 502.
INSTANTIATE_TEST_SUITE_P(BadTexts, InputDataManagerRejectTest,
                         testing::Values(nullptr, "", "1", "10", "123456", "146", "0011", "5021",
                                         "10\0" "1", "abc"));

TEST(InputDataManagerTest, BytesAfterZeroByteNeverReachTheRecord) {
    static const char text[] = "101\0tail";
    InputDataManager manager;
    ASSERT_TRUE(manager.Add(text));
    const auto record = manager.TakeNext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(TypeOf(*record), 101);
    EXPECT_EQ(record->GetData(), "");
}

TEST(InputDataManagerTest, ClearEmptiesQueueButKeepsGoodScanCount) {
    InputDataManager manager;
    manager.Add("1011");
    manager.Add("1012");
    manager.Clear();
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(manager.TakeNext(), nullptr);
    EXPECT_EQ(manager.GetGoodScanCount(), 2u);

    manager.Clear();  // clearing an empty queue is harmless
    ASSERT_TRUE(manager.Add("1013"));
    EXPECT_EQ(manager.TakeNext()->GetData(), "3");
}

TEST(InputDataManagerTest, SetGoodScanCountReplacesTheCountThatAddsContinue) {
    InputDataManager manager;
    manager.SetGoodScanCount(41);
    EXPECT_EQ(manager.GetGoodScanCount(), 41u);
    manager.Add("1011");
    EXPECT_EQ(manager.GetGoodScanCount(), 42u);
    EXPECT_EQ(manager.Count(), 1u);
}

TEST(InputDataManagerTest, LongLabelIsKeptWhole) {
    const std::string text = "201" + std::string(100000, 'z');
    InputDataManager manager;
    ASSERT_TRUE(manager.Add(text.c_str()));
    EXPECT_EQ(manager.TakeNext()->GetData().size(), 100000u);
}

// Whichever limit a run of labels reaches first, the queue stops there: the label past it is
// refused as Full and not counted, the figures stay put, and taking one label makes room.
struct LimitCase {
    const char* name;
    size_t labelBytes;
    size_t fits;       // labels of that size the queue takes
    size_t nextBytes;  // the label refused behind them
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class InputDataManagerLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(InputDataManagerLimitTest, RefusesPastTheLimitAndTakesAgainOnceThereIsRoom) {
    const LimitCase& c = GetParam();
    InputDataManager manager;
    for (size_t i = 0; i < c.fits; ++i) {
        // The index leads the label so that the oldest one can be recognised below. Cutting or
        // padding to 3 + labelBytes leaves exactly labelBytes after the code: with 8 bytes, index
        // 12 becomes 12 and six dots.
        std::string text = "101" + std::to_string(i);
        text.resize(3 + c.labelBytes, '.');
        ASSERT_EQ(manager.Offer(text.c_str()), InputDataManager::AddResult::Queued) << i;
    }
    const std::string next = "101" + std::string(c.nextBytes, '+');
    EXPECT_EQ(manager.Offer(next.c_str()), InputDataManager::AddResult::Full);
    EXPECT_FALSE(manager.Add(next.c_str()));
    // A full queue does not hide a bad code: it is still reported as NoCode.
    EXPECT_EQ(manager.Offer("999x"), InputDataManager::AddResult::NoCode);
    EXPECT_EQ(manager.Count(), c.fits);
    // Only label bytes count towards the limit, not the three code characters.
    EXPECT_EQ(manager.Bytes(), c.fits * c.labelBytes);
    EXPECT_LE(manager.Bytes(), InputDataManager::kByteLimit);
    EXPECT_EQ(manager.GetGoodScanCount(), c.fits);

    EXPECT_EQ(manager.TakeNext()->GetData().substr(0, 1), "0");
    // In the row passed by one, the refused label would have made the total the limit plus 1; with
    // one 4096-byte label gone, it ends 4095 below the limit.
    EXPECT_EQ(manager.Offer(next.c_str()), InputDataManager::AddResult::Queued);
    EXPECT_EQ(manager.Count(), c.fits);
    manager.Clear();
    EXPECT_EQ(manager.Bytes(), 0u);
}

static_assert(InputDataManager::kByteLimit % 4096 == 0, "the rows below fill the byte limit exactly");

// The byte limit is met exactly (the last label fills it to the byte, and then not even one
// byte more fits) and missed by one byte (a label that would pass it by one is refused).
INSTANTIATE_TEST_SUITE_P(
    Limits, InputDataManagerLimitTest,
    testing::Values(LimitCase{"labels", 8, InputDataManager::kLabelLimit, 8},
                    LimitCase{"bytes_filled_exactly", 4096, InputDataManager::kByteLimit / 4096, 1},
                    LimitCase{"bytes_passed_by_one", 4096, InputDataManager::kByteLimit / 4096 - 1, 4097}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
