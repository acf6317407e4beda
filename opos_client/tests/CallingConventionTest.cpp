// COposScanner against the scripted fake: every member is one Invoke with the member's DISPID,
// invoke kind and argument types; VT_BOOL, BSTR and the by-reference statistics buffer follow
// the calling convention; COM-level failures arrive as ComError with the control's text.
#include "opos_client/COposScanner.h"
#include "opos_client/ControlDispids.h"
#include "opos_client/testing/FakeScannerControl.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComError.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace opos_client {
namespace {

using platform::com::ComError;
using platform::com::ComPtr;
using platform::com::UniqueBstr;
using testing::FakeControlPtr;
using testing::FakeScannerControl;

class ScannerOnFake : public ::testing::Test {
protected:
    // Declared first so that COM is initialized before the fake and the scanner exist and is left
    // only after both are gone, since members are destroyed in reverse order.
    platform::com::ComApartment apartment_;
    FakeControlPtr fake_ = FakeScannerControl::Create();
    // The scanner gets the fake's IDispatch directly, so no factory or connection point takes part
    // in these tests.
    COposScanner scanner_{ComPtr<IDispatch>(static_cast<IDispatch*>(fake_.Get()))};
};

// One row of the table: a call on the scanner and what the fake must have recorded for it.
// argumentTypes is in declared order, like RecordedCall::types.
struct MemberCase {
    const char* name;
    std::function<void(COposScanner&)> call;
    // The rows give plain numbers instead of the ControlDispids constants, so the expectation does
    // not move along when a constant is edited.
    DISPID id;
    WORD kind;
    std::vector<VARTYPE> argumentTypes;
};

// GoogleTest finds this by argument-dependent lookup and prints the member's name for a failing
// case instead of the struct's raw bytes.
void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.name; }

constexpr WORD kGet = DISPATCH_PROPERTYGET, kPut = DISPATCH_PROPERTYPUT, kMethod = DISPATCH_METHOD;

