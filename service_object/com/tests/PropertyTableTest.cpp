/*
 * Checks the functions that read and write the scanner's properties by index, on a plain
 * ScannerSOMembers and a fake for the hooks. A test first brings the members into a state, closed
 * as constructed or open through Open(), and then makes a call. It compares three separate
 * answers: the returned outcome, the ResultCode left in the members, and the value that was stored
 * or handed back. Writes to the gates of event delivery must also reach the hooks after
 * membersLock has been released. The last tests work on the members alone, for text limits and the
 * reset.
 */
#include "service_object/com/PropertyTable.h"
#include "service_object/com/ServiceTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <thread>

namespace {

// Answers the table's questions from preset fields and counts the calls, so a test can also show
// that a hook was not called.
class FakeHooks : public PropertyHooks {
public:
    int32_t DataCount() override { return dataCount; }
    // Records the value and returns the preset result without touching the members. A test with
    // this fake therefore sees what the table does with the result, not the enabling itself.
    int32_t SetDeviceEnabled(int32_t value) override {
        ++enableCalls;
        lastEnableValue = value;
        return enableResult;
    }
    // The event thread's wake: it takes other locks, so membersLock must be free by then
    // (checked where no other thread holds it; the probe is a thread of its own).
    void EventGatesChanged() override {
        // Counted before the early return, so the number is right in tests that leave the probe
        // off as well.
        ++gateWrites;
        // Off by default. The two-threaded test writes DataEventEnabled 20000 times; with the
        // probe on, each of those wakes would start a thread and could find the lock rightly held
        // by the other side.
        if (!probeLock) return;
        bool free = false;
        // Calling try_lock on a std::mutex that the calling thread already holds is undefined, so
        // a second thread has to ask.
        std::thread probe([&] {
            free = members->membersLock.try_lock();
            // A std::mutex must be released by the thread that took it, so this happens inside the
            // probe. The table needs the lock again at its next access.
            if (free) members->membersLock.unlock();
        });
        // The join orders the probe's write to the local flag before the read below.
        probe.join();
        // Nothing sets this back to false, so one wake under the lock is enough to fail the check
        // at the end.
        if (!free) wokenUnderLock = true;
    }
    // Not owned. The fixture's constructor sets it, and it is used only when probeLock is on.
    ScannerSOMembers* members = nullptr;
    bool probeLock = false;
    int gateWrites = 0;
    bool wokenUnderLock = false;
    int32_t dataCount = 0;
    int32_t enableResult = OPOS_SUCCESS;
    int enableCalls = 0;
    int32_t lastEnableValue = 0;
};

class PropertyTableTest : public testing::Test {
protected:
    // The state after a successful open: the defaults first, then both result fields. Claimed and
    // DeviceEnabled are set by hand in the tests that need them.
    void Open() {
        members.ApplyOpenDefaults();
        members.openResult = OPOS_SUCCESS;
        members.ResultCode = OPOS_SUCCESS;
    }
    int32_t Number(int32_t index) {
        // A value that no test expects, so a read that reports Value without storing anything
        // fails at the caller's comparison.
        int32_t value = -12345;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. The
        // index is printed to tell which property failed.
        EXPECT_EQ(GetPropertyNumber(members, hooks, index, value), PropertyOutcome::Value) << index;
        return value;
    }
    PropertyTableTest() { hooks.members = &members; }
    ScannerSOMembers members;
    FakeHooks hooks;
};

// ---- closed --------------------------------------------------------------------------------

TEST_F(PropertyTableTest, OnAClosedObjectEveryMethodAnswers101AndTouchesNothingElse) {
    // Differs from the 1 written below, so a store in spite of the refusal would show.
    members.DataEventEnabled = 0;
    int32_t number = 77;
    std::u16string text = u"untouched";
    // Cleared before the call, and again before the next three, because each refusal leaves
    // OPOS_E_CLOSED behind. Otherwise a later check could pass on the code left by an earlier
    // call.
    members.ResultCode = 0;
    EXPECT_EQ(GetPropertyNumber(members, hooks, PIDX_State, number), PropertyOutcome::Closed);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(members.ResultCode, OPOS_E_CLOSED);

    members.ResultCode = 0;
    EXPECT_EQ(SetPropertyNumber(members, hooks, PIDX_DataEventEnabled, 1), PropertyOutcome::Closed);
    EXPECT_EQ(members.DataEventEnabled, 0);
    EXPECT_EQ(members.ResultCode, OPOS_E_CLOSED);

    members.ResultCode = 0;
    EXPECT_EQ(GetPropertyString(members, PIDX_DeviceName, text), PropertyOutcome::Closed);
    EXPECT_EQ(text, u"untouched");
    EXPECT_EQ(members.ResultCode, OPOS_E_CLOSED);

    members.ResultCode = 0;
    EXPECT_EQ(SetPropertyString(members, PIDX_DeviceName), PropertyOutcome::Closed);
    EXPECT_EQ(members.ResultCode, OPOS_E_CLOSED);

    // Even an index outside the table: the closed state is looked at first.
    EXPECT_EQ(GetPropertyNumber(members, hooks, INT32_MIN, number), PropertyOutcome::Closed);
    EXPECT_EQ(SetPropertyNumber(members, hooks, INT32_MAX, 0), PropertyOutcome::Closed);
    EXPECT_EQ(hooks.enableCalls, 0);
}

// ---- numeric reads -------------------------------------------------------------------------

struct NumberCase {
    int32_t index;
    int32_t expected;
};

class OpenNumberTest : public PropertyTableTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(OpenNumberTest, AnswersTheMemberWithoutChangingResultCode) {
    Open();
    // The PIDX_ResultCode row expects this same 42, so the two have to change together. For the
    // other rows it shows that a successful read does not put OPOS_SUCCESS there.
    members.ResultCode = 42;
    EXPECT_EQ(Number(GetParam().index), GetParam().expected);
    EXPECT_EQ(members.ResultCode, 42);
}

// The rows are read right after Open(), so they fix the defaults of an opened object as well as
// the mapping from index to member. CapPowerReporting, for example, is OPOS_PR_STANDARD here and
// OPOS_PR_NONE after a reset.
INSTANTIATE_TEST_SUITE_P(
    AfterOpen, OpenNumberTest,
    testing::Values(NumberCase{PIDX_Claimed, 0}, NumberCase{PIDX_DataEventEnabled, 0},
                    NumberCase{PIDX_DeviceEnabled, 0}, NumberCase{PIDX_FreezeEvents, 0},
                    NumberCase{PIDX_ResultCode, 42}, NumberCase{PIDX_ResultCodeExtended, 0},
                    NumberCase{PIDX_ServiceObjectVersion, 1014002}, NumberCase{PIDX_State, OPOS_S_IDLE},
                    NumberCase{PIDX_AutoDisable, 0}, NumberCase{PIDX_BinaryConversion, OPOS_BC_NONE},
                    NumberCase{PIDX_DataCount, 0}, NumberCase{PIDX_PowerNotify, OPOS_PN_DISABLED},
                    NumberCase{PIDX_PowerState, OPOS_PS_UNKNOWN}, NumberCase{PIDX_CapPowerReporting, OPOS_PR_STANDARD},
                    NumberCase{PIDX_CapStatisticsReporting, 1}, NumberCase{PIDX_CapUpdateStatistics, 1},
                    NumberCase{PIDX_CapCompareFirmwareVersion, 0}, NumberCase{PIDX_CapUpdateFirmware, 0},
                    NumberCase{PIDXScan_DecodeData, 0}, NumberCase{PIDXScan_ScanDataType, SCAN_SDT_UNKNOWN}));

TEST_F(PropertyTableTest, DataCountComesFromTheInputQueue) {
    Open();
    // Set in the hook alone, so an answer taken from a stored member would not be 3.
    hooks.dataCount = 3;
    EXPECT_EQ(Number(PIDX_DataCount), 3);
}

class UnknownNumberIndexTest : public PropertyTableTest, public testing::WithParamInterface<int32_t> {};

TEST_P(UnknownNumberIndexTest, ReadIsInvalidAndChangesNothing) {
    Open();
    members.ResultCode = 42;
    int32_t value = 77;
    EXPECT_EQ(GetPropertyNumber(members, hooks, GetParam(), value), PropertyOutcome::InvalidIndex);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(members.ResultCode, 42);
}

// Reads and writes differ here although both return InvalidIndex: the read above leaves ResultCode
// at 42, while the write replaces it with OPOS_E_ILLEGAL.
TEST_P(UnknownNumberIndexTest, WriteIsInvalidWithResult106) {
    Open();
    EXPECT_EQ(SetPropertyNumber(members, hooks, GetParam(), 1), PropertyOutcome::InvalidIndex);
    EXPECT_EQ(members.ResultCode, OPOS_E_ILLEGAL);
}

// PIDX_DeviceName and PIDXScan_ScanData are real properties, but they are strings, and the numeric
// functions have to refuse them. The two extremes would overflow or land outside in a lookup that
// did unchecked arithmetic on the index.
INSTANTIATE_TEST_SUITE_P(OutsideTheTable, UnknownNumberIndexTest,
                         testing::Values(PIDX_OutputID, 0, -1, 15, 500, 506, 10000, 10003, PIDX_DeviceName,
                                         PIDXScan_ScanData, INT32_MIN, INT32_MAX));

// ---- numeric writes ------------------------------------------------------------------------

struct WriteCase {
    // Becomes part of the gtest test name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    int32_t index;
    int32_t value;
    // Tells whether the index can be written, not whether the value was accepted. BinaryConversion
    // 3 gives Value and Claimed gives InvalidIndex, yet both leave OPOS_E_ILLEGAL in ResultCode.
    PropertyOutcome outcome;
    int32_t resultCode;
    int32_t readBack;  // the property's value afterwards
    bool wakesEvents;  // a gate of event delivery was written: the event thread must hear of it
};

class OpenWriteTest : public PropertyTableTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(OpenWriteTest, StoresOrRefusesAsTheTableSays) {
    const WriteCase& c = GetParam();
    Open();
    // Matches no row's resultCode, so the check below shows that every one of these writes,
    // accepted or refused, sets ResultCode.
    members.ResultCode = 42;
    // No other thread runs in this test, so a failed probe can only mean that the table still
    // holds the lock.
    hooks.probeLock = true;
    EXPECT_EQ(SetPropertyNumber(members, hooks, c.index, c.value), c.outcome);
    EXPECT_EQ(members.ResultCode, c.resultCode);
    EXPECT_EQ(Number(c.index), c.readBack);
    // Exactly one wake for a stored gate value and none otherwise. The read just before must not
    // wake anything either.
    EXPECT_EQ(hooks.gateWrites, c.wakesEvents ? 1 : 0);
    EXPECT_FALSE(hooks.wokenUnderLock);
}

// A refused row reads back the open default: DeviceEnabled 1 on an unclaimed object gives
// OPOS_E_NOTCLAIMED, reads back 0 and wakes nobody. AutoDisable and DecodeData are stored, but
// they are not gates and wake nobody either.
INSTANTIATE_TEST_SUITE_P(
    OnAnOpenUnclaimedObject, OpenWriteTest,
    testing::Values(
        // Flags are stored exactly as written.
        WriteCase{"DataEventEnabled5", PIDX_DataEventEnabled, 5, PropertyOutcome::Value, 0, 5, true},
        WriteCase{"FreezeEventsNegative", PIDX_FreezeEvents, -1, PropertyOutcome::Value, 0, -1, true},
        WriteCase{"AutoDisable", PIDX_AutoDisable, 1, PropertyOutcome::Value, 0, 1, false},
        WriteCase{"DecodeDataMax", PIDXScan_DecodeData, INT32_MAX, PropertyOutcome::Value, 0, INT32_MAX, false},
        WriteCase{"BinaryConversionNibble", PIDX_BinaryConversion, OPOS_BC_NIBBLE, PropertyOutcome::Value, 0, 1, false},
        WriteCase{"BinaryConversionDecimal", PIDX_BinaryConversion, OPOS_BC_DECIMAL, PropertyOutcome::Value, 0, 2, false},
        WriteCase{"BinaryConversion3", PIDX_BinaryConversion, 3, PropertyOutcome::Value, OPOS_E_ILLEGAL, 0, false},
        WriteCase{"BinaryConversionNegative", PIDX_BinaryConversion, -1, PropertyOutcome::Value, OPOS_E_ILLEGAL, 0, false},
        WriteCase{"PowerNotifyUnclaimed", PIDX_PowerNotify, OPOS_PN_ENABLED, PropertyOutcome::Value, 0, 1, true},
        WriteCase{"DeviceEnabledUnclaimed", PIDX_DeviceEnabled, 1, PropertyOutcome::Value, OPOS_E_NOTCLAIMED, 0, false},
        // Read-only properties.
        WriteCase{"Claimed", PIDX_Claimed, 0, PropertyOutcome::InvalidIndex, OPOS_E_ILLEGAL, 0, false},
        WriteCase{"State", PIDX_State, 2, PropertyOutcome::InvalidIndex, OPOS_E_ILLEGAL, OPOS_S_IDLE, false},
        WriteCase{"ServiceObjectVersion", PIDX_ServiceObjectVersion, 1, PropertyOutcome::InvalidIndex,
                  OPOS_E_ILLEGAL, 1014002, false},
        WriteCase{"PowerState", PIDX_PowerState, OPOS_PS_ONLINE, PropertyOutcome::InvalidIndex, OPOS_E_ILLEGAL,
                  OPOS_PS_UNKNOWN, false},
        WriteCase{"CapUpdateFirmware", PIDX_CapUpdateFirmware, 1, PropertyOutcome::InvalidIndex, OPOS_E_ILLEGAL, 0, false},
        WriteCase{"ScanDataType", PIDXScan_ScanDataType, 101, PropertyOutcome::InvalidIndex, OPOS_E_ILLEGAL, 0, false},
        WriteCase{"DataCount", PIDX_DataCount, 9, PropertyOutcome::InvalidIndex, OPOS_E_ILLEGAL, 0, false}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(PropertyTableTest, ResultCodeIsNotWritableAndReportsTheRefusal) {
    Open();
    EXPECT_EQ(SetPropertyNumber(members, hooks, PIDX_ResultCode, 0), PropertyOutcome::InvalidIndex);
    // The refused write still changes the property, though not to the value asked for: 0 was
    // written, and the refusal's own code is read back.
    EXPECT_EQ(Number(PIDX_ResultCode), OPOS_E_ILLEGAL);
}

TEST_F(PropertyTableTest, DeviceEnabledOnAClaimedDeviceRunsTheEnablingProcedure) {
    Open();
    members.Claimed = 1;
    // Differs from the fake's default of success, so the code found in ResultCode must come from
    // the hook. A failed enabling still gives the outcome Value, as the index itself was valid.
    hooks.enableResult = OPOS_E_NOHARDWARE;
    EXPECT_EQ(SetPropertyNumber(members, hooks, PIDX_DeviceEnabled, 1), PropertyOutcome::Value);
    EXPECT_EQ(hooks.enableCalls, 1);
    EXPECT_EQ(hooks.lastEnableValue, 1);
    EXPECT_EQ(members.ResultCode, OPOS_E_NOHARDWARE);
}

TEST_F(PropertyTableTest, PowerNotifyIsRefusedOnlyWhileClaimedAndEnabled) {
    Open();
    members.Claimed = 1;
    // Claimed alone does not block the write. The refusal further down needs DeviceEnabled as
    // well.
    EXPECT_EQ(SetPropertyNumber(members, hooks, PIDX_PowerNotify, 1), PropertyOutcome::Value);
    EXPECT_EQ(members.ResultCode, OPOS_SUCCESS);
    EXPECT_EQ(members.PowerNotify, 1);

    members.DeviceEnabled = 1;
    // Writes 0 over the stored 1. Writing 1 again could not tell a refusal from a store.
    EXPECT_EQ(SetPropertyNumber(members, hooks, PIDX_PowerNotify, 0), PropertyOutcome::Value);
    EXPECT_EQ(members.ResultCode, OPOS_E_ILLEGAL);
    EXPECT_EQ(members.PowerNotify, 1);
}

// ---- strings ---------------------------------------------------------------------------------

struct StringCase {
    int32_t index;
    // A view is enough, because the rows point at string literals, which live for the whole run.
    std::u16string_view expected;
};

class OpenStringTest : public PropertyTableTest, public testing::WithParamInterface<StringCase> {};

TEST_P(OpenStringTest, AnswersTheTextWithoutChangingResultCode) {
    Open();
    members.ResultCode = 42;
    std::u16string text;
    EXPECT_EQ(GetPropertyString(members, GetParam().index, text), PropertyOutcome::Value);
    EXPECT_EQ(text, GetParam().expected);
    EXPECT_EQ(members.ResultCode, 42);
}

INSTANTIATE_TEST_SUITE_P(AfterOpen, OpenStringTest,
                         testing::Values(StringCase{PIDX_CheckHealthText, u""},
                                         StringCase{PIDX_DeviceDescription, u"Morvantix Barcode Scanner"},
                                         StringCase{PIDX_DeviceName, u"Morvantix Barcode Scanner"},
                                         StringCase{PIDX_ServiceObjectDescription,
                                                    u"Morvantix OPOS Scanner (Barcode) Service Object"},
                                         StringCase{PIDXScan_ScanData, u""}, StringCase{PIDXScan_ScanDataLabel, u""}));

TEST_F(PropertyTableTest, StringReadsOutsideTheTableAreInvalidAndChangeNothing) {
    Open();
    members.ResultCode = 42;
    // PIDX_State is a valid numeric index and is refused here, just as the numeric functions
    // refuse PIDX_DeviceName.
    for (int32_t index : {0, PIDX_State, 1000000, 1000005, 1010003, INT32_MIN, INT32_MAX}) {
        // Made anew in each pass, so an index that changes the text is reported under its own
        // number.
        std::u16string text = u"untouched";
        EXPECT_EQ(GetPropertyString(members, index, text), PropertyOutcome::InvalidIndex) << index;
        EXPECT_EQ(text, u"untouched");
    }
    EXPECT_EQ(members.ResultCode, 42);
}

TEST_F(PropertyTableTest, StringWritesSucceedAndStoreNothing) {
    Open();
    // Unlike numeric writes, string writes do not check the index: 0 and both extremes succeed
    // too. The function takes no text, so there is nothing it could store.
    for (int32_t index : {PIDX_DeviceName, PIDX_CheckHealthText, PIDXScan_ScanData, 0, INT32_MIN, INT32_MAX}) {
        members.ResultCode = 42;
        EXPECT_EQ(SetPropertyString(members, index), PropertyOutcome::Value);
        EXPECT_EQ(members.ResultCode, OPOS_SUCCESS);
    }
    std::u16string name;
    GetPropertyString(members, PIDX_DeviceName, name);
    EXPECT_EQ(name, u"Morvantix Barcode Scanner");
}

TEST_F(PropertyTableTest, ScanTextsEndAtTheirBufferEvenWithoutATerminator) {
    Open();
    // Leaves no terminator in the buffer, so a read that looked only for one would run past the
    // end. The expected length is the full capacity: no place is kept back for a terminator.
    for (char16_t& c : members.ScanData) c = u'7';
    std::u16string text;
    ASSERT_EQ(GetPropertyString(members, PIDXScan_ScanData, text), PropertyOutcome::Value);
    EXPECT_EQ(text.size(), kScanPropertyCapacity);
}

TEST_F(PropertyTableTest, TheTableTakesTheMembersLockAgainstOtherThreads) {
    // Another thread (the event thread, once claimed) clears DataEventEnabled under the lock
    // while the caller's thread writes and reads it through the table.
    Open();
    std::thread eventThread([this] {
        for (int i = 0; i < 20000; ++i) {
            // Taken anew in each pass and not around the loop, so that the two threads can
            // interleave.
            std::lock_guard<std::mutex> lock(members.membersLock);
            members.DataEventEnabled = 0;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        SetPropertyNumber(members, hooks, PIDX_DataEventEnabled, 1);
        const int32_t value = Number(PIDX_DataEventEnabled);
        // Both values are right, since the other thread may clear the flag between the write and
        // the read. Anything else would mean a broken access.
        ASSERT_TRUE(value == 0 || value == 1);
    }
    eventThread.join();
}

// ---- members -------------------------------------------------------------------------------------

TEST(ScannerSOMembersTest, TextsAreCutToTheirLimits) {
    ScannerSOMembers members;
    // The limits differ from text to text and count characters without a terminator: 100 become
    // 30, 200 become 128 and 128 become 127. The last input is just one too long, which catches a
    // limit that is off by one.
    members.DeviceName.Assign(std::u16string(100, u'n'));
    members.DeviceDescription.Assign(std::u16string(200, u'd'));
    members.CheckHealthText.Assign(std::u16string(128, u'c'));
    EXPECT_EQ(members.DeviceName.View().size(), 30u);
    EXPECT_EQ(members.DeviceDescription.View().size(), 128u);
    EXPECT_EQ(members.CheckHealthText.View().size(), 127u);
    // A shorter text after a longer one: the other 25 characters of the old 30 must not show up
    // behind it.
    members.DeviceName.Assign(u"short");
    EXPECT_EQ(members.DeviceName.View(), u"short");
}

TEST(ScannerSOMembersTest, ResetBringsEveryMemberBackToItsInitialValue) {
    ScannerSOMembers members;
    members.ApplyOpenDefaults();
    // The fields set from here on get values that differ from their initial ones. A field already
    // at its initial value could not show that the reset had missed it.
    members.Claimed = members.DeviceEnabled = members.DataEventEnabled = members.FreezeEvents = 1;
    members.coFrozen = members.AutoDisable = members.DecodeData = 1;
    members.BinaryConversion = OPOS_BC_DECIMAL;
    members.PowerNotify = 1;
    members.PowerState = OPOS_PS_ONLINE;
    members.ScanData[0] = members.ScanDataLabel[0] = u'x';
    members.ScanDataType = 101;
    members.DeviceName.Assign(u"Morvantix MX1 Scanner");
    members.openResult = members.ResultCode = 0;
    members.CheckHealthText.Assign(u"Device NOT claimed");

    members.ResetToInitialValues();
    const ScannerSOMembers fresh;
    EXPECT_EQ(members.Claimed, fresh.Claimed);
    EXPECT_EQ(members.DeviceEnabled, 0);
    EXPECT_EQ(members.DataEventEnabled, 0);
    EXPECT_EQ(members.FreezeEvents, 0);
    EXPECT_EQ(members.coFrozen, 0);
    EXPECT_EQ(members.AutoDisable, 0);
    EXPECT_EQ(members.DecodeData, 0);
    EXPECT_EQ(members.BinaryConversion, 0);
    // Not set by hand above: State and CapPowerReporting were changed by ApplyOpenDefaults, and
    // the reset has to undo that too.
    EXPECT_EQ(members.State, OPOS_S_CLOSED);
    EXPECT_EQ(members.CapPowerReporting, OPOS_PR_NONE);
    EXPECT_EQ(members.PowerNotify, 0);
    EXPECT_EQ(members.PowerState, OPOS_PS_UNKNOWN);
    EXPECT_EQ(members.ScanData[0], u'\0');
    EXPECT_EQ(members.ScanDataLabel[0], u'\0');
    EXPECT_EQ(members.ScanDataType, 0);
    EXPECT_EQ(members.DeviceName.View(), u"Morvantix Barcode Scanner");
    EXPECT_EQ(members.DeviceDescription.View(), u"Morvantix Barcode Scanner");
    // The object counts as closed again, so Open() sets both of these to OPOS_SUCCESS after
    // applying the defaults.
    EXPECT_EQ(members.openResult, OPOS_E_CLOSED);
    EXPECT_EQ(members.ResultCode, OPOS_E_CLOSED);
    EXPECT_EQ(members.CheckHealthText.View(), u"");
    // These two are 1 after a reset as well as after an open, unlike CapPowerReporting.
    EXPECT_EQ(members.CapStatisticsReporting, 1);
    EXPECT_EQ(members.CapUpdateStatistics, 1);
}

}  // namespace
