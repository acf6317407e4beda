// MorvantixOposSO.dll as a control object sees it: created by ProgID, driven by name through
// IDispatch with VARIANT arguments, in the closed and the open state.
#include "platform/com/Bstr.h"
#include "opos/OposConstants.h"
#include "platform/com/ComApartment.h"
#include "service_object/com/MorvantixOposSO_i.h"
#include "service_object/com/tests/SoTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::com::ComPtr;
using platform::com::DispatchArguments;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;
using namespace so_testing;

// A stand-in for the control object's IDispatch that counts its references.
class CountedDispatch final : public IDispatch {
public:
    // Follows the COM rule for QueryInterface: a pointer handed out carries its own reference, and
    // a refusal sets the out pointer to null.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Reaching zero deletes nothing, because the tests keep these objects on the stack; the count
    // is there only to be read.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // No name resolves, so this object can show who holds a reference but cannot receive an event.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Starts at 1 for the test's own reference, so a reading of 2 means that one other holder
    // exists.
    ULONG references = 1;
};

// The VARIANT owns a reference of its own, taken here because its clean-up releases one. A null
// dispatch is allowed and gives VT_DISPATCH with a null pointer.
UniqueVariant DispatchArgument(IDispatch* dispatch) {
    UniqueVariant v;
    v->vt = VT_DISPATCH;
    v->pdispVal = dispatch;
    if (dispatch) dispatch->AddRef();
    return v;
}

// A VT_BSTR whose pointer is null, which COM treats as an empty string; it exercises the path
// where a method receives no buffer at all.
UniqueVariant NullString() {
    UniqueVariant v;
    v->vt = VT_BSTR;
    v->bstrVal = nullptr;
    return v;
}

// Loads and registers the DLL once for the suite, then hands each test new objects made through
// COM. The apartment and the module are shared by the whole suite, while the service objects
// belong to the single test.
class DispatchTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The apartment comes first, because the tests' COM calls need an initialised thread.
        apartment = new platform::com::ComApartment();
        module = ::LoadLibraryW(DllPath().c_str());
        ASSERT_NE(module, nullptr);
        // Registration is what lets NewObject find the class by its ProgID.
        ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
    }
    static void TearDownTestSuite() {
        // The order is the reverse of the set-up: Export looks the function up in the loaded
        // module, so unregistering has to come before FreeLibrary.
        EXPECT_EQ(Export("DllUnregisterServer")(), S_OK);
        ::FreeLibrary(module);
        // Deleted last, so that COM stays initialised on this thread until the DLL has been
        // unregistered and let go.
        delete apartment;
    }
    static HRESULT (*Export(const char* name))() {
        // The step through void (*)() keeps compilers from warning about a cast between unlike
        // function types. A name that is not exported comes back as a null pointer.
        return reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    }

    // Goes from ProgID to CLSID to an in-process object, as an application would. It uses EXPECT
    // and not ASSERT because a Google Test ASSERT can only be used in a function returning void; a
    // caller that needs the object checks it.
    static Driver NewObject() {
        CLSID clsid{};
        EXPECT_EQ(::CLSIDFromProgID(kProgId, &clsid), S_OK);
        ComPtr<IDispatch> so;
        EXPECT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, so.PutVoid()), S_OK);
        return Driver(so);
    }

    // Gives the object's own interface, past Invoke, so that a test can pass null result pointers,
    // which named calls through the driver do not let it do.
    static ComPtr<IMorvantixOPOSScannerSO> Direct(const Driver& driver) {
        ComPtr<IMorvantixOPOSScannerSO> so;
        EXPECT_EQ(driver.Get()->QueryInterface(__uuidof(IMorvantixOPOSScannerSO), so.PutVoid()), S_OK);
        return so;
    }

    // A pointer rather than an object, so that COM is entered and left in the suite's set-up and
    // tear-down and not during static initialisation.
    static platform::com::ComApartment* apartment;
    static HMODULE module;
};

platform::com::ComApartment* DispatchTest::apartment = nullptr;
HMODULE DispatchTest::module = nullptr;

