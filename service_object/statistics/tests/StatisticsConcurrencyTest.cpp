// The hot-plug handlers replace and delete the scanner while the application's thread may be
// reading statistics: once SetDevice has returned, the old device must be free to delete.
// Run under ASan and TSan, a breach shows as a use after free or a data race.
#include "service_object/statistics/ScannerStatistics.h"

#include "scan_data/InputDataManager.h"
#include "service_object/statistics/tests/FakeStatisticsDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

TEST(StatisticsConcurrencyTest, DeviceReplacedAndDeletedWhileStatisticsAreRead) {
    InputDataManager inputQueue;
    ScannerStatistics statistics("1.14.2", inputQueue);
    std::atomic<bool> done{false};

    std::thread hotPlug([&] {
        for (int cycle = 0; cycle < 2000; ++cycle) {
            auto device = std::make_unique<FakeStatisticsDevice>();
            device->model = "MX-" + std::to_string(cycle);
            statistics.SetDevice(device.get());
            std::this_thread::yield();
            statistics.SetDevice(nullptr);
            device.reset();  // what the removal handler does right after
        }
        done = true;
    });

    int documents = 0;
    while (!done) {
        std::string document;
        ASSERT_TRUE(statistics.Retrieve("", document));
        ASSERT_TRUE(document.find("<ModelName>MX-") != std::string::npos ||
                    document.find("<ModelName></ModelName>") != std::string::npos);
        ASSERT_TRUE(statistics.Update("GoodScanCount=3"));
        ASSERT_TRUE(statistics.Reset("GoodScanCount"));
        ++documents;
    }
    hotPlug.join();
    EXPECT_GT(documents, 0);
}

}  // namespace