// A property that can be written has two rows with the same DISPID and different kinds. The
// argument values matter little here, since only types are compared: TRUE is an int in C++, so
// VT_BOOL in a row shows that the wrapper converts it. Names also become test names, so they must
// be unique and made of letters, digits and underscores. A new member has to be known to the
// fake's IsMember as well, or the fake refuses the call.
const MemberCase kMembers[] = {
    {"GetAutoDisable", [](COposScanner& s) { s.GetAutoDisable(); }, 10, kGet, {}},
    {"SetAutoDisable", [](COposScanner& s) { s.SetAutoDisable(TRUE); }, 10, kPut, {VT_BOOL}},
    {"GetBinaryConversion", [](COposScanner& s) { s.GetBinaryConversion(); }, 11, kGet, {}},
    {"SetBinaryConversion", [](COposScanner& s) { s.SetBinaryConversion(2); }, 11, kPut, {VT_I4}},
    {"GetCapPowerReporting", [](COposScanner& s) { s.GetCapPowerReporting(); }, 12, kGet, {}},
    {"GetCheckHealthText", [](COposScanner& s) { s.GetCheckHealthText(); }, 13, kGet, {}},
    {"GetClaimed", [](COposScanner& s) { s.GetClaimed(); }, 14, kGet, {}},
    {"GetDataCount", [](COposScanner& s) { s.GetDataCount(); }, 15, kGet, {}},
    {"GetDataEventEnabled", [](COposScanner& s) { s.GetDataEventEnabled(); }, 16, kGet, {}},
    {"SetDataEventEnabled", [](COposScanner& s) { s.SetDataEventEnabled(TRUE); }, 16, kPut, {VT_BOOL}},
    {"GetDeviceEnabled", [](COposScanner& s) { s.GetDeviceEnabled(); }, 17, kGet, {}},
    {"SetDeviceEnabled", [](COposScanner& s) { s.SetDeviceEnabled(FALSE); }, 17, kPut, {VT_BOOL}},
    {"GetFreezeEvents", [](COposScanner& s) { s.GetFreezeEvents(); }, 18, kGet, {}},
    {"SetFreezeEvents", [](COposScanner& s) { s.SetFreezeEvents(TRUE); }, 18, kPut, {VT_BOOL}},
    {"GetPowerNotify", [](COposScanner& s) { s.GetPowerNotify(); }, 20, kGet, {}},
    {"SetPowerNotify", [](COposScanner& s) { s.SetPowerNotify(1); }, 20, kPut, {VT_I4}},
    {"GetPowerState", [](COposScanner& s) { s.GetPowerState(); }, 21, kGet, {}},
    {"GetResultCode", [](COposScanner& s) { s.GetResultCode(); }, 22, kGet, {}},
    {"GetResultCodeExtended", [](COposScanner& s) { s.GetResultCodeExtended(); }, 23, kGet, {}},
    {"GetState", [](COposScanner& s) { s.GetState(); }, 24, kGet, {}},
    {"GetControlObjectDescription", [](COposScanner& s) { s.GetControlObjectDescription(); }, 25, kGet, {}},
    {"GetControlObjectVersion", [](COposScanner& s) { s.GetControlObjectVersion(); }, 26, kGet, {}},
    {"GetServiceObjectDescription", [](COposScanner& s) { s.GetServiceObjectDescription(); }, 27, kGet, {}},
    {"GetServiceObjectVersion", [](COposScanner& s) { s.GetServiceObjectVersion(); }, 28, kGet, {}},
    {"GetDeviceDescription", [](COposScanner& s) { s.GetDeviceDescription(); }, 29, kGet, {}},
    {"GetDeviceName", [](COposScanner& s) { s.GetDeviceName(); }, 30, kGet, {}},
    {"CheckHealth", [](COposScanner& s) { s.CheckHealth(1); }, 31, kMethod, {VT_I4}},
    {"ClaimDevice", [](COposScanner& s) { s.ClaimDevice(6000); }, 32, kMethod, {VT_I4}},
    {"ClearInput", [](COposScanner& s) { s.ClearInput(); }, 33, kMethod, {}},
    {"Close", [](COposScanner& s) { s.Close(); }, 35, kMethod, {}},
    {"Open", [](COposScanner& s) { s.Open(L"MorvantixScanner"); }, 37, kMethod, {VT_BSTR}},
    {"ReleaseDevice", [](COposScanner& s) { s.ReleaseDevice(); }, 38, kMethod, {}},
    {"GetCapStatisticsReporting", [](COposScanner& s) { s.GetCapStatisticsReporting(); }, 39, kGet, {}},
    {"GetCapUpdateStatistics", [](COposScanner& s) { s.GetCapUpdateStatistics(); }, 40, kGet, {}},
    {"ResetStatistics", [](COposScanner& s) { s.ResetStatistics(L"x"); }, 41, kMethod, {VT_BSTR}},
    {"RetrieveStatistics",
     [](COposScanner& s) {
         // The call needs a real variable, because the control may replace the string that the
         // buffer holds.
         UniqueBstr buffer(L"x");
         s.RetrieveStatistics(buffer);
     },
     42, kMethod, {VT_BYREF | VT_BSTR}},
    {"UpdateStatistics", [](COposScanner& s) { s.UpdateStatistics(L"x"); }, 43, kMethod, {VT_BSTR}},
    {"GetCapCompareFirmwareVersion", [](COposScanner& s) { s.GetCapCompareFirmwareVersion(); }, 44, kGet, {}},
    {"GetCapUpdateFirmware", [](COposScanner& s) { s.GetCapUpdateFirmware(); }, 45, kGet, {}},
    {"ClearInputProperties", [](COposScanner& s) { s.ClearInputProperties(); }, 48, kMethod, {}},
    {"GetOpenResult", [](COposScanner& s) { s.GetOpenResult(); }, 49, kGet, {}},
    {"GetDecodeData", [](COposScanner& s) { s.GetDecodeData(); }, 50, kGet, {}},
    {"SetDecodeData", [](COposScanner& s) { s.SetDecodeData(TRUE); }, 50, kPut, {VT_BOOL}},
    {"GetScanData", [](COposScanner& s) { s.GetScanData(); }, 51, kGet, {}},
    {"GetScanDataLabel", [](COposScanner& s) { s.GetScanDataLabel(); }, 52, kGet, {}},
    {"GetScanDataType", [](COposScanner& s) { s.GetScanDataType(); }, 53, kGet, {}},
};