TEST_F(DispatchTest, TheProgIdResolvesToTheClassAndCreatesIt) {
    CLSID clsid{}, versioned{};
    ASSERT_EQ(::CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_MorvantixOPOSScannerSO));
    // The versioned ProgID has to lead to the same class as the one without a version.
    ASSERT_EQ(::CLSIDFromProgID(L"Morvantix.OPOS.ScannerSO.1", &versioned), S_OK);
    EXPECT_TRUE(IsEqualCLSID(versioned, CLSID_MorvantixOPOSScannerSO));

    Driver so = NewObject();
    ASSERT_NE(so.Get(), nullptr);
    EXPECT_TRUE(Direct(so));
    UINT count = 0;
    EXPECT_EQ(so.Get()->GetTypeInfoCount(&count), S_OK);
    // A count of 1 is how IDispatch says that it provides type information.
    EXPECT_EQ(count, 1u);
}

// The position in the list is the contract: names[0] must have DISPID 1 and names[18] DISPID 19. A
// method inserted in the middle would shift those after it and break callers that have stored the
// numbers.
TEST_F(DispatchTest, TheNineteenMethodsHaveDispids1To19) {
    const wchar_t* names[] = {L"GetPropertyNumber", L"SetPropertyNumber", L"GetPropertyString",
                              L"SetPropertyString", L"OpenService", L"CloseService", L"ClaimDevice",
                              L"ReleaseDevice", L"CheckHealth", L"ClearInput", L"DirectIO", L"COFreezeEvents",
                              L"GetOpenResult", L"ClearInputProperties", L"RetrieveStatistics",
                              L"UpdateStatistics", L"ResetStatistics", L"CompareFirmwareVersion",
                              L"UpdateFirmware"};
    Driver so = NewObject();
    for (DISPID expected = 1; expected <= 19; ++expected) {
        EXPECT_EQ(platform::com::LookUpName(so.Get(), names[expected - 1]), expected) << expected;
    }
    EXPECT_EQ(platform::com::LookUpName(so.Get(), L"getpropertynumber"), 1);  // names are case-blind
    // SOData is a call that the service object makes on the control object, so it must not be
    // found here.
    EXPECT_EQ(platform::com::LookUpName(so.Get(), L"SOData"), DISPID_UNKNOWN);
}

// ---- every method, by name, with VARIANT arguments ---------------------------------------------

struct MethodCase {
    const char* label;
    const wchar_t* name;
    // A function and not a finished list, so that each call in the test is given newly built
    // arguments.
    std::function<void(DispatchArguments&)> arguments;
    LONG closedResult;  // the retval on a closed object; -1: the method has no result there
    LONG openResult;    // the retval on an open, unclaimed object
};

void NoArguments(DispatchArguments&) {}
std::function<void(DispatchArguments&)> Long(LONG value) {
    return [value](DispatchArguments& a) { a.Add(UniqueVariant::Int32(value)); };
}
// The lambda keeps the pointer and not a copy, so the text must outlive the table; the string
// literals used below do.
std::function<void(DispatchArguments&)> Text(const wchar_t* text) {
    return [text](DispatchArguments& a) { a.Add(UniqueVariant::String(text)); };
}

// One row for each method and argument choice, with the answer expected when closed and when open
// but unclaimed. In OPOS terms 101 is closed, 103 not claimed and 106 illegal.
const std::vector<MethodCase>& Methods() {
    static const std::vector<MethodCase> methods = {
        {"ClaimDevice", L"ClaimDevice", Long(1000), 101, 106},
        {"ReleaseDevice", L"ReleaseDevice", NoArguments, 101, 106},
        {"CheckHealth", L"CheckHealth", Long(1), 101, 103},
        {"CheckHealthExternal", L"CheckHealth", Long(2), 101, 103},
        {"ClearInput", L"ClearInput", NoArguments, 101, 103},
        {"ClearInputProperties", L"ClearInputProperties", NoArguments, 101, 103},
        {"UpdateStatistics", L"UpdateStatistics", Text(L"U_"), 101, 103},
        {"ResetStatistics", L"ResetStatistics", Text(L""), 101, 103},
        {"UpdateFirmware", L"UpdateFirmware", Text(L"C:\\fw.bin"), 101, 106},
        {"SetPropertyString", L"SetPropertyString", [](DispatchArguments& a) {
             // SetPropertyString has no return value, so both results are -1 and the test judges
             // it by ResultCode alone.
             a.Add(UniqueVariant::Int32(1000003)).Add(UniqueVariant::String(L"name"));
         }, -1, -1},
    };
    return methods;
}

