// Claim, release, enabling, the batch handler, health and statistics of one session, driven as
// the service object drives it, against scanners over in-memory connections.
#include "service_object/claim/tests/ClaimFixture.h"

#include "scan_data/SymbologyCodeTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ClaimTesting {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The cases below without parameters share this class. The session comes into being at the first
// Session() call, which copies the fixture's timings and hooks into its dependencies, so those
// have to be set before it. A Set made earlier only writes the member, as there is no session to
// tell yet. Labels wait in the queue until a test switches DataEventEnabled on, which lets
// DataCount be checked before anything is delivered.
class ClaimSessionTest : public ClaimFixture, public testing::Test {};

// --- claim and release -------------------------------------------------------------------

struct NoScannerCase {
    // Becomes the last part of the generated test name, so it keeps to letters, digits and
    // underscores and has to be unique within the suite.
    const char* name;
    bool plugged;
    // The scanner is there and can be opened but never answers, so the claim gets as far as the
    // handshake and fails there.
    bool mute;
};

class ClaimWithoutScanner : public ClaimFixture, public testing::TestWithParam<NoScannerCase> {};

TEST_P(ClaimWithoutScanner, FailsFastAndLeavesTheIdleDefaults) {
    bench.plugged = GetParam().plugged;
    bench.peer.mute = GetParam().mute;
    // Both values differ from what is expected after the failed claim. Without them the checks of
    // PowerNotify and PowerState below could pass although the claim had reset nothing.
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    Set(&SharedMembers::PowerState, OPOS_PS_ONLINE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Session().Claim());
    // Only catches a claim that hangs: no scanner is nothing to wait for, a mute one the settle
    // pause and one handshake time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
    EXPECT_EQ(Get(&SharedMembers::PowerNotify), OPOS_PN_DISABLED);
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_UNKNOWN);
    EXPECT_EQ(Get(&SharedMembers::CapPowerReporting), OPOS_PR_STANDARD);
    EXPECT_EQ(Name(), u"Morvantix Barcode Scanner");
    EXPECT_EQ(bench.OpenConnections(), 0);
    EXPECT_EQ(hub->Started(), 0);
    // The same session object is still usable after the failure and answers as one that was never
    // claimed.
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_E_NOTCLAIMED);
    EXPECT_FALSE(Session().Release());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClaimWithoutScanner,
                         testing::Values(NoScannerCase{"unplugged", false, false},
                                         NoScannerCase{"no_handshake", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClaimSessionTest, ClaimTwiceOpensNothingNewAndReleaseRestoresTheDefaults) {
    EXPECT_FALSE(Session().Release());  // not claimed
    ASSERT_TRUE(Session().Claim());
    // A repeated claim reports success from the state it finds. The counts below show it: still
    // one connection and one monitor start.
    EXPECT_TRUE(Session().Claim());
    EXPECT_EQ(bench.Connections().size(), 1u);
    EXPECT_EQ(hub->Started(), 1);
    EXPECT_EQ(Get(&SharedMembers::Claimed), 1);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);
    EXPECT_EQ(Name(), u"Morvantix MV200 Scanner");
    EXPECT_EQ(Description(), u"Morvantix MV200 Barcode Scanner");

    EXPECT_TRUE(Session().Release());
    EXPECT_FALSE(Session().Release());
    EXPECT_EQ(Get(&SharedMembers::Claimed), 0);
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
    EXPECT_EQ(Name(), u"Morvantix Barcode Scanner");
    EXPECT_EQ(Description(), u"Morvantix Barcode Scanner");
    EXPECT_EQ(bench.OpenConnections(), 0);
    EXPECT_EQ(Session().DataCount(), 0);
}

// Each claim assembles its device stack once, for the device name the service object was
// opened with then: a later open under another name claims another scanner.
TEST_F(ClaimSessionTest, EachClaimAssemblesItsStackForTheDeviceNameOfTheOpen) {
    Session().SetDeviceName(u"Counter");
    ASSERT_TRUE(Session().Claim());
    // Claiming while claimed must not assemble again. If it did, assembledFor would hold
    // u"Counter" twice and the comparison at the end, which checks number and order, would fail.
    EXPECT_TRUE(Session().Claim());
    ASSERT_TRUE(Session().Release());
    Session().SetDeviceName(u"Handheld");
    ASSERT_TRUE(Session().Claim());
    ASSERT_TRUE(Session().Release());
    EXPECT_EQ(assembledFor, (std::vector<std::u16string>{u"Counter", u"Handheld"}));
}

