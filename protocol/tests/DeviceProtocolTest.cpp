/*
 * Drives MXProtocol against a FakeConnection and checks the bytes it sends, how it judges the
 * answers and what happens to input that is not an answer. A test sets up the ScannerPeer or a
 * fixed list of replies, calls one operation, then looks at the recorded requests and at the
 * connection's pending input, where bytes meant for the reader must end up complete and in order.
 * ProtocolTest holds the connection lock around each of its tests. DataRecognition needs no
 * exchange, as it only hands text to HasInput and ParseInput.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/MXProtocol.h"
#include "protocol/testing/FakeConnection.h"

using Communication::OPOS::MXProtocol;
using Transmission::Testing::Clock;
using Transmission::Testing::DataMessage;
using Transmission::Testing::FakeConnection;
using Transmission::Testing::ScannerPeer;
using namespace std::chrono_literals;

namespace {

std::string PendingText(Transmission::ConnIf& connection) {
    // The buffer starts at the full capacity so that one Take can empty the pending input; the
    // count it returns then cuts the text to the bytes really delivered.
    std::string text(Transmission::PendingInput::kCapacity, '\0');
    text.resize(connection.Pending().Take(reinterpret_cast<uint8_t*>(text.data()), text.size()));
    return text;
}

// The protocol is always used under the connection lock; so are these tests.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The responder keeps a pointer to peer, so a test can change the peer's fields later and
        // the next request is answered accordingly.
        connection.SetResponder(ScannerPeer::For(&peer));
        connection.Lock();
    }
    void TearDown() override {
        connection.Unlock();
        // Runs for every test built on this fixture, so a transfer made without the lock fails the
        // test even if its own checks pass.
        EXPECT_EQ(connection.UnlockedTransfers(), 0);
    }
    void AnswerWith(std::vector<FakeConnection::Reply> replies) {
        // The replies are captured by value, so they outlive the argument, and each request gets
        // the same list again.
        connection.SetResponder([replies](const std::string&) { return replies; });
    }
    void AnswerWith(const std::string& text) { AnswerWith(std::vector<FakeConnection::Reply>{{text}}); }

    // Declaration order matters: protocol refers to connection and connection's responder points
    // at peer, so the members are destroyed in the reverse order, users first.
    ScannerPeer peer;
    FakeConnection connection;
    MXProtocol protocol{connection};
};

// Each operation sends exactly these bytes, and succeeds on the peer's "Err" 0.
struct RequestCase {
    const char* name;
    std::function<bool(MXProtocol&)> operation;
    std::string request;
};
// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const RequestCase& c) { return os << c.name; }

class RequestBytes : public ProtocolTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestBytes, SendsExactlyOnceAndSucceeds) {
    EXPECT_TRUE(GetParam().operation(protocol));
    // Comparing the whole list checks the count as well as the bytes: a repeated request would add
    // a second element and fail.
    EXPECT_EQ(connection.Requests(), std::vector<std::string>{GetParam().request});
}

TEST_P(RequestBytes, FailsOnNonZeroErr) {
    peer.err = 1;
    EXPECT_FALSE(GetParam().operation(protocol));
}

// Takes the output that the request cases don't look at. At namespace scope the lambdas can use it
// without a capture.
std::string scratch;
// The caller's index is not the number on the wire: index 0 is sent as 01, 7 as 04 and 11 as 81. A
// set request puts the value straight behind that number, so index 11 with 1234 becomes 811234.
// Only 1 enables the scanner; 2 is sent as Param1 0, the same bytes as a disable. The names become
// part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Operations, RequestBytes,
    ::testing::Values(
        RequestCase{"version", [](MXProtocol& p) { return p.GetVersion(scratch); }, "<MX><MType>0</MType></MX>"},
        RequestCase{"enable", [](MXProtocol& p) { return p.EnableScanner(1); },
                    "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>"},
        RequestCase{"enable_2_disables", [](MXProtocol& p) { return p.EnableScanner(2); },
                    "<MX><MType>6</MType><Exec>0</Exec><Param1>0</Param1></MX>"},
        RequestCase{"disable", [](MXProtocol& p) { return p.EnableScanner(0); },
                    "<MX><MType>6</MType><Exec>0</Exec><Param1>0</Param1></MX>"},
        RequestCase{"get_model", [](MXProtocol& p) { return p.GetProperty(0, scratch); },
                    "<MX><MType>3</MType><PropId>01</PropId></MX>"},
        RequestCase{"get_installation_date", [](MXProtocol& p) { return p.GetProperty(7, scratch); },
                    "<MX><MType>3</MType><PropId>04</PropId></MX>"},
        RequestCase{"set_good_scans", [](MXProtocol& p) { return p.SetProperty(11, "1234"); },
                    "<MX><MType>4</MType><PropSet>811234</PropSet></MX>"},
        RequestCase{"send_property_id", [](MXProtocol& p) { return p.SendPropertyId(11); },
                    "<MX><MType>5</MType><PropId>81</PropId></MX>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which indices exist depends on the operation: 0 can be read, as get_model shows, but not set. A
// refused index must leave the caller's string alone and send nothing, as the empty request list
// proves.
TEST_F(ProtocolTest, IndicesOutsideTheTablesFailWithoutIO) {
    std::string value = "kept";
    EXPECT_FALSE(protocol.GetProperty(2, value));
    EXPECT_FALSE(protocol.GetProperty(-1, value));
    EXPECT_FALSE(protocol.SetProperty(0, "x"));
    EXPECT_FALSE(protocol.SendPropertyId(3));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(connection.Requests().empty());
}

// GetProperty(0) against one answer each.
struct PropertyCase {
    const char* name;
    std::string answer;
    bool ok;
    std::string value;  // afterwards; "kept" when untouched
};
std::ostream& operator<<(std::ostream& os, const PropertyCase& c) { return os << c.name; }

class PropertyAnswer : public ProtocolTest, public ::testing::WithParamInterface<PropertyCase> {};

// The string starts as "kept", so a failure that still writes to the output is caught, and an
// empty value that was really read can be told from no value.
TEST_P(PropertyAnswer, ReadsTheValueBehindTheNumber) {
    AnswerWith(GetParam().answer);
    std::string value = "kept";
    EXPECT_EQ(protocol.GetProperty(0, value), GetParam().ok);
    EXPECT_EQ(value, GetParam().value);
}

// The first two characters of PropSet must repeat the number asked for, and the rest is the value:
// 01ABC gives ABC for index 0, while 02ABC is refused. Err has to read as 0. An empty or missing
// Err fails, but the text x passes, because text without digits reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, PropertyAnswer,
    ::testing::Values(
        PropertyCase{"value", "<MX><MType>3</MType><Err>0</Err><PropSet>01ABC</PropSet></MX>", true, "ABC"},
        PropertyCase{"empty_value", "<MX><MType>3</MType><Err>0</Err><PropSet>01</PropSet></MX>", true, ""},
        PropertyCase{"other_number", "<MX><MType>3</MType><Err>0</Err><PropSet>02ABC</PropSet></MX>", false, "kept"},
        PropertyCase{"err_1", "<MX><MType>3</MType><Err>1</Err><PropSet>01ABC</PropSet></MX>", false, "kept"},
        PropertyCase{"err_empty", "<MX><MType>3</MType><Err></Err><PropSet>01ABC</PropSet></MX>", false, "kept"},
        PropertyCase{"err_missing", "<MX><MType>3</MType><PropSet>01ABC</PropSet></MX>", false, "kept"},
        PropertyCase{"err_not_a_number_reads_0", "<MX><MType>3</MType><Err>x</Err><PropSet>01A</PropSet></MX>", true,
                     "A"},
        PropertyCase{"propset_too_short", "<MX><MType>3</MType><Err>0</Err><PropSet>0</PropSet></MX>", false, "kept"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a failed GetProperty, which leaves its output alone, a successful answer without MVer
// replaces the old text with an empty one.
TEST_F(ProtocolTest, VersionWithoutMVerIsEmpty) {
    AnswerWith("<MX><MType>0</MType><Err>0</Err></MX>");
    std::string version = "old";
    EXPECT_TRUE(protocol.GetVersion(version));
    EXPECT_EQ(version, "");
}

TEST_F(ProtocolTest, ResponseSplitOverThreeReportsIsAssembled) {
    peer.split = 3;
    // Each gap is shorter than a single read of 50 ms, so the parts arrive well within the ten
    // reads an exchange is given.
    peer.gap = 20ms;
    std::string version;
    EXPECT_TRUE(protocol.GetVersion(version));
    EXPECT_EQ(version, "MV-1.0");
    EXPECT_FALSE(connection.HasUndelivered());
}

TEST_F(ProtocolTest, NoAnswerFailsAfterTenReads) {
    peer.mute = true;
    const auto start = Clock::now();
    std::string version;
    EXPECT_FALSE(protocol.GetVersion(version));
    const auto elapsed = Clock::now() - start;
    // Ten reads of 50 ms make 500 ms; the limit lies a little lower to allow for timer
    // granularity.
    EXPECT_GE(elapsed, 450ms);
    EXPECT_LT(elapsed, 20000ms);  // only catches an exchange that never gives up
    EXPECT_EQ(connection.Requests().size(), 1u);  // never repeated
    int reads = 0;
    // The comparison yields 0 or 1, so the sum is the number of read events.
    for (const auto& event : connection.Events()) reads += event.kind == FakeConnection::Kind::Read;
    EXPECT_EQ(reads, 10);
}

TEST_F(ProtocolTest, AnswerAfterTheTenthReadIsLate) {
    peer.delay = 60000ms;  // well past ten reads of 50 ms, also on a loaded machine
    EXPECT_FALSE(protocol.EnableScanner(1));
}

// A scan that arrives while a command waits for its answer is not the answer and is not lost:
// it goes to the reader through the connection's pending input, as do bytes behind the answer.
TEST_F(ProtocolTest, ScanInFrontOfTheAnswerGoesToTheReader) {
    peer.inFront = DataMessage("001abc");
    std::string version;
    EXPECT_TRUE(protocol.GetVersion(version));
    EXPECT_EQ(version, "MV-1.0");
    // Compared byte for byte with the whole message, envelope included, because the reader parses
    // it later as if it had come straight from the scanner.
    EXPECT_EQ(PendingText(connection), DataMessage("001abc"));
}

TEST_F(ProtocolTest, ScanInAnEarlierReportThanTheAnswerGoesToTheReader) {
    // Three replies, the last two 20 ms apart, put each scan in a report of its own. Both must be
    // passed on in the order of arrival while the command goes on waiting.
    AnswerWith({{DataMessage("001one")}, {DataMessage("001two"), 20ms}, {"<MX><MType>6</MType><Err>0</Err></MX>", 20ms}});
    EXPECT_TRUE(protocol.EnableScanner(1));
    EXPECT_EQ(PendingText(connection), DataMessage("001one") + DataMessage("001two"));
}

TEST_F(ProtocolTest, BytesBehindTheAnswerGoToTheReader) {
    // A message cut after 20 characters can't be parsed yet. It must still be handed on unchanged,
    // so that the bytes that follow can complete it.
    const std::string half = DataMessage("001next").substr(0, 20);
    peer.behind = DataMessage("001abc") + half;
    std::string version;
    EXPECT_TRUE(protocol.GetVersion(version));
    EXPECT_EQ(PendingText(connection), DataMessage("001abc") + half);
}

// The rest of a scan that the reader gave up for this command comes in front of the answer: it
// goes to the reader as it is, and the command still has its answer.
TEST_F(ProtocolTest, RestOfAGivenUpScanInFrontOfTheAnswerGoesToTheReader) {
    // Starting at character 30 leaves a tail without its opening envelope tag. It must neither be
    // taken for the answer nor keep the answer behind it from being found.
    const std::string rest = DataMessage("001abcdef").substr(30);
    peer.inFront = rest;
    std::string version;
    EXPECT_TRUE(protocol.GetVersion(version));
    EXPECT_EQ(version, "MV-1.0");
    EXPECT_EQ(PendingText(connection), rest);
}

// The exchange fails because a scan is no answer, yet failure must not drop what was read on the
// way.
TEST_F(ProtocolTest, ScanDuringAnUnansweredCommandGoesToTheReader) {
    AnswerWith(DataMessage("001abc"));
    std::string version;
    EXPECT_FALSE(protocol.GetVersion(version));
    EXPECT_EQ(PendingText(connection), DataMessage("001abc"));
}

struct InputCase {
    const char* name;
    std::string text;
    bool hasInput;
    size_t consumed;
    std::string data;
};
std::ostream& operator<<(std::ostream& os, const InputCase& c) { return os << c.name; }

class DataRecognition : public ::testing::TestWithParam<InputCase> {};

// ParseInput reports two things: how much text is used up and what data it held. A complete
// message without valid data is used up and empties data, so the caller gets past it; an
// incomplete one returns 0 and leaves data untouched until more text arrives.
TEST_P(DataRecognition, RecognisesAndExtracts) {
    FakeConnection connection;
    MXProtocol protocol(connection);
    const InputCase& c = GetParam();
    EXPECT_EQ(protocol.HasInput(c.text), c.hasInput);
    std::string data = "untouched";
    EXPECT_EQ(protocol.ParseInput(c.text, data), c.consumed);
    EXPECT_EQ(data, c.data);
}

// HasInput only asks for type 2 with a DLen and doesn't compare lengths. So DLen 3 with the four
// characters abcd counts as input, is consumed in full, 58 characters, and gives no data. Junk in
// front is counted too: 4 characters plus a message of 55 make 59.
INSTANTIATE_TEST_SUITE_P(
    Messages, DataRecognition,
    ::testing::Values(
        InputCase{"data", "<MX><MType>2</MType><DLen>3</DLen><DMain>abc</DMain></MX>", true, 57, "abc"},
        InputCase{"dlen_mismatch", "<MX><MType>2</MType><DLen>3</DLen><DMain>abcd</DMain></MX>", true, 58, ""},
        InputCase{"dlen_matches_4", "<MX><MType>2</MType><DLen>4</DLen><DMain>abcd</DMain></MX>", true, 58, "abcd"},
        InputCase{"junk_in_front", "junk<MX><MType>2</MType><DLen>1</DLen><DMain>x</DMain></MX>", true, 59, "x"},
        InputCase{"not_type_2", "<MX><MType>0</MType><Err>0</Err></MX>", false, 37, ""},
        InputCase{"no_dlen", "<MX><MType>2</MType><DMain>abc</DMain></MX>", false, 43, ""},
        InputCase{"incomplete", "<MX><MType>2</MType><DLen>3</DLen><DMa", false, 0, "untouched"},
        InputCase{"empty", "", false, 0, "untouched"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A scan cut between two exchanges (its head behind the first answer, its rest in front of
// the second) is put together for the reader, and both exchanges get their answers.
TEST_F(ProtocolTest, ScanCutBetweenTwoExchangesIsKeptWhole) {
    const std::string scan = DataMessage("001straddling");
    peer.behind = scan.substr(0, 30);
    std::string version;
    ASSERT_TRUE(protocol.GetVersion(version));
    // Without this the head of the scan would follow the second answer as well and appear twice in
    // the pending input.
    peer.behind.clear();
    peer.inFront = scan.substr(30);
    EXPECT_TRUE(protocol.EnableScanner(1));
    EXPECT_EQ(PendingText(connection), scan);
}

}  // namespace