class MethodTest : public DispatchTest, public testing::WithParamInterface<MethodCase> {};

// Calls the method in three situations: on a new object, on one that has been opened and closed,
// and on one that is open. The first two must give the same answer, which shows that closing
// leaves no trace of the open.
TEST_P(MethodTest, AnswersOnANewAClosedAndAnOpenObject) {
    const MethodCase& m = GetParam();
    Driver so = NewObject();
    for (int round = 0; round < 2; ++round) {  // a new object, then one opened and closed again
        DispatchArguments arguments;
        m.arguments(arguments);
        CallResult call = so.Call(m.name, arguments);
        ASSERT_EQ(call.hr, S_OK);
        // A row with -1 has no number to compare; that the call itself succeeded has already been
        // checked.
        if (m.closedResult >= 0) {
            EXPECT_EQ(call.Number(), m.closedResult) << "round " << round;
        }
        ASSERT_EQ(so.Open(), 0);
        EXPECT_EQ(so.Call(L"CloseService").Number(), 0);
    }

    ASSERT_EQ(so.Open(), 0);
    DispatchArguments arguments;
    m.arguments(arguments);
    CallResult call = so.Call(m.name, arguments);
    ASSERT_EQ(call.hr, S_OK);
    // For a row with -1 the expected ResultCode is 0, so a method without a return value must
    // still report success there. For ClearInput, say, both the return value and ResultCode must
    // be 103.
    const LONG expected = m.openResult >= 0 ? m.openResult : 0;
    if (m.openResult >= 0) {
        EXPECT_EQ(call.Number(), expected);
    }
    EXPECT_EQ(so.ResultCode(), expected);
    EXPECT_EQ(so.Call(L"GetPropertyNumber", 9).Number(), OPOS_S_IDLE);  // still open, not claimed
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores. That is why the second CheckHealth row has a label of its own.
INSTANTIATE_TEST_SUITE_P(AllMethods, MethodTest, testing::ValuesIn(Methods()),
                         [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.label); });

TEST_F(DispatchTest, CheckHealthTextSaysWhyBeforeAClaimAndStaysWhenClosed) {
    Driver so = NewObject();
    ASSERT_EQ(so.Open(), 0);
    // The refused check returns 103 and also leaves its reason in a property, which is read back
    // below.
    EXPECT_EQ(so.Call(L"CheckHealth", 1).Number(), 103);
    DispatchArguments index;
    index.Add(UniqueVariant::Int32(1000001));
    CallResult text = so.Call(L"GetPropertyString", index);
    ASSERT_EQ(text.result->vt, VT_BSTR);
    EXPECT_EQ(UniqueBstr::ViewOf(text.result->bstrVal), L"Device NOT claimed");
}

// Follows the open result through the object's life: 101 when new, 0 after a good open, 106 after
// a refused second open, and 101 again once closed.
TEST_F(DispatchTest, OpenCloseAndTheOpenResult) {
    Driver so = NewObject();
    EXPECT_EQ(so.Call(L"GetOpenResult").Number(), 101);
    EXPECT_EQ(so.Open(), 0);
    EXPECT_EQ(so.Call(L"GetOpenResult").Number(), 0);
    EXPECT_EQ(so.Call(L"GetPropertyNumber", 9).Number(), OPOS_S_IDLE);

    // A second open is refused, and the object stays open.
    EXPECT_EQ(so.Open(), 106);
    EXPECT_EQ(so.ResultCode(), 106);
    EXPECT_EQ(so.Call(L"GetOpenResult").Number(), 106);
    // The refusal is recorded in both result values, yet State still reads idle, so the first open
    // remains in force.
    EXPECT_EQ(so.Call(L"GetPropertyNumber", 9).Number(), OPOS_S_IDLE);

    // GetOpenResult leaves ResultCode alone.
    EXPECT_EQ(so.Call(L"ClearInput").Number(), 103);
    so.Call(L"GetOpenResult");
    EXPECT_EQ(so.ResultCode(), 103);

    EXPECT_EQ(so.Call(L"CloseService").Number(), 0);
    EXPECT_EQ(so.Call(L"GetOpenResult").Number(), 101);
    // Closing twice is an error the second time: the object is already closed and answers 101.
    EXPECT_EQ(so.Call(L"CloseService").Number(), 101);
}

