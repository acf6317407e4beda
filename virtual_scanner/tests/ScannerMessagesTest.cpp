/*
 * Checks the functions that carry messages between text and reports, in both directions. Outgoing,
 * a label is wrapped in a data message and cut into pieces that fit a report. Incoming, the
 * payload is taken out of a report and the pieces are gathered until whole requests can be handed
 * out. Only the assembler keeps state, the text still pending, so the order of Add and Next
 * matters in its tests.
 */
#include "virtual_scanner/ScannerMessages.h"

#include <gtest/gtest.h>

namespace virtual_scanner {
namespace {

TEST(DataMessageTest, CarriesTheTextAndItsLength) {
    EXPECT_EQ(DataMessage("abc"), "<MX><MType>2</MType><DLen>3</DLen><DMain>abc</DMain></MX>");
    // The second argument is added to the true length, 3 + 1 = 4, so the message announces a
    // length its text does not have.
    EXPECT_EQ(DataMessage("abc", 1), "<MX><MType>2</MType><DLen>4</DLen><DMain>abc</DMain></MX>");
}

// Capacity is the room for message bytes in one report, parts the number of reports asked for, and
// sizes the expected pieces in order.
struct SplitCase {
    size_t length;
    size_t capacity;
    unsigned parts;
    std::vector<size_t> sizes;
};

class SplitIntoReportsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitIntoReportsTest, PiecesJoinBackAndFit) {
    const SplitCase& c = GetParam();
    std::string message;
    // A running alphabet instead of one repeated letter, so that swapped pieces show when they are
    // joined.
    for (size_t i = 0; i < c.length; ++i) message += static_cast<char>('a' + i % 26);
    const std::vector<std::string> pieces = SplitIntoReports(message, c.capacity, c.parts);
    std::vector<size_t> sizes;
    std::string joined;
    for (const std::string& piece : pieces) {
        sizes.push_back(piece.size());
        joined += piece;
    }
    EXPECT_EQ(sizes, c.sizes);
    // With a capacity of 0 nothing can be sent and no pieces come back, although the message has 5
    // bytes. Joining would prove nothing there; the sizes have already been compared.
    if (!pieces.empty()) {
        EXPECT_EQ(joined, message);
    }
}

// The number of pieces is the larger of parts and what the capacity demands, but at most one per
// byte. 200 bytes at 64 need 4, although 2 were asked for. The remainder goes to the first pieces:
// 58 over 3 is 19 each with 1 left, so 20, 19, 19.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitIntoReportsTest,
    ::testing::Values(SplitCase{57, 64, 1, {57}},              // one report
                      SplitCase{64, 64, 1, {64}},              // exactly full
                      SplitCase{65, 64, 1, {33, 32}},          // needs two
                      SplitCase{57, 64, 3, {19, 19, 19}},      // split 3
                      SplitCase{58, 64, 3, {20, 19, 19}},      // larger first
                      SplitCase{200, 64, 2, {50, 50, 50, 50}},  // more than asked when it must
                      SplitCase{3, 64, 10, {1, 1, 1}},         // never an empty report
                      SplitCase{0, 64, 1, {}}, SplitCase{5, 0, 1, {}}));

TEST(ParseHexBytesTest, PairsOnly) {
    // The length 4 is passed explicitly, because the third byte is zero and would otherwise end
    // the string.
    EXPECT_EQ(ParseHexBytes("3c4D00ff"), std::string("<M\0\xff", 4));
    EXPECT_EQ(ParseHexBytes(""), std::nullopt);
    EXPECT_EQ(ParseHexBytes("abc"), std::nullopt);
    EXPECT_EQ(ParseHexBytes("zz"), std::nullopt);
    // An even number of characters is not enough: x is no hexadecimal digit, so a 0x prefix is
    // refused.
    EXPECT_EQ(ParseHexBytes("0x12"), std::nullopt);
}

TEST(ReportPayloadTest, DropsReportIdAndFill) {
    EXPECT_EQ(ReportPayload({2, 'a', 'b', 0, 0}), "ab");
    // The payload ends at the first zero byte, so the b behind it is lost as fill.
    EXPECT_EQ(ReportPayload({2, 0, 'b'}), "");
    EXPECT_EQ(ReportPayload({2}), "");
    EXPECT_EQ(ReportPayload({}), "");
}

TEST(RequestAssemblerTest, JoinsPiecesAndHandsOutWholeRequests) {
    RequestAssembler assembler;
    assembler.Add("<MX><MType>6</MType><Ex");
    EXPECT_EQ(assembler.Next(), std::nullopt);
    // This piece completes the first request, holds the second whole and begins a third. Next
    // gives them out one per call, in order.
    assembler.Add("ec>0</Exec><Param1>1</Param1></MX><MX><MType>0</MType></MX><MX><MTy");
    EXPECT_EQ(assembler.Next(), "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>");
    EXPECT_EQ(assembler.Next(), "<MX><MType>0</MType></MX>");
    EXPECT_EQ(assembler.Next(), std::nullopt);
    EXPECT_EQ(assembler.Pending(), 8u);  // "<MX><MTy" waits for the rest
}

TEST(RequestAssemblerTest, GarbageDoesNotBlockTheLink) {
    RequestAssembler assembler;
    // An envelope that ended without parsing is dropped with what blocked it.
    assembler.Add("<a<MX><MType>0</MType></MX><MX></MX><MX><MType>5</MType></MX>");
    // A single call gets past both unusable envelopes, the broken one and the empty one, and
    // returns the first real request.
    EXPECT_EQ(assembler.Next(), "<MX><MType>5</MType></MX>");
    // Endless text without an envelope end is thrown away past the limit.
    assembler.Add("<" + std::string(RequestAssembler::kMaxPending, 'x'));
    // The text is one byte over the limit, the '<' plus kMaxPending. It is all discarded, so the
    // request added next starts clean.
    EXPECT_EQ(assembler.Next(), std::nullopt);
    EXPECT_EQ(assembler.Pending(), 0u);
    assembler.Add("<MX><MType>0</MType></MX>");
    EXPECT_EQ(assembler.Next(), "<MX><MType>0</MType></MX>");
}

}  // namespace
}  // namespace virtual_scanner
