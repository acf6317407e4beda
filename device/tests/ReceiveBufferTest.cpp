// The rules by which the reader cuts data messages out of the byte stream, read by read, without
// threads or time: well-formed streams, garbage in front of and between messages, and input at
// and past the size of the receive buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "device/ReceiveBuffer.h"
#include "protocol/MXProtocol.h"
#include "protocol/testing/FakeConnection.h"

using Communication::OPOS::MXProtocol;
using MorvanHardware::ReceiveBuffer;
using Transmission::Testing::DataMessage;
using Transmission::Testing::FakeConnection;

namespace {

using Texts = std::vector<std::string>;

// A read of one chunk, as the reader makes it: never more than the buffer has room for, the
// rest in the next reads.
void Read(ReceiveBuffer& buffer, const std::string& chunk, Texts& texts) {
    size_t at = 0;
    while (at < chunk.size()) {
        const size_t count = std::min(buffer.Room(), chunk.size() - at);
        ASSERT_GT(count, 0u) << "the buffer stays full";
        std::memcpy(buffer.WriteArea(), chunk.data() + at, count);
        buffer.Received(count, texts);
        at += count;
    }
}

class ReceiveBufferTest : public ::testing::Test {
protected:
    Texts ReadAll(const std::vector<std::string>& chunks) {
        for (const std::string& chunk : chunks) Read(buffer, chunk, texts);
        return texts;
    }

    FakeConnection connection;
    MXProtocol protocol{connection};
    ReceiveBuffer buffer{protocol};
    Texts texts;
};

// Functions, not constants: the envelope texts they are made from are built at start-up too.
std::string A() { return DataMessage("001a"); }
std::string B() { return DataMessage("002b"); }
std::string Cut() { return DataMessage("003cut-off"); }
const char* const kAnswer = "<MX><MType>3</MType><Err>0</Err><PropSet>01MX-200</PropSet></MX>";
const char* const kBadLength = "<MX><MType>2</MType><DLen>4</DLen><DMain>001</DMain></MX>";

std::string Head(const std::string& text, size_t n) { return text.substr(0, n); }
std::string Tail(const std::string& text, size_t n) { return text.substr(n); }

struct StreamCase {
    const char* name;
    std::vector<std::string> reads;
    Texts expected;  // "" is one input error
};

class StreamRule : public ReceiveBufferTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamRule, DeliversTheLabelsAndOneErrorPerRunOfGarbage) {
    EXPECT_EQ(ReadAll(GetParam().reads), GetParam().expected);
}

std::vector<StreamCase> StreamCases() {
    const std::string kA = A();
    const std::string kB = B();
    const std::string kCut = Cut();
    return {
        // Well-formed streams behave as they always did.
        StreamCase{"WholeMessages", {kA + kB}, {"001a", "002b"}},
        StreamCase{"MessageCutBetweenReads", {Head(kA, 9), Tail(kA, 9) + Head(kB, 30), Tail(kB, 30)}, {"001a", "002b"}},
        StreamCase{"LabelHoldingAnEnvelopeStartCutBetweenReads",
                   {Head(DataMessage("001<MX><MType>5</MType>"), 50), Tail(DataMessage("001<MX><MType>5</MType>"), 50)},
                   {"001<MX><MType>5</MType>"}},
        StreamCase{"BytesWithoutTagInFrontAreTakenWithTheMessage", {"xyz" + kA}, {"001a"}},
        StreamCase{"WrongLengthIsOneError", {std::string(kBadLength) + kA}, {"", "001a"}},
        StreamCase{"LateAnswerIsDroppedAlone", {std::string(kAnswer) + kA}, {"001a"}},
        // Garbage: skipped up to the next envelope start, one error, everything behind it kept.
        StreamCase{"StrayTagStart", {"<" + kA + kB}, {"", "001a", "002b"}},
        StreamCase{"StrayTagStartInItsOwnRead", {"<", kA, kB}, {"", "001a", "002b"}},
        StreamCase{"UnclosedElement", {"<DMain>" + kA}, {"", "001a"}},
        StreamCase{"StrayEnvelopeEnd", {"</MX>" + kA}, {"", "001a"}},
        StreamCase{"ZeroBytes", {std::string("ab\0\0cd", 6) + kA}, {"", "001a"}},
        StreamCase{"MessageBrokenOffThenAScan", {Head(kCut, 30) + kA}, {"", "001a"}},
        StreamCase{"MessageBrokenOffInsideItsLabel", {Head(kCut, 45), kA + kB}, {"", "001a", "002b"}},
        StreamCase{"AnswerBrokenOffThenAScan", {std::string("<MX><MType>0</MType>") + kA}, {"", "001a"}},
        StreamCase{"AdjacentPiecesAreOneRun", {"<", Head(kCut, 30), "<b", kA}, {"", "001a"}},
        StreamCase{"TwoRunsTwoErrors", {"<a" + kA + "</MX>" + kB}, {"", "001a", "", "002b"}},
        StreamCase{"GarbageAtTheEndWaits", {kA + "<zz"}, {"001a"}}};
}