// Changes the writable properties, closes, opens again and expects the starting values, so that
// one user's settings do not reach the next.
TEST_F(DispatchTest, CloseServiceBringsEveryPropertyBackAndCOFreezeEventsWritesNoResult) {
    Driver so = NewObject();
    ASSERT_EQ(so.Open(), 0);
    for (LONG index : {PIDX_DataEventEnabled, PIDX_FreezeEvents, PIDX_AutoDisable, PIDXScan_DecodeData}) {
        DispatchArguments write;
        // Writing 5 and reading 5 shows that these properties keep the number as given and do not
        // turn it into 1.
        write.Add(UniqueVariant::Int32(index)).Add(UniqueVariant::Int32(5));
        ASSERT_EQ(so.Call(L"SetPropertyNumber", write).hr, S_OK);
        EXPECT_EQ(so.Call(L"GetPropertyNumber", index).Number(), 5);
    }
    DispatchArguments conversion;
    // Set apart from the loop because this property accepts only its defined values, so 5 would
    // not do.
    conversion.Add(UniqueVariant::Int32(PIDX_BinaryConversion)).Add(UniqueVariant::Int32(OPOS_BC_DECIMAL));
    so.Call(L"SetPropertyNumber", conversion);

    DispatchArguments freeze;
    freeze.Add(UniqueVariant::Bool(true));
    // Puts a known nonzero code in ResultCode; had COFreezeEvents written a success, the 103 would
    // have become 0.
    so.Call(L"ClearInput");  // ResultCode 103
    ASSERT_EQ(so.Call(L"COFreezeEvents", freeze).hr, S_OK);
    EXPECT_EQ(so.ResultCode(), 103);

    ASSERT_EQ(so.Call(L"CloseService").Number(), 0);
    // A closed object gives no property values, so it has to be opened again before the reset can
    // be seen.
    ASSERT_EQ(so.Open(), 0);
    for (LONG index : {PIDX_DataEventEnabled, PIDX_FreezeEvents, PIDX_AutoDisable, PIDXScan_DecodeData,
                       PIDX_BinaryConversion, PIDX_Claimed, PIDX_DeviceEnabled}) {
        EXPECT_EQ(so.Call(L"GetPropertyNumber", index).Number(), 0) << index;
    }
}