struct TextsCase {
    const char* name;
    std::string model;
    std::u16string deviceName;
    // Only the length is compared, in characters: 10 for "Morvantix ", then the model, then 16 for
    // " Barcode Scanner", cut at 128.
    size_t descriptionLength;
};

class DeviceTextsFromModel : public ClaimFixture, public testing::TestWithParam<TextsCase> {};

TEST_P(DeviceTextsFromModel, AreBuiltAndCut) {
    bench.model = GetParam().model;
    ASSERT_TRUE(Session().Claim());
    EXPECT_EQ(Name(), GetParam().deviceName);
    EXPECT_EQ(Description().size(), GetParam().descriptionLength);
    EXPECT_EQ(Description().substr(0, 10), u"Morvantix ");
}

// For MV200 the description has 10 + 5 + 16 = 31 characters. Twenty M make a name of 10 + 20 + 8 =
// 38, cut to 30, so " Scanner" is lost whole, while the description of 46 still fits. Two hundred
// M would give 226 and are cut to 128. An empty model leaves both spaces standing, hence the
// double space in the name and 26 for the description.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTextsFromModel,
    testing::Values(TextsCase{"short", "MV200", u"Morvantix MV200 Scanner", 31},
                    TextsCase{"name_cut_at_30", std::string(20, 'M'), u"Morvantix MMMMMMMMMMMMMMMMMMMM", 46},
                    TextsCase{"description_cut_at_128", std::string(200, 'M'),
                              u"Morvantix MMMMMMMMMMMMMMMMMMMM", 128},
                    TextsCase{"empty_model", "", u"Morvantix  Scanner", 26}),
    [](const auto& info) { return std::string(info.param.name); });

// --- enabling ------------------------------------------------------------------------------

TEST_F(ClaimSessionTest, EnablingTwiceSendsScanningOnOnceAndAnyOtherValueDisables) {
    ASSERT_TRUE(Session().Claim());
    EXPECT_EQ(Session().SetDeviceEnabled(0), OPOS_SUCCESS);  // already disabled: still 0
    Set(&SharedMembers::PowerNotify, OPOS_PN_ENABLED);
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
    EXPECT_EQ(bench.Count(kScanningOn), 1);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 1);
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_ONLINE);

    // The device is still enabled on the first pass, so its enabling sends nothing; the second and
    // third passes each switch scanning on again. With the one from above that makes three
    // scanning-on commands against three scanning-off. The disabling of the already disabled
    // device at the start must not have sent one either, or the second count would be four.
    for (const int32_t value : {2, -1, 0}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
        EXPECT_EQ(Session().SetDeviceEnabled(value), OPOS_SUCCESS);
        EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);
        EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_UNKNOWN);
    }
    EXPECT_EQ(bench.Count(kScanningOn), 3);
    EXPECT_EQ(bench.Count(kScanningOff), 3);
    EXPECT_EQ(bench.Latest()->UnlockedTransfers(), 0);
}

TEST_F(ClaimSessionTest, RefusedScanningOnGives111AndLeavesTheDeviceDisabled) {
    ASSERT_TRUE(Session().Claim());
    // The scanner still answers, but with an error, unlike the mute scanner that lets the request
    // time out.
    bench.peer.err = 5;
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_E_FAILURE);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);
    bench.peer.err = 0;
    bench.Scan({"110ignored"});
    // A count of 0 means something only once the reader has taken the scan in; without this wait
    // the check could pass because the bytes were still on their way.
    ASSERT_TRUE(bench.Latest()->WaitUntilConsumed());
    EXPECT_EQ(Session().DataCount(), 0);
    EXPECT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
}

// --- the batch handler ---------------------------------------------------------------------

