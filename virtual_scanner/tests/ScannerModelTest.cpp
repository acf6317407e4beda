/*
 * Checks the scanner's side of the protocol without any device: a request goes into HandleRequest
 * as text and the answer, if there is one, comes back as text. The table covers single requests,
 * each on a fresh model. The later tests send several requests to one model, because they are
 * about what it remembers: written properties, whether scanning is on, and how many requests of
 * each type came in. Muting and a forced error code change the answers and also keep a request
 * from taking effect.
 */
#include "virtual_scanner/ScannerModel.h"

#include <gtest/gtest.h>

namespace virtual_scanner {
namespace {

// The name becomes part of the test's name, so it must be unique within the table and made of
// letters, digits or underscores.
struct RequestCase {
    const char* name;
    std::string request;
    std::string response;
};

class ScannerModelAnswerTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ScannerModelAnswerTest, AnswersAsTheScanner) {
    // Values of its own for each field the table reads back, so an answer with the wrong field in
    // it fails.
    DeviceInformation information;
    information.model = "M1";
    information.installationDate = "2026-03-04";
    information.version = "V9";
    ScannerModel model(information);
    EXPECT_EQ(model.HandleRequest(GetParam().request), GetParam().response);
}

// An answer repeats the request's MType. A property comes back with its number in front of the
// value, so 810 is property 81 with the value 0, and a write of 811234 stores 1234 in 81. Err 1
// answers a well-formed request for something the scanner does not have, Err 2 one whose argument
// is malformed. Text in front of the envelope is skipped.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScannerModelAnswerTest,
    ::testing::Values(
        RequestCase{"Version", "<MX><MType>0</MType></MX>", "<MX><MType>0</MType><Err>0</Err><MVer>V9</MVer></MX>"},
        RequestCase{"Model", "<MX><MType>3</MType><PropId>01</PropId></MX>",
                    "<MX><MType>3</MType><Err>0</Err><PropSet>01M1</PropSet></MX>"},
        // 04 is the installation date on the wire
        RequestCase{"InstallationDate", "<MX><MType>3</MType><PropId>04</PropId></MX>",
                    "<MX><MType>3</MType><Err>0</Err><PropSet>042026-03-04</PropSet></MX>"},
        RequestCase{"GoodScanCount", "<MX><MType>3</MType><PropId>81</PropId></MX>",
                    "<MX><MType>3</MType><Err>0</Err><PropSet>810</PropSet></MX>"},
        RequestCase{"UnknownProperty", "<MX><MType>3</MType><PropId>22</PropId></MX>",
                    "<MX><MType>3</MType><Err>1</Err></MX>"},
        RequestCase{"BadPropertyNumber", "<MX><MType>3</MType><PropId>1</PropId></MX>",
                    "<MX><MType>3</MType><Err>2</Err></MX>"},
        RequestCase{"Write", "<MX><MType>4</MType><PropSet>811234</PropSet></MX>", "<MX><MType>4</MType><Err>0</Err></MX>"},
        RequestCase{"WriteWithoutNumber", "<MX><MType>4</MType><PropSet>x</PropSet></MX>",
                    "<MX><MType>4</MType><Err>2</Err></MX>"},
        RequestCase{"PropertyId", "<MX><MType>5</MType><PropId>81</PropId></MX>", "<MX><MType>5</MType><Err>0</Err></MX>"},
        RequestCase{"ScanningOn", "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>",
                    "<MX><MType>6</MType><Err>0</Err></MX>"},
        RequestCase{"OtherExec", "<MX><MType>6</MType><Exec>3</Exec><Param1>1</Param1></MX>",
                    "<MX><MType>6</MType><Err>1</Err></MX>"},
        RequestCase{"BadParam", "<MX><MType>6</MType><Exec>0</Exec><Param1>2</Param1></MX>",
                    "<MX><MType>6</MType><Err>2</Err></MX>"},
        RequestCase{"DataFromHost", "<MX><MType>2</MType></MX>", "<MX><MType>2</MType><Err>1</Err></MX>"},
        RequestCase{"JunkInFront", "zz<MX><MType>0</MType></MX>", "<MX><MType>0</MType><Err>0</Err><MVer>V9</MVer></MX>"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(ScannerModelTest, WritesAreKeptAndScanningFollowsTheHost) {
    ScannerModel model(DeviceInformation{});
    EXPECT_FALSE(model.ScanningOn());
    // The first two characters are the property number and the rest is the value: 8142 sets 81 to
    // 42.
    model.HandleRequest("<MX><MType>4</MType><PropSet>8142</PropSet></MX>");
    EXPECT_EQ(model.Property("81"), "42");
    EXPECT_EQ(model.HandleRequest("<MX><MType>3</MType><PropId>81</PropId></MX>"),
              "<MX><MType>3</MType><Err>0</Err><PropSet>8142</PropSet></MX>");
    model.HandleRequest("<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>");
    EXPECT_TRUE(model.ScanningOn());
    // A power cycle switches scanning off again but keeps written properties, so a host has to
    // turn scanning on anew.
    model.PowerCycle();
    EXPECT_FALSE(model.ScanningOn());
    EXPECT_EQ(model.Property("81"), "42");
    // An unknown property gives no value at all, which differs from one that is empty.
    EXPECT_EQ(model.Property("99"), std::nullopt);
}

TEST(ScannerModelTest, MutedAndErrorAnswersAreCountedButChangeNothing) {
    ScannerModel model(DeviceInformation{});
    model.SetMuted(true);
    // While muted, the model neither answers nor obeys, but it still counts the request.
    EXPECT_EQ(model.HandleRequest("<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>"), std::nullopt);
    EXPECT_FALSE(model.ScanningOn());
    model.SetMuted(false);
    model.SetErrorCode(7);
    // The forced code replaces the answer to a request that would otherwise succeed, and scanning
    // stays off to match.
    EXPECT_EQ(model.HandleRequest("<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>"),
              "<MX><MType>6</MType><Err>7</Err></MX>");
    EXPECT_EQ(model.HandleRequest("<MX><MType>4</MType><PropSet>819</PropSet></MX>"),
              "<MX><MType>4</MType><Err>7</Err></MX>");
    EXPECT_FALSE(model.ScanningOn());
    // The refused write of 819 would have set the property to 9; it still has its starting value.
    EXPECT_EQ(model.Property("81"), "0");
    // One request came while muted and one under the error code, which makes 2.
    EXPECT_EQ(model.RequestCount(6), 2u);
    EXPECT_EQ(model.RequestCount(4), 1u);
    EXPECT_EQ(model.RequestCount(0), 0u);
    // Not a request at all: no answer, no count.
    EXPECT_EQ(model.HandleRequest("<MX><Exec>0</Exec></MX>"), std::nullopt);
    EXPECT_EQ(model.HandleRequest("hello"), std::nullopt);
    // A number that is no message type is answered with 0, and the two texts above were not
    // counted under it either.
    EXPECT_EQ(model.RequestCount(-1), 0u);
}

}  // namespace
}  // namespace virtual_scanner