INSTANTIATE_TEST_SUITE_P(, StreamRule, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveBufferTest, GarbageLeftWhenTheScannerFallsQuietIsOneError) {
    ReadAll({A() + "<zz"});
    buffer.DiscardBroken(texts);
    EXPECT_EQ(texts, (Texts{"001a", ""}));
    EXPECT_EQ(buffer.Fill(), 0u);
    ReadAll({"<" + B()});
    EXPECT_EQ(texts, (Texts{"001a", "", "", "002b"})) << "later garbage is a new run";
}

TEST_F(ReceiveBufferTest, RestOfAMessageGivenUpForACommandIsNoSecondError) {
    ReadAll({Head(Cut(), 30)});
    buffer.GiveUpForCommand(texts);
    EXPECT_EQ(texts, Texts{""});
    EXPECT_EQ(buffer.Fill(), 0u);
    ReadAll({Tail(Cut(), 30) + B()});
    EXPECT_EQ(texts, (Texts{"", "002b"}));
}

// ---- Input at and past the size of the buffer.

std::string LabelOfMessageSize(size_t size) {
    const size_t overhead = DataMessage("").size() + 1;  // DLen gains digits with the label
    std::string label = "001" + std::string(size - overhead - 3, 'x');
    while (DataMessage(label).size() < size) label += 'x';
    while (DataMessage(label).size() > size) label.pop_back();
    return label;
}

TEST_F(ReceiveBufferTest, MessageFillingTheWholeBufferIsDelivered) {
    const std::string label = LabelOfMessageSize(ReceiveBuffer::kSize);
    ASSERT_EQ(DataMessage(label).size(), ReceiveBuffer::kSize);
    std::vector<std::string> reports;
    const std::string bytes = DataMessage(label) + A();
    for (size_t at = 0; at < bytes.size(); at += 64) reports.push_back(bytes.substr(at, 64));
    EXPECT_EQ(ReadAll(reports), (Texts{label, "001a"}));
}

TEST_F(ReceiveBufferTest, MessageLongerThanTheBufferIsOneErrorAndWhatFollowsArrives) {
    const std::string label = LabelOfMessageSize(ReceiveBuffer::kSize + 1);
    std::vector<std::string> reports;
    const std::string bytes = DataMessage(label) + A() + B();
    for (size_t at = 0; at < bytes.size(); at += 64) reports.push_back(bytes.substr(at, 64));
    EXPECT_EQ(ReadAll(reports), (Texts{"", "001a", "002b"}));
    buffer.DiscardBroken(texts);
    EXPECT_EQ(texts.size(), 3u);
}

TEST_F(ReceiveBufferTest, TailOfAnOverlongMessageLeftWhenQuietIsNotReportedAgain) {
    ReadAll({DataMessage(LabelOfMessageSize(ReceiveBuffer::kSize + 100))});
    EXPECT_EQ(texts, Texts{""});
    EXPECT_GT(buffer.Fill(), 0u);
    buffer.DiscardBroken(texts);
    EXPECT_EQ(texts, Texts{""});
}

