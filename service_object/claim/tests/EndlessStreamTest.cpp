// A scanner that streams message starts without end (broken firmware, noise, or a device that
// only pretends to be ours): every call that talks to it still returns, within the reader's hold
// and the exchange's own deadlines, with the code of a command that failed or succeeded.
#include "service_object/claim/tests/ClaimFixture.h"

#include <gtest/gtest.h>

#include <future>

namespace ClaimTesting {
namespace {

struct EndlessCase {
    const char* name;
    int32_t (*call)(ClaimSession& session);
    int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const EndlessCase& c) { return os << c.name; }

class EndlessStream : public ClaimFixture, public testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessStream, CallsReturnWhileTheScannerStreams) {
    ClaimAndEnable();
    std::vector<FakeConnection::Reply> stream;
    for (int i = 0; i < 120000; ++i) stream.push_back({"<MX><MType>2</MType><DLen>9</DLen><DMain>001", 1ms});
    const std::shared_ptr<FakeConnection> connection = bench.Latest();
    connection->Deliver(stream);
    ASSERT_TRUE(connection->WaitForEvent(
        [](const FakeConnection::Event& e) { return e.kind == FakeConnection::Kind::Read && e.bytes > 0; }));

    auto result = std::async(std::launch::async, [this] { return GetParam().call(Session()); });
    // Only a call that waits for the stream to end runs into this bound (it lasts two minutes).
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), GetParam().expected);
    EXPECT_TRUE(connection->HasUndelivered()) << "the stream ended before the call returned";
    Session().Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndlessStream,
    testing::Values(
        EndlessCase{"DisableDevice", [](ClaimSession& s) { return s.SetDeviceEnabled(0); }, OPOS_SUCCESS},
        // The scanner's answer is stuck behind the stream: the health check fails.
        EndlessCase{"CheckHealth",
                    [](ClaimSession& s) {
                        std::u16string text;
                        return s.CheckHealth(OPOS_CH_INTERNAL, text);
                    },
                    OPOS_E_FAILURE},
        EndlessCase{"Release", [](ClaimSession& s) { return s.Release() ? OPOS_SUCCESS : OPOS_E_FAILURE; },
                    OPOS_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ClaimTesting