TEST_F(ClaimSessionTest, GoodEmptyGoodQueuesErrorsAroundTheLabelsAndSetsTheErrorState) {
    ClaimAndEnable();
    owner.checkLocks = true;  // only the event thread calls out here, after the batch is in
    // All three messages go out in one Send, so that the batch handler sees the broken one between
    // two good labels.
    bench.Send(Transmission::Testing::DataMessage("110first") + BrokenMessage() +
               Transmission::Testing::DataMessage("110second"));
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::State) == OPOS_S_ERROR; }));
    // Only the labels count; the error events queued around them do not.
    EXPECT_EQ(Session().DataCount(), 2);

    // Delivering a data event switches DataEventEnabled off again, so the handler has to switch it
    // back on for the second label and the closing error to follow. It is installed before the
    // first Set, because that Set may wake the event thread at once.
    OnData([&] { Set(&SharedMembers::DataEventEnabled, 1); });
    Set(&SharedMembers::DataEventEnabled, 1);
    EXPECT_THAT(LogOf(4), ElementsAre("error 3 rc 106/0 offered 13", "data first", "data second",
                                      "error 2 rc 106/0 offered 12"));
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
    EXPECT_EQ(Session().DataCount(), 0);
    EXPECT_FALSE(owner.lockHeldDuringCall);
}

TEST_F(ClaimSessionTest, OnlyABrokenMessageQueuesOneInputErrorInFront) {
    ClaimAndEnable(OPOS_PN_ENABLED);
    // A status update already waiting: the error goes in front of it.
    Set(&SharedMembers::FreezeEvents, 1);
    // The bench changes before the monitor reports, here and at the return, so that the session
    // finds the scanner in the state it is told about. Waiting for each PowerState keeps the two
    // changes apart and fixes the order of the two status updates in the queue.
    bench.plugged = false;
    hub->Notify(false);
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::PowerState) == OPOS_PS_OFF_OFFLINE; }));
    bench.plugged = true;
    hub->Notify(true);
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::PowerState) == OPOS_PS_ONLINE; }));
    bench.Send(BrokenMessage());
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::State) == OPOS_S_ERROR; }));
    // Done while events are still frozen. The other way round, the status updates could go out
    // while the error was still held back by DataEventEnabled, and the log would not show the
    // order of the queue.
    Set(&SharedMembers::DataEventEnabled, 1);
    Set(&SharedMembers::FreezeEvents, 0);
    // With no labels in the batch there is just the one error 2; the error 3 of the mixed batch
    // above, which goes ahead of the labels, is not queued.
    EXPECT_THAT(LogOf(3), ElementsAre("error 2 rc 106/0 offered 12", "status 2004", "status 2001"));
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);
}

struct AutoDisableCase {
    const char* name;
    // Each text starts with a three-character symbology code, followed by the label itself.
    std::vector<std::string> texts;
    // The labels that should be queued: texts with a code missing from the table are dropped and
    // not counted.
    int32_t dataCount;
};

class AutoDisable : public ClaimFixture, public testing::TestWithParam<AutoDisableCase> {};

