// The manager as the service object reaches it: the reader thread adds, the event thread takes,
// the application's thread counts and clears, all at once.
#include "scan_data/InputDataManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace {

constexpr int kTexts = 20000;

TEST(InputDataManagerThreadTest, AddTakeCountAndClearFromThreeThreadsKeepOrderAndCounts) {
    InputDataManager manager;
    std::atomic<uint64_t> addsStarted{0};
    std::atomic<bool> readerDone{false};
    uint64_t accepted = 0;
    uint64_t taken = 0;
    bool takenInOrder = true;
    bool countWithinAdds = true;

    std::thread reader([&] {
        for (int i = 0; i < kTexts; ++i) {
            // Every fourth text has a code outside the table and must be dropped.
            const std::string text = (i % 4 == 3 ? "999" : "101") + std::to_string(i);
            addsStarted.fetch_add(1);
            // A full queue refuses; the event thread makes room again.
            InputDataManager::AddResult result;
            while ((result = manager.Offer(text.c_str())) == InputDataManager::AddResult::Full) {
                std::this_thread::yield();
            }
            if (result == InputDataManager::AddResult::Queued) {
                ++accepted;
            }
        }
        readerDone = true;
    });

    std::thread eventThread([&] {
        long previous = -1;
        for (;;) {
            const bool finished = readerDone.load();
            auto record = manager.TakeNext();
            if (!record) {
                if (finished) {
                    break;
                }
                std::this_thread::yield();
                continue;
            }
            const long sequence = std::stol(record->GetData());
            takenInOrder = takenInOrder && sequence > previous && sequence % 4 != 3;
            previous = sequence;
            ++taken;
        }
    });

    std::thread application([&] {
        int rounds = 0;
        while (!readerDone.load()) {
            const uint64_t count = manager.Count();
            countWithinAdds = countWithinAdds && count <= addsStarted.load() && count <= InputDataManager::kLabelLimit;
            if (++rounds % 64 == 0) {
                manager.Clear();
            }
            manager.GetGoodScanCount();
            std::this_thread::yield();
        }
    });

    reader.join();
    eventThread.join();
    application.join();

    EXPECT_EQ(accepted, static_cast<uint64_t>(kTexts - kTexts / 4));
    EXPECT_EQ(manager.GetGoodScanCount(), accepted);
    EXPECT_TRUE(takenInOrder);
    EXPECT_TRUE(countWithinAdds);
    EXPECT_LE(taken, accepted);
    EXPECT_EQ(manager.Count(), 0u);
}

}  // namespace