class EveryMember : public ScannerOnFake, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(EveryMember, IsOneInvokeWithItsDispidKindAndArgumentTypes) {
    const MemberCase& c = GetParam();
    c.call(scanner_);
    // Exactly one call: an extra query, such as reading ResultCode after a method, would fail
    // here. ASSERT stops the test before Calls()[0] is read from an empty list.
    ASSERT_EQ(fake_->Calls().size(), 1u);
    const testing::RecordedCall& call = fake_->Calls()[0];
    EXPECT_EQ(call.id, c.id);
    EXPECT_EQ(call.kind, c.kind);
    // Comparing the whole vectors checks the number of arguments as well as their types.
    EXPECT_EQ(call.types, c.argumentTypes);
    if (c.kind == kPut) {
        // A write names its value DISPID_PROPERTYPUT, as IDispatch requires, and wants no result.
        EXPECT_EQ(call.named, std::vector<DISPID>{DISPID_PROPERTYPUT});
        EXPECT_FALSE(call.wantedResult);
    } else {
        EXPECT_TRUE(call.named.empty());
        // Methods must ask for a result just as reads do, including those whose result the table's
        // lambda ignores.
        EXPECT_TRUE(call.wantedResult);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, EveryMember, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- VT_BOOL both ways ---------------------------------------------------------------------------

struct BoolRead {
    // The raw 16-bit value the control answers, next to the BOOL the scanner must return for it.
    VARIANT_BOOL answered;
    BOOL read;
};

class BoolReads : public ScannerOnFake, public ::testing::WithParamInterface<BoolRead> {};

TEST_P(BoolReads, AnyNonZeroVariantBoolReadsAsOne) {
    // Two different members get the same answer, so the rule is checked on more than a single
    // getter.
    fake_->SetBool(kClaimed, GetParam().answered);
    fake_->SetBool(kCapUpdateFirmware, GetParam().answered);
    EXPECT_EQ(scanner_.GetClaimed(), GetParam().read);
    EXPECT_EQ(scanner_.GetCapUpdateFirmware(), GetParam().read);
}

// 1 and 0x7FFF are the telling cases: a getter that compared with VARIANT_TRUE, which is -1, would
// read them as 0. The VARIANT_TRUE case catches one that passes -1 straight through, as 1 is
// expected.
INSTANTIATE_TEST_SUITE_P(Values, BoolReads,
                         ::testing::Values(BoolRead{VARIANT_TRUE, 1}, BoolRead{VARIANT_FALSE, 0}, BoolRead{1, 1},
                                           BoolRead{0x7FFF, 1}));

class BoolWrites : public ScannerOnFake, public ::testing::WithParamInterface<std::pair<BOOL, VARIANT_BOOL>> {};

TEST_P(BoolWrites, ZeroIsFalseAndAnyOtherBoolIsVariantTrue) {
    scanner_.SetDeviceEnabled(GetParam().first);
    scanner_.SetDecodeData(GetParam().first);
    // Both writes must be there before they are indexed below.
    ASSERT_EQ(fake_->Calls().size(), 2u);
    // Bool does not convert, so a 1 sent for TRUE would differ from VARIANT_TRUE (-1) and fail,
    // and so would an argument sent as VT_I4.
    EXPECT_EQ(fake_->Calls()[0].Bool(0), GetParam().second);
    EXPECT_EQ(fake_->Calls()[1].Bool(0), GetParam().second);
}

// 5 shows that a nonzero BOOL is normalized and not just narrowed to 16 bits, which would send 5.
INSTANTIATE_TEST_SUITE_P(Values, BoolWrites,
                         ::testing::Values(std::make_pair(FALSE, VARIANT_FALSE), std::make_pair(TRUE, VARIANT_TRUE),
                                           std::make_pair(BOOL{5}, VARIANT_TRUE), std::make_pair(BOOL{-1}, VARIANT_TRUE)));

// ---- values through the calls --------------------------------------------------------------------

TEST_F(ScannerOnFake, NumbersAndTextsPassUnchanged) {
    fake_->SetLong(kClaimDevice, 106);
    fake_->SetLong(kServiceObjectVersion, 1014002);
    // The length 4 is needed: built from the pointer alone, the string would end at the embedded
    // zero and hold just "A".
    fake_->SetString(kScanData, std::wstring(L"A\0B\u00e9", 4));
    fake_->SetLong(kScanDataType, -7);

    EXPECT_EQ(scanner_.ClaimDevice(6000), 106);
    // Nothing was scripted for Open, so the fake answers its typed zero, which arrives as 0.
    EXPECT_EQ(scanner_.Open(L"Name with spaces \u00fc"), 0);
    scanner_.SetPowerNotify(-3);
    EXPECT_EQ(scanner_.GetServiceObjectVersion(), 1014002);
    EXPECT_EQ(scanner_.GetScanData(), std::wstring(L"A\0B\u00e9", 4));  // embedded zero kept: BSTR length
    EXPECT_EQ(scanner_.GetScanDataType(), -7);
    EXPECT_EQ(scanner_.GetDeviceName(), L"");  // a null BSTR is the empty string

    // The first three calls were ClaimDevice, Open and SetPowerNotify, in that order, so they are
    // entries 0 to 2; the property reads follow from entry 3.
    const auto& calls = fake_->Calls();
    EXPECT_EQ(calls[0].Long(0), 6000);
    EXPECT_EQ(calls[1].Text(0), L"Name with spaces \u00fc");
    EXPECT_EQ(calls[2].Long(0), -3);
}

TEST_F(ScannerOnFake, RetrieveStatisticsHandsTheBufferInAndTakesTheControlsReplacement) {
    fake_->SetStatisticsReply(L"<UPOSStat/>");
    fake_->SetLong(kRetrieveStatistics, 0);
    // The string goes in as the request and is exchanged during the call: the fake frees it and
    // puts its reply in the same variable, which buffer then owns.
    UniqueBstr buffer(L"GoodScanCount");
    EXPECT_EQ(scanner_.RetrieveStatistics(buffer), 0);
    // Still the text that was sent, because the fake copies its arguments before it answers.
    EXPECT_EQ(fake_->Calls()[0].Text(0), L"GoodScanCount");
    EXPECT_EQ(buffer.View(), L"<UPOSStat/>");
}

TEST_F(ScannerOnFake, RetrieveStatisticsLeavesTheBufferWhenTheControlKeepsIt) {
    // No reply is scripted, so the fake skips the exchange and the buffer must come back as it
    // went in, although it was still passed by reference.
    UniqueBstr buffer(L"");
    EXPECT_EQ(scanner_.RetrieveStatistics(buffer), 0);
    EXPECT_EQ(fake_->Calls()[0].types, std::vector<VARTYPE>{VT_BYREF | VT_BSTR});
    EXPECT_EQ(buffer.View(), L"");
}

// ---- COM-level failures --------------------------------------------------------------------------

TEST_F(ScannerOnFake, ARaisedExceptionThrowsItsCodeAndDescription) {
    // The fake returns DISP_E_EXCEPTION and puts this code in the EXCEPINFO. The ComError must
    // carry the inner code, not DISP_E_EXCEPTION.
    fake_->Fail(kClaimDevice, E_ACCESSDENIED, L"The scanner is held by another program");
    try {
        scanner_.ClaimDevice(6000);
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
        FAIL() << "no ComError";
    } catch (const ComError& failure) {
        EXPECT_EQ(failure.Code(), E_ACCESSDENIED);
        EXPECT_EQ(failure.Description(), L"The scanner is held by another program");
        // Searched for instead of compared, so Text may hold more than the description.
        EXPECT_NE(failure.Text().find(L"The scanner is held by another program"), std::wstring::npos);
    }
    fake_->ClearFailure(kClaimDevice);
    EXPECT_EQ(scanner_.ClaimDevice(6000), 0);  // the next call is answered normally
}

TEST_F(ScannerOnFake, AFailingInvokeThrowsWithTheErrorObjectsDescription) {
    // With the last argument true, Invoke itself returns E_UNEXPECTED and fills no EXCEPINFO, so
    // the description can only come from the thread's error object. This case uses a property
    // write, where the one above used a method.
    fake_->Fail(kDeviceEnabled, E_UNEXPECTED, L"Described through IErrorInfo", true);
    try {
        scanner_.SetDeviceEnabled(TRUE);
        FAIL() << "no ComError";
    } catch (const ComError& failure) {
        EXPECT_EQ(failure.Code(), E_UNEXPECTED);
        EXPECT_EQ(failure.Description(), L"Described through IErrorInfo");
    }
}

TEST_F(ScannerOnFake, AnswersThatAreNotTheMembersTypeThrow) {
    // The text cannot be converted to VT_I4, so the getter must throw and not return a made-up 0.
    fake_->SetString(kDataCount, L"many");
    EXPECT_THROW(scanner_.GetDataCount(), ComError);
    fake_->SetString(kState, L"2");  // converts: a number in text is still the number
    EXPECT_EQ(scanner_.GetState(), 2);
}

TEST(ScannerWithoutControl, EveryCallThrowsInsteadOfCrashing) {
    // No fixture, and so no control: the scanner is default-constructed. One method, one read and
    // one write cover the three kinds of call.
    COposScanner scanner;
    EXPECT_THROW(scanner.Open(L"x"), ComError);
    EXPECT_THROW(scanner.GetResultCode(), ComError);
    EXPECT_THROW(scanner.SetDeviceEnabled(TRUE), ComError);
}

}  // namespace
}  // namespace opos_client