TEST_F(DispatchTest, PropertiesOfAnOpenUnclaimedObject) {
    Driver so = NewObject();
    ASSERT_EQ(so.Open(), 0);
    // The OPOS form packs a version as major times 1000000 plus minor times 1000 plus build, so
    // 1014002 is 1.14.2. This number has to follow when the kit's version changes.
    EXPECT_EQ(so.Call(L"GetPropertyNumber", PIDX_ServiceObjectVersion).Number(), 1014002);
    EXPECT_EQ(so.Call(L"GetPropertyNumber", PIDX_CapPowerReporting).Number(), OPOS_PR_STANDARD);
    EXPECT_EQ(so.Call(L"GetPropertyNumber", PIDX_PowerState).Number(), OPOS_PS_UNKNOWN);
    EXPECT_EQ(so.Call(L"GetPropertyNumber", PIDX_DataCount).Number(), 0);
    // No claim has supplied the device's own texts yet, so name and description are both the
    // default. The scan data is empty but must still arrive as a BSTR.
    for (auto [index, text] : {std::pair<LONG, const wchar_t*>{PIDX_ServiceObjectDescription,
                                                                  L"Morvantix OPOS Scanner (Barcode) Service Object"},
                               {PIDX_DeviceName, L"Morvantix Barcode Scanner"},
                               {PIDX_DeviceDescription, L"Morvantix Barcode Scanner"},
                               {PIDXScan_ScanData, L""}}) {
        CallResult call = so.Call(L"GetPropertyString", index);
        ASSERT_EQ(call.hr, S_OK);
        ASSERT_EQ(call.result->vt, VT_BSTR);
        EXPECT_EQ(UniqueBstr::ViewOf(call.result->bstrVal), text);
    }

    // Outside the table: E_INVALIDARG, with ResultCode as the property table says.
    so.Call(L"ClearInput");  // ResultCode 103
    EXPECT_EQ(so.Call(L"GetPropertyNumber", PIDX_OutputID).hr, E_INVALIDARG);
    EXPECT_EQ(so.ResultCode(), 103);
    DispatchArguments readOnly;
    readOnly.Add(UniqueVariant::Int32(PIDX_Claimed)).Add(UniqueVariant::Int32(0));
    // Unlike a refused read, which left 103 in place, a refused write also changes ResultCode,
    // here to 106.
    EXPECT_EQ(so.Call(L"SetPropertyNumber", readOnly).hr, E_INVALIDARG);
    EXPECT_EQ(so.ResultCode(), 106);
    DispatchArguments badValue;
    badValue.Add(UniqueVariant::Int32(PIDX_BinaryConversion)).Add(UniqueVariant::Int32(3));
    // A known, writable property with a bad value is not a COM error: the call returns S_OK and
    // only ResultCode carries the refusal.
    EXPECT_EQ(so.Call(L"SetPropertyNumber", badValue).hr, S_OK);
    EXPECT_EQ(so.ResultCode(), 106);
    DispatchArguments enable;
    enable.Add(UniqueVariant::Int32(PIDX_DeviceEnabled)).Add(UniqueVariant::Int32(1));
    // Enabling needs a claim first, so the write counts as handled and ResultCode says 103.
    EXPECT_EQ(so.Call(L"SetPropertyNumber", enable).hr, S_OK);
    EXPECT_EQ(so.ResultCode(), 103);
}

// Tries the lowest and highest 32-bit values, -1 and 0, which would expose a lookup that does
// arithmetic on the index or uses it without a range check.
TEST_F(DispatchTest, PropertyIndicesAtTheExtremesOfA32BitInteger) {
    Driver so = NewObject();
    ASSERT_EQ(so.Open(), 0);
    for (LONG index : {LONG(INT32_MIN), LONG(INT32_MAX), LONG(-1), LONG(0)}) {
        // Needed in each round, because the string write at the end of the round before has left
        // ResultCode at 0.
        so.Call(L"ClearInput");  // ResultCode 103
        EXPECT_EQ(so.Call(L"GetPropertyNumber", index).hr, E_INVALIDARG);
        EXPECT_EQ(so.Call(L"GetPropertyString", index).hr, E_INVALIDARG);
        EXPECT_EQ(so.ResultCode(), 103);
        DispatchArguments number;
        number.Add(UniqueVariant::Int32(index)).Add(UniqueVariant::Int32(INT32_MIN));
        EXPECT_EQ(so.Call(L"SetPropertyNumber", number).hr, E_INVALIDARG);
        EXPECT_EQ(so.ResultCode(), 106);
        DispatchArguments text;
        text.Add(UniqueVariant::Int32(index)).Add(UniqueVariant::String(L"x"));
        // Writing a string is accepted for an index that the number methods refuse: it returns
        // S_OK and sets ResultCode to 0.
        EXPECT_EQ(so.Call(L"SetPropertyString", text).hr, S_OK);
        EXPECT_EQ(so.ResultCode(), 0);
    }
}

TEST_F(DispatchTest, PropertyMethodsOnAClosedObjectProduceNoValueAndChangeNothing) {
    Driver so = NewObject();
    CallResult version = so.Call(L"GetPropertyNumber", PIDX_ServiceObjectVersion);
    EXPECT_EQ(version.hr, S_OK);
    // Closed means that no value is produced, so the test asks only that the real version does not
    // appear and does not fix what the number is.
    EXPECT_NE(version.Number(), 1014002);
    CallResult description = so.Call(L"GetPropertyString", PIDX_ServiceObjectDescription);
    EXPECT_EQ(description.hr, S_OK);
    // Either no string or an empty one will do; what must not come back is the real description.
    EXPECT_TRUE(description.result->vt != VT_BSTR || UniqueBstr::ViewOf(description.result->bstrVal).empty());
    DispatchArguments write;
    write.Add(UniqueVariant::Int32(PIDX_DataEventEnabled)).Add(UniqueVariant::Int32(1));
    EXPECT_EQ(so.Call(L"SetPropertyNumber", write).hr, S_OK);
    DispatchArguments readOnly;  // even a read-only index: closed comes first
    readOnly.Add(UniqueVariant::Int32(PIDX_State)).Add(UniqueVariant::Int32(2));
    EXPECT_EQ(so.Call(L"SetPropertyNumber", readOnly).hr, S_OK);

    ASSERT_EQ(so.Open(), 0);
    // ApplyOpenDefaults does not set DataEventEnabled, so it would not hide a 1 that the closed
    // object had stored.
    EXPECT_EQ(so.Call(L"GetPropertyNumber", PIDX_DataEventEnabled).Number(), 0);
}