// The first batch disables the device, whatever it held; its labels are still delivered.
TEST_P(AutoDisable, DisablesOnTheFirstBatch) {
    // The cases rest on 997 being absent from the table. If it were ever added, the expected
    // counts would be wrong, so the test stops here with a clear cause.
    ASSERT_FALSE(SymbologyCodeTable::Instance().Find("997").has_value());
    ClaimAndEnable(OPOS_PN_ENABLED);
    Set(&SharedMembers::AutoDisable, 1);
    bench.Scan(GetParam().texts);
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::DeviceEnabled) == 0; }));
    // Read without waiting, as is the DataCount below: by the time DeviceEnabled shows 0, the
    // scanning-off command must have been sent and the labels of the batch queued.
    EXPECT_EQ(bench.Count(kScanningOff), 1);
    EXPECT_EQ(Get(&SharedMembers::PowerState), OPOS_PS_UNKNOWN);
    EXPECT_EQ(Name(), u"Morvantix MV200 Scanner");
    EXPECT_EQ(Session().DataCount(), GetParam().dataCount);

    // Scanning is off: a further scan is not taken in.
    bench.Scan({"110late"});
    ASSERT_TRUE(bench.Latest()->WaitUntilConsumed());
    EXPECT_EQ(Session().DataCount(), GetParam().dataCount);

    OnData([&] { Set(&SharedMembers::DataEventEnabled, 1); });
    Set(&SharedMembers::DataEventEnabled, 1);
    std::vector<std::string> expected;
    for (const auto& text : GetParam().texts) {
        // Mirrors what the session keeps: the mixed case gives just "data two". With unknown codes
        // only, nothing is expected and LogOf(0) returns at once.
        if (text.rfind("110", 0) == 0) expected.push_back("data " + text.substr(3));
    }
    EXPECT_EQ(LogOf(expected.size()), expected);
    // Statistics are refused on a disabled device, so it is enabled again before the good scans
    // are read.
    ASSERT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
    std::string document;
    ASSERT_EQ(Session().RetrieveStatistics("GoodScanCount", document), OPOS_SUCCESS);
    EXPECT_THAT(document, HasSubstr("<Value>" + std::to_string(GetParam().dataCount) + "</Value>"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoDisable,
                         testing::Values(AutoDisableCase{"labels", {"110one", "110two"}, 2},
                                         AutoDisableCase{"unknown_codes_only", {"997one", "997two"}, 0},
                                         AutoDisableCase{"mixed", {"997one", "110two"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A scan comes with the scanning-on answer and its batch disables the device again before
// the enabling thread is back (it lets the reader have the lock first): the device ends up
// disabled, DeviceEnabled says so, and enabling again switches scanning on again.
TEST_F(ClaimSessionTest, AutoDisableByAScanThatCameWithTheScanningOnAnswer) {
    ASSERT_TRUE(Session().Claim());
    Set(&SharedMembers::AutoDisable, 1);
    bench.SendBehindScanningOn(Transmission::Testing::DataMessage("110first"));
    bench.YieldToReaderAfter(kScanningOn);
    // Kept in a variable and asserted only after both bench hooks are taken off, as the second
    // enabling below must run without a scan behind its answer; AutoDisable is still on and would
    // switch the device off again.
    const int32_t result = Session().SetDeviceEnabled(1);
    bench.YieldToReaderAfter("");
    bench.SendBehindScanningOn("");
    ASSERT_EQ(result, OPOS_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return Session().DataCount() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return bench.Count(kScanningOff) == 1; }));
    // The enabling call has returned by now, so this also catches it writing 1 over the 0 that the
    // batch had set.
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 0);

    ASSERT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);
    // If the session still took itself for enabled, the second call would send nothing and the
    // count would stay at 1.
    EXPECT_EQ(bench.Count(kScanningOn), 2);
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 1);
}

