// A scanner that streams message starts without end (broken firmware, noise, or a device that
// only pretends to be ours): every call that talks to it still gets its request to the scanner
// promptly, whoever holds the connection meanwhile, and returns with the code of a command that
// failed or succeeded.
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

// The connection's lock waits far longer here than the bound on the request below: a call that
// gets to the scanner only once the lock gives up (or the stream ends) fails the bound, however
// busy the machine.
constexpr auto kLockWait = 120s;
constexpr auto kRequestBound = 30s;

TEST_P(EndlessStream, EachCallsRequestReachesTheScannerWhileItStreams) {
    ClaimAndEnable();
    std::vector<FakeConnection::Reply> stream;
    for (int i = 0; i < 300000; ++i) stream.push_back({"<MX><MType>2</MType><DLen>9</DLen><DMain>001", 1ms});
    const std::shared_ptr<FakeConnection> connection = bench.Latest();
    connection->SetLockTimeout(kLockWait);
    connection->Deliver(stream);
    ASSERT_TRUE(connection->WaitForEvent(
        [](const FakeConnection::Event& e) { return e.kind == FakeConnection::Kind::Read && e.bytes > 0; }));

    const auto called = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [this] { return GetParam().call(Session()); });
    EXPECT_TRUE(connection->WaitForEvent(
        [&](const FakeConnection::Event& e) { return e.kind == FakeConnection::Kind::Write && e.at >= called; },
        kRequestBound))
        << "the call's request did not reach the scanner";
    // Only a call that waits for the lock or the stream to end runs into this bound.
    ASSERT_EQ(result.wait_for(kLockWait), std::future_status::ready);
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