TEST_F(DispatchTest, ByReferenceArgumentsOfUnsupportedMethodsComeBackUntouched) {
    Driver so = NewObject();
    // The first pass runs on the closed object and the second opens it, so the order of the two
    // codes matters.
    for (LONG expected : {OPOS_E_CLOSED, OPOS_E_ILLEGAL}) {
        if (expected == OPOS_E_ILLEGAL) {
            ASSERT_EQ(so.Open(), 0);
        }
        LONG data = 5;
        UniqueBstr text(L"in");
        // Only a second pointer to the same BSTR; text stays the owner and frees it.
        BSTR raw = text.Get();
        DispatchArguments io;
        io.Add(UniqueVariant::Int32(7)).Add(UniqueVariant::Int32Ref(&data)).Add(UniqueVariant::StringRef(&raw));
        EXPECT_EQ(so.Call(L"DirectIO", io).Number(), expected);
        EXPECT_EQ(data, 5);
        // Compares the pointers and not the characters, so a BSTR freed and replaced by an equal
        // one would also be noticed.
        EXPECT_EQ(raw, text.Get());
        LONG result = 7;
        DispatchArguments compare;
        compare.Add(UniqueVariant::String(L"C:\\fw.bin")).Add(UniqueVariant::Int32Ref(&result));
        EXPECT_EQ(so.Call(L"CompareFirmwareVersion", compare).Number(), expected);
        EXPECT_EQ(result, 7);
        DispatchArguments retrieve;
        retrieve.Add(UniqueVariant::StringRef(&raw));
        // On an open object this method answers 103 for the missing claim, where DirectIO and
        // CompareFirmwareVersion answer 106.
        EXPECT_EQ(so.Call(L"RetrieveStatistics", retrieve).Number(),
                  expected == OPOS_E_CLOSED ? OPOS_E_CLOSED : OPOS_E_NOTCLAIMED);
        EXPECT_EQ(raw, text.Get());
    }
}