TEST_F(ClaimSessionTest, ClearInputAndClearInputProperties) {
    EXPECT_EQ(Session().ClearInput(), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(Session().ClearInputProperties(), OPOS_E_NOTCLAIMED);
    ClaimAndEnable();
    bench.Scan({"110one", "110two"});
    bench.Send(BrokenMessage());
    ASSERT_TRUE(WaitUntil([&] { return Get(&SharedMembers::State) == OPOS_S_ERROR; }));
    bench.Scan({"110three"});
    // The error state does not stop the intake: the third label joins the two that came before the
    // broken message.
    ASSERT_TRUE(WaitUntil([&] { return Session().DataCount() == 3; }));
    EXPECT_EQ(Session().ClearInput(), OPOS_SUCCESS);
    EXPECT_EQ(Session().DataCount(), 0);
    EXPECT_EQ(Get(&SharedMembers::State), OPOS_S_IDLE);

    bench.Scan({"110four"});
    ASSERT_TRUE(WaitUntil([&] { return Session().DataCount() == 1; }));
    Set(&SharedMembers::DataEventEnabled, 1);
    EXPECT_THAT(LogOf(1), ElementsAre("data four"));  // nothing of before the clear
    EXPECT_EQ(Get(&SharedMembers::ScanDataType), SCAN_SDT_Code128);
    EXPECT_EQ(Session().ClearInputProperties(), OPOS_SUCCESS);
    EXPECT_EQ(Get(&SharedMembers::ScanDataType), 0);
    // ScanData and ScanDataLabel are arrays, which Get cannot read, so the lock is taken by hand.
    // Get and Set take the same non-recursive mutex and must not be called while this guard lives.
    std::lock_guard<std::mutex> guard(owner.members.membersLock);
    EXPECT_EQ(owner.members.ScanData[0], u'\0');
    EXPECT_EQ(owner.members.ScanDataLabel[0], u'\0');
}

// --- health and statistics -------------------------------------------------------------------

TEST_F(ClaimSessionTest, CheckHealthByState) {
    std::u16string text = u"unchanged";
    Set(&SharedMembers::State, OPOS_S_CLOSED);
    EXPECT_EQ(Session().CheckHealth(OPOS_CH_INTERNAL, text), OPOS_E_CLOSED);
    EXPECT_EQ(text, u"unchanged");
    Set(&SharedMembers::State, OPOS_S_IDLE);
    EXPECT_EQ(Session().CheckHealth(OPOS_CH_INTERNAL, text), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(text, u"Device NOT claimed");
    ASSERT_TRUE(Session().Claim());
    EXPECT_EQ(Session().CheckHealth(OPOS_CH_INTERNAL, text), OPOS_E_DISABLED);
    EXPECT_EQ(text, u"Device NOT enabled");
    ASSERT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);

    struct Case {
        int32_t level;
        bool mute;
        int32_t result;
        std::u16string text;
    };
    for (const Case& c : {Case{OPOS_CH_INTERNAL, false, OPOS_SUCCESS, u"Internal HCheck: Successful"},
                          Case{OPOS_CH_EXTERNAL, false, OPOS_E_ILLEGAL, u"Check Level NOT supported"},
                          Case{OPOS_CH_INTERACTIVE, false, OPOS_E_ILLEGAL, u"Check Level NOT supported"},
                          Case{OPOS_CH_INTERNAL, true, OPOS_E_FAILURE, u"Internal HCheck: Failure"}}) {
        SCOPED_TRACE(c.level);
        // Only the internal check asks the scanner, so a mute one turns the same level from
        // success into failure.
        bench.peer.mute = c.mute;
        EXPECT_EQ(Session().CheckHealth(c.level, text), c.result);
        EXPECT_EQ(text, c.text);
    }
    bench.peer.mute = false;
    EXPECT_EQ(Get(&SharedMembers::DeviceEnabled), 1);  // a failed check leaves it enabled
}

TEST_F(ClaimSessionTest, StatisticsReachTheStoreAndTheScanner) {
    std::string document = "kept";
    EXPECT_EQ(Session().RetrieveStatistics("", document), OPOS_E_NOTCLAIMED);
    ASSERT_TRUE(Session().Claim());
    EXPECT_EQ(Session().RetrieveStatistics("", document), OPOS_E_DISABLED);
    EXPECT_EQ(Session().UpdateStatistics("GoodScanCount=1"), OPOS_E_DISABLED);
    ASSERT_EQ(Session().SetDeviceEnabled(1), OPOS_SUCCESS);

    bench.Scan({"110a", "110b", "110c"});
    ASSERT_TRUE(WaitUntil([&] { return Session().DataCount() == 3; }));
    // A list of nothing but blanks counts as empty and asks for the whole document, which is why
    // the model and the category are in it too.
    ASSERT_EQ(Session().RetrieveStatistics(" \t ", document), OPOS_SUCCESS);
    EXPECT_THAT(document, HasSubstr("<Value>3</Value>"));
    EXPECT_THAT(document, HasSubstr("<ModelName>MV200</ModelName>"));
    EXPECT_THAT(document, HasSubstr("<DeviceCategory UPOS=\"Scanner\" />"));

    // Blanks around the entry are trimmed. The value 12 goes to the store and also to the scanner,
    // where the command carries the property number and the value run together: 81 and 12 make
    // 8112.
    EXPECT_EQ(Session().UpdateStatistics("\tGoodScanCount=12 "), OPOS_SUCCESS);
    // The scanner's own copy: its property 81.
    EXPECT_EQ(bench.CountContaining("<PropSet>8112</PropSet>"), 1) << testing::PrintToString(bench.Latest()->Requests());
    EXPECT_EQ(Session().ResetStatistics("GoodScanCount"), OPOS_SUCCESS);
    ASSERT_EQ(Session().RetrieveStatistics("U_", document), OPOS_SUCCESS);
    EXPECT_THAT(document, HasSubstr("<Value>0</Value>"));
    // Filled again because the successful calls above overwrote it; a failing retrieval has to
    // leave the caller's text alone.
    document = "kept";
    EXPECT_EQ(Session().RetrieveStatistics("NoSuchName", document), OPOS_E_FAILURE);
    EXPECT_EQ(document, "kept");
    // The name exists in the document but is a text about the device and not a counter, so
    // resetting it is refused.
    EXPECT_EQ(Session().ResetStatistics("ModelName"), OPOS_E_FAILURE);
}

}  // namespace
}  // namespace ClaimTesting
