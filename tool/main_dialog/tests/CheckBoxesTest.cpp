// The check boxes that write one property, and "Always Enable Data Event".
#include "tool/main_dialog/tests/MainDialogFixture.h"

#include "tool/main_dialog/MainDialogIds.h"

namespace tool::testing {
namespace {

using namespace opos_client;

// One row per check box: the item to click, the property and argument type its write must use, and
// the report text for each direction.
struct BoxCase {
    const char* name;
    int box;
    DISPID property;
    VARTYPE type;
    long checkedValue;  // as the argument reads: VT_BOOL true is -1, PowerNotify enabled is 1
    const wchar_t* trueEntry;
    const wchar_t* falseEntry;
};

class PropertyBoxes : public MainDialogTest, public ::testing::WithParamInterface<BoxCase> {
protected:
    // Checks the write at the given position among the writes to this row's property, counting
    // from 0. The size is asserted before the element is touched. A failed ASSERT leaves only this
    // helper, so the calling test still runs on. The type is compared first because it decides
    // whether the argument is read as a Bool or as a Long.
    void ExpectWrite(size_t index, long value) {
        const auto writes = CallsOf(GetParam().property, DISPATCH_PROPERTYPUT);
        ASSERT_GT(writes.size(), index);
        ASSERT_EQ(writes[index].types, std::vector<VARTYPE>{GetParam().type});
        EXPECT_EQ(GetParam().type == VT_BOOL ? writes[index].Bool(0) : writes[index].Long(0), value);
    }
};

TEST_P(PropertyBoxes, AcceptedWritesFollowTheBox) {
    const BoxCase& c = GetParam();
    Click(c.box);
    EXPECT_TRUE(Checked(c.box));
    ExpectWrite(0, c.checkedValue);
    // One second later, so the two entries can be told apart: the uncheck is stamped 10:00:01 and
    // must stand above the check of 10:00:00.
    clock.Set(10, 0, 1);
    Click(c.box);
    EXPECT_FALSE(Checked(c.box));
    // Unchecking writes 0 for both argument types, since VARIANT_FALSE is 0 as well.
    ExpectWrite(1, 0);
    EXPECT_EQ(Report(), std::wstring(L"[10:00:01] ") + c.falseEntry + L" , Result Code : OPOS_SUCCESS\r\n\r\n" +
                            L"[10:00:00] " + c.trueEntry + L" , Result Code : OPOS_SUCCESS\r\n\r\n");
}

TEST_P(PropertyBoxes, RefusedWriteReturnsTheBoxToItsOldState) {
    const BoxCase& c = GetParam();
    // Scripts the result code that is read after the write; 101 appears in the report as
    // OPOS_E_CLOSED.
    control->SetLong(kResultCode, 101);
    Click(c.box);
    EXPECT_FALSE(Checked(c.box));
    // The write was sent although it was refused: the result code afterwards, not a check
    // beforehand, decides the state of the box.
    ExpectWrite(0, c.checkedValue);
    EXPECT_EQ(Report(), std::wstring(L"[10:00:00] ") + c.trueEntry + L" , Result Code : OPOS_E_CLOSED\r\n\r\n");

    // From checked, a refused uncheck leaves it checked.
    control->SetLong(kResultCode, 0);
    // This click is accepted and checks the box, which gives the refused uncheck below a checked
    // state to return to.
    Click(c.box);
    control->SetLong(kResultCode, 106);
    Click(c.box);
    EXPECT_TRUE(Checked(c.box));
}

// PowerNotify is the one row with a VT_I4 argument, so its checked value is 1 where the others
// expect -1. The row's name becomes the end of the test's name, as in
// Boxes/PropertyBoxes.AcceptedWritesFollowTheBox/PowerNotify, and so must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PropertyBoxes,
    ::testing::Values(BoxCase{"EnableDataEvent", IDC_ENABLE_DATA_EVENT, kDataEventEnabled, VT_BOOL, VARIANT_TRUE,
                              L"Scanner: Set Data Event Enabled : True", L"Scanner: Set Data Event Enabled : False"},
                      BoxCase{"DecodeData", IDC_DECODE_DATA, kDecodeData, VT_BOOL, VARIANT_TRUE,
                              L"Scanner: Set Decode Data : True", L"Scanner: Set Decode Data : False"},
                      BoxCase{"AutoDisable", IDC_AUTO_DISABLE, kAutoDisable, VT_BOOL, VARIANT_TRUE,
                              L"Scanner: Set Auto Disable : True", L"Scanner: Set Auto Disable : False"},
                      BoxCase{"FreezeEvents", IDC_FREEZE_EVENTS, kFreezeEvents, VT_BOOL, VARIANT_TRUE,
                              L"Scanner: Set Freeze Events : True", L"Scanner: Set Freeze Events : False"},
                      BoxCase{"PowerNotify", IDC_POWER_NOTIFY, kPowerNotify, VT_I4, 1,
                              L"Scanner: Set Power Notify : True", L"Scanner: Set Power Notify : False"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, EnableDataEventRefreshesTheDataEventPane) {
    // Scripted before the click because the pane shows what the control answers, not the mark in
    // the box.
    control->SetBool(kDataEventEnabled, VARIANT_TRUE);
    Click(IDC_ENABLE_DATA_EVENT);
    EXPECT_EQ(Pane(1), L"Data Event Enabled : True");
}

TEST_F(MainDialogTest, AlwaysEnableDataEventLocksEnableDataEventOnUntilSwitchedOff) {
    control->SetBool(kDataEventEnabled, VARIANT_TRUE);
    Click(IDC_ALWAYS_ENABLE_DATA_EVENT);
    EXPECT_TRUE(Checked(IDC_ALWAYS_ENABLE_DATA_EVENT));
    EXPECT_TRUE(Checked(IDC_ENABLE_DATA_EVENT));
    EXPECT_FALSE(Enabled(IDC_ENABLE_DATA_EVENT));
    ASSERT_EQ(CallsOf(kDataEventEnabled).size(), 2u);  // the write, then the pane's read
    EXPECT_EQ(CallsOf(kDataEventEnabled)[0].Bool(0), VARIANT_TRUE);
    EXPECT_EQ(Report(), L"[10:00:00] Scanner: Set Data Event Enabled : True , Result Code : OPOS_SUCCESS\r\n\r\n");
    EXPECT_EQ(Pane(1), L"Data Event Enabled : True");

    // Switching it off writes nothing; Enable Data Event is usable again and keeps its mark.
    control->ClearCalls();
    // Now the control's answer differs from the mark: the pane must turn to False while Enable
    // Data Event stays checked.
    control->SetBool(kDataEventEnabled, VARIANT_FALSE);
    Click(IDC_ALWAYS_ENABLE_DATA_EVENT);
    EXPECT_FALSE(Checked(IDC_ALWAYS_ENABLE_DATA_EVENT));
    EXPECT_TRUE(Checked(IDC_ENABLE_DATA_EVENT));
    EXPECT_TRUE(Enabled(IDC_ENABLE_DATA_EVENT));
    // The single call is the pane's read, so neither a write nor a ResultCode read took place.
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].kind, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Pane(1), L"Data Event Enabled : False");
    // The search starts at 1 to pass over the stamp of the first entry at position 0; another hit
    // would be a second entry.
    EXPECT_EQ(Report().find(L"[10:00:00]", 1), std::wstring::npos);  // still one entry
}

TEST_F(MainDialogTest, AlwaysEnableDataEventRefusedLeavesBothBoxesAsTheyWere) {
    control->SetLong(kResultCode, 101);
    Click(IDC_ALWAYS_ENABLE_DATA_EVENT);
    EXPECT_FALSE(Checked(IDC_ALWAYS_ENABLE_DATA_EVENT));
    EXPECT_FALSE(Checked(IDC_ENABLE_DATA_EVENT));
    // The lock on Enable Data Event belongs to an accepted write only, so after a refusal the box
    // must still be usable.
    EXPECT_TRUE(Enabled(IDC_ENABLE_DATA_EVENT));
    EXPECT_EQ(Report(), L"[10:00:00] Scanner: Set Data Event Enabled : True , Result Code : OPOS_E_CLOSED\r\n\r\n");
}

}  // namespace
}  // namespace tool::testing