TEST_F(DispatchTest, NullStringsAndNullOutPointersNeverCrashAndStillSetResultCode) {
    Driver so = NewObject();
    ComPtr<IMorvantixOPOSScannerSO> direct = Direct(so);

    // Closed, straight through the interface with null result pointers.
    EXPECT_EQ(direct->ClaimDevice(0, nullptr), S_OK);
    EXPECT_EQ(direct->GetOpenResult(nullptr), S_OK);
    // Closed comes before the pointer check: with no value to store, a null pointer is not an
    // error, unlike in the open state further down.
    EXPECT_EQ(direct->GetPropertyNumber(PIDX_State, nullptr), S_OK);
    EXPECT_EQ(direct->GetPropertyString(PIDX_DeviceName, nullptr), S_OK);
    EXPECT_EQ(direct->COFreezeEvents(VARIANT_TRUE, nullptr), S_OK);

    // Null names and control object, through Invoke.
    DispatchArguments open;
    // An open with null names and no control object must succeed, since the calls after it need an
    // open object.
    open.Add(NullString()).Add(NullString()).Add(DispatchArgument(nullptr));
    ASSERT_EQ(so.Call(L"OpenService", open).Number(), 0);

    EXPECT_EQ(direct->CheckHealth(1, nullptr), S_OK);
    EXPECT_EQ(so.ResultCode(), 103);
    EXPECT_EQ(direct->DirectIO(1, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(so.ResultCode(), 106);
    // With no return value to look at, ResultCode, read after each call, is the proof that the
    // method ran and reached its decision.
    EXPECT_EQ(direct->RetrieveStatistics(nullptr, nullptr), S_OK);
    EXPECT_EQ(so.ResultCode(), 103);
    EXPECT_EQ(direct->CompareFirmwareVersion(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(so.ResultCode(), 106);
    EXPECT_EQ(direct->SetPropertyString(PIDX_DeviceName, nullptr), S_OK);
    EXPECT_EQ(so.ResultCode(), 0);
    // The object is already open, so this is refused with 106 even though each of its arguments is
    // null.
    EXPECT_EQ(direct->OpenService(nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(so.ResultCode(), 106);
    // A value with nowhere to go is a pointer error, not a crash.
    EXPECT_EQ(direct->GetPropertyNumber(PIDX_ServiceObjectVersion, nullptr), E_POINTER);
    EXPECT_EQ(direct->GetPropertyString(PIDX_ServiceObjectDescription, nullptr), E_POINTER);

    // Only the HRESULT matters here; the codes these methods give are checked in MethodTest.
    for (const wchar_t* name : {L"UpdateStatistics", L"ResetStatistics", L"UpdateFirmware"}) {
        DispatchArguments nullText;
        nullText.Add(NullString());
        EXPECT_EQ(so.Call(name, nullText).hr, S_OK) << name;
    }
    EXPECT_EQ(direct->CloseService(nullptr), S_OK);
    EXPECT_EQ(direct->CloseService(nullptr), S_OK);  // closed: 101, and nowhere to put it
}

// Reads the reference counts of two control objects to see when the service object takes and drops
// its hold on each.
TEST_F(DispatchTest, TheFirstControlObjectIsKeptUntilTheObjectGoes) {
    auto openWith = [](Driver& so, IDispatch* control) {
        DispatchArguments open;
        // The argument's own reference is gone once the lambda returns, so the counts read
        // afterwards show only what the service object keeps.
        open.Add(UniqueVariant::String(L"Scanner")).Add(UniqueVariant::String(L"A")).Add(DispatchArgument(control));
        return so.Call(L"OpenService", open).Number();
    };
    // Declared outside the block so that they outlive the service object, which releases its
    // control object as it goes.
    CountedDispatch first, second;
    {
        Driver so = NewObject();
        ASSERT_EQ(openWith(so, &first), 0);
        EXPECT_EQ(first.references, 2u);

        EXPECT_EQ(openWith(so, &second), 106);
        // A refused open must not take hold of the new control object, nor let go of the first.
        EXPECT_EQ(second.references, 1u);

        EXPECT_EQ(so.Call(L"CloseService").Number(), 0);
        EXPECT_EQ(first.references, 2u);  // kept after close

        ASSERT_EQ(openWith(so, &second), 0);  // replaced by the next open
        EXPECT_EQ(first.references, 1u);
        EXPECT_EQ(second.references, 2u);
    }
    // Destroying the service object while it is still open gives the last reference back.
    EXPECT_EQ(second.references, 1u);
}

TEST_F(DispatchTest, DllCanUnloadNowFollowsTheObjectCount) {
    auto canUnloadNow = Export("DllCanUnloadNow");
    ASSERT_NE(canUnloadNow, nullptr);
    // This relies on the earlier tests having released their objects, because the count belongs to
    // the whole DLL.
    EXPECT_EQ(canUnloadNow(), S_OK);
    {
        Driver first = NewObject();
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        {
            Driver second = NewObject();
            EXPECT_EQ(canUnloadNow(), S_FALSE);
        }
        // The second object has gone but the first still lives, so the DLL must stay loaded.
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(::CoGetClassObject(CLSID_MorvantixOPOSScannerSO, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                 factory.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    // The factory pointer is still held at this point, so holding it does not keep the DLL loaded;
    // only objects and server locks do.
    EXPECT_EQ(canUnloadNow(), S_OK);

    // Aggregation is offered only for IUnknown.
    ComPtr<IUnknown> aggregated;
    CountedDispatch outer;
    // COM requires an aggregating caller to ask for IUnknown, so an outer object combined with
    // IID_IDispatch has to be turned down.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
}

}  // namespace