// A buffer filled with garbage keeps the envelope start at its end: the scan that begins there
// is whole once its rest has come.
TEST_F(ReceiveBufferTest, FullBufferOfGarbageKeepsTheScanCutAtItsEnd) {
    const std::string garbage = "<" + std::string(ReceiveBuffer::kSize - 21, 'g');
    EXPECT_EQ(ReadAll({garbage + Head(A(), 20), Tail(A(), 20)}), (Texts{"", "001a"}));
    EXPECT_EQ(ReadAll({std::string(3 * ReceiveBuffer::kSize, 'h') + "<" + B()}), (Texts{"", "001a", "", "002b"}));
}

TEST_F(ReceiveBufferTest, LostInputIsOneErrorForItsRun) {
    ReadAll({A()});
    buffer.Lost(100, texts);
    ReadAll({Tail(Cut(), 10) + B()});
    EXPECT_EQ(texts, (Texts{"001a", "", "002b"}));
}

// ---- The parser's work, whatever the scanner sends.

struct WorkCase {
    const char* name;
    std::string (*stream)(size_t repeats);
};

std::ostream& operator<<(std::ostream& os, const WorkCase& c) { return os << c.name; }

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

class ParsingWork : public ::testing::TestWithParam<WorkCase> {
protected:
    // Feeds the stream in reports of 64 bytes, then one scan; returns the bytes parsed.
    uint64_t Parse(const std::string& stream) {
        FakeConnection connection;
        MXProtocol protocol{connection};
        ReceiveBuffer buffer{protocol};
        Texts texts;
        const std::string bytes = stream + A();
        for (size_t at = 0; at < bytes.size(); at += 64) Read(buffer, bytes.substr(at, 64), texts);
        EXPECT_EQ(texts.empty() ? std::string("(nothing)") : texts.back(), "001a") << "the scan behind the stream arrives";
        return buffer.ParsedBytes();
    }
};

// No stream costs much more parsing per byte than the labels themselves. (A bound on how the
// work grows with the stream would carry no weight: the buffer holds at most kSize bytes, so
// even a rule that re-parsed everything held at every read would grow only linearly.)
TEST_P(ParsingWork, StaysWithinABudgetPerByte) {
    const std::string stream = GetParam().stream(4000);
    const uint64_t work = Parse(stream);
    EXPECT_LE(work, ReceiveBuffer::kParseBudgetPerByte * stream.size() + 8 * ReceiveBuffer::kSize)
        << work << " bytes parsed for " << stream.size();
}

INSTANTIATE_TEST_SUITE_P(
    , ParsingWork,
    ::testing::Values(WorkCase{"PlainGarbage", [](size_t n) { return Repeat("garbage!", n); }},
                      WorkCase{"Labels", [](size_t n) { return Repeat(B(), n / 4); }},
                      WorkCase{"AnEnvelopeEndThenStarts", [](size_t n) { return "</MX>" + Repeat("<MX>", 2 * n); }},
                      WorkCase{"StartsClosedByOneEnd", [](size_t n) { return Repeat(Repeat("<MX>", 500) + "</MX>", n / 250); }},
                      WorkCase{"StartsWithElementsClosedByOneEnd",
                               [](size_t n) { return Repeat(Repeat("<MX><a>", 300) + "</a></MX>", n / 250); }},
                      WorkCase{"BrokenOffMessages", [](size_t n) { return Repeat(Head(Cut(), 30), n / 8); }},
                      // A long start that is no message, then envelope ends in every read: the
                      // start is judged once, not again at each new end.
                      WorkCase{"AStuckStartThenManyEnds",
                               [](size_t n) {
                                   return Repeat("<MX><a>" + std::string(3000, 'x') + "</MX>" + Repeat("</MX>", 1000),
                                                 n / 250);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
