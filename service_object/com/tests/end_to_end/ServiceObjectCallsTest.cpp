// The service object as a control object meets it: driven directly, with a stand-in for the
// control object's IDispatch that records every call the service object makes on it. It
// shows COFreezeEvents holding back delivery, and the exact form of the calls: looked up by name
// for every event, invoked as methods from the service object's own thread, "SOError" with its
// response by reference.
#include "opos/OposConstants.h"
#include "platform/com/Bstr.h"
#include "service_object/com/MorvantixOposSO_i.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace end_to_end {
namespace {

using platform::com::ComPtr;
using platform::com::UniqueBstr;

// What one Invoke brought, copied out because the argument array belongs to the caller and is gone
// once the call returns.
struct ControlCall {
    std::wstring name;
    std::vector<VARTYPE> types;  // declared order
    std::vector<LONG> numbers;   // declared order; by-reference ones as they came
    WORD flags;
    LCID locale;
    bool wantedResult;
    DWORD thread;
};

// Stands in for the control object. The service object calls in from its event thread while the
// test thread reads the records, so the records and the lookup counts are shared under lock_.
class ControlStandIn final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Offers no type information, so the caller has to find the methods through GetIDsOfNames.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Accepts one name per lookup and counts it even when the name is unknown. The ids handed out
    // must match the table in Invoke, which turns them back into names.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const std::map<std::wstring, DISPID> kIds = {{L"SOData", 1}, {L"SOError", 3}, {L"SOStatusUpdate", 5}};
        std::lock_guard<std::mutex> guard(lock_);
        if (count != 1) return DISP_E_UNKNOWNNAME;
        ++lookups_[names[0]];
        auto found = kIds.find(names[0]);
        if (found == kIds.end()) return DISP_E_UNKNOWNNAME;
        ids[0] = found->second;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        static const std::map<DISPID, std::wstring> kNames = {{1, L"SOData"}, {3, L"SOError"}, {5, L"SOStatusUpdate"}};
        ControlCall call{kNames.at(id), {}, {}, flags, locale, result != nullptr, ::GetCurrentThreadId()};
        // COM passes arguments last first, so walking the array from its end restores the declared
        // order: with four arguments the indexes run 3, 2, 1, 0.
        for (UINT i = params->cArgs; i-- > 0;) {
            VARIANT& argument = params->rgvarg[i];
            call.types.push_back(argument.vt);
            if (argument.vt == VT_I4) call.numbers.push_back(argument.lVal);
            if (argument.vt == (VT_BYREF | VT_I4)) {
                // The incoming value is recorded before the answer overwrites it, so a test can
                // check both what was offered and what the answer led to.
                call.numbers.push_back(*argument.plVal);
                *argument.plVal = errorResponse;
            }
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            calls_.push_back(call);
        }
        // Thrown only after the call is recorded and the lock is free, so a test can still wait
        // for a call that fails.
        if (throwFromCalls) throw std::runtime_error("control object broke");
        return S_OK;
    }

    // Returns a copy, so the caller can go through it while further calls arrive.
    std::vector<ControlCall> Calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // A name that was never looked up gives 0.
    int Lookups(const std::wstring& name) {
        std::lock_guard<std::mutex> guard(lock_);
        return lookups_[name];
    }

    LONG errorResponse = OPOS_ER_CLEAR;  // written before the service object runs
    bool throwFromCalls = false;         // likewise

private:
    std::mutex lock_;
    std::vector<ControlCall> calls_;         // guarded by lock_
    std::map<std::wstring, int> lookups_;   // guarded by lock_
};

// Creates the service object directly by its ProgID, with no control object in front. Number, Set
// and Text reach its properties by index, as a control object would.
class ServiceObjectCallsTest : public EndToEndTest {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        CLSID clsid{};
        ASSERT_EQ(::CLSIDFromProgID(L"Morvantix.OPOS.ScannerSO", &clsid), S_OK);
        ASSERT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorvantixOPOSScannerSO, so.PutVoid()),
                  S_OK);
    }
    void TearDown() override {
        LONG result = 0;
        // A test may have let the object go already, or SetUp may have failed before creating it.
        // Otherwise it is closed and dropped before the base fixture is torn down.
        if (so) so->CloseService(&result);
        so.Reset();
        EndToEndTest::TearDown();
    }

    LONG Number(LONG index) {
        // An improbable starting value, so a call that writes nothing is not mistaken for a
        // property that is 0.
        LONG value = -99999;
        so->GetPropertyNumber(index, &value);
        return value;
    }
    LONG Set(LONG index, LONG value) {
        so->SetPropertyNumber(index, value);
        // The outcome of a property put is read back from the ResultCode property.
        return Number(PIDX_ResultCode);
    }
    std::wstring Text(LONG index) {
        UniqueBstr value;
        so->GetPropertyString(index, value.Put());
        return value.Str();
    }
    // Pumps messages while it waits and gives false after five seconds without enough calls.
    bool WaitForCalls(size_t count) {
        return PumpMessagesUntil([&] { return control.Calls().size() >= count; }, 5000);
    }

    // Declared before so, hence destroyed after it.
    ControlStandIn control;  // outlives the service object, which holds it until it goes
    ComPtr<IMorvantixOPOSScannerSO> so;
};

// Frozen before the service is even opened, the object must collect two labels and two power
// changes without calling out. After the thaw they come in the order they arose, with
// DataEventEnabled still governing the data events.
TEST_F(ServiceObjectCallsTest, COFreezeEventsHoldsEveryCallUntilThawed) {
    LONG result = -7;
    EXPECT_EQ(so->COFreezeEvents(VARIANT_TRUE, &result), S_OK);
    EXPECT_EQ(result, -7) << "COFreezeEvents writes no result";
    UniqueBstr deviceClass(L"Scanner"), deviceName(kDeviceName);
    ASSERT_EQ(so->OpenService(deviceClass.Get(), deviceName.Get(), &control, &result), S_OK);
    ASSERT_EQ(result, OPOS_SUCCESS);
    ASSERT_EQ(so->ClaimDevice(0, &result), S_OK);
    ASSERT_EQ(result, OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDX_PowerNotify, OPOS_PN_ENABLED), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDX_DeviceEnabled, 1), OPOS_SUCCESS);
    // Set while frozen, so the freeze alone holds the first label back.
    ASSERT_EQ(Set(PIDX_DataEventEnabled, 1), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110ONE", "110TWO"}));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Number(PIDX_DataCount) == 2; }, 5000));
    ASSERT_EQ(Scanner("unplug"), "ok");
    ASSERT_EQ(Scanner("plug"), "ok");
    ASSERT_TRUE(PumpMessagesUntil([&] { return Number(PIDX_PowerState) == OPOS_PS_ONLINE; }, 8000));
    // The condition never holds, so this simply pumps for the full 300 ms.
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_TRUE(control.Calls().empty()) << "frozen: no data event, no status update";

    EXPECT_EQ(so->COFreezeEvents(VARIANT_FALSE, &result), S_OK);
    // The first label, then the status updates wait behind the next data event (DataEventEnabled 0).
    ASSERT_TRUE(WaitForCalls(1));
    // Time for a second call to turn up, which must not happen: the first data event switched
    // DataEventEnabled off, and the status updates may not overtake TWO.
    PumpMessagesUntil([] { return false; }, 300);
    ASSERT_EQ(control.Calls().size(), 1u);
    EXPECT_EQ(Text(PIDXScan_ScanData), L"ONE");
    ASSERT_EQ(Set(PIDX_DataEventEnabled, 1), OPOS_SUCCESS);
    // Four in all: ONE, TWO, then the offline and online updates, which need no DataEventEnabled
    // of their own once TWO is out of the way.
    ASSERT_TRUE(WaitForCalls(4));
    const std::vector<ControlCall> calls = control.Calls();
    EXPECT_EQ(Text(PIDXScan_ScanData), L"TWO");
    EXPECT_EQ(calls[1].name, L"SOData");
    EXPECT_EQ(calls[2].name, L"SOStatusUpdate");
    EXPECT_EQ(calls[2].numbers, std::vector<LONG>{OPOS_SUE_POWER_OFF_OFFLINE});
    EXPECT_EQ(calls[3].numbers, std::vector<LONG>{OPOS_SUE_POWER_ONLINE});
    for (const ControlCall& call : calls) {
        EXPECT_NE(call.thread, ::GetCurrentThreadId()) << "made on the service object's event thread";
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_EQ(call.locale, LCID(0x0400));
        EXPECT_FALSE(call.wantedResult);
        if (call.name == L"SOData") {
            EXPECT_EQ(call.types, std::vector<VARTYPE>{VT_I4});
            EXPECT_EQ(call.numbers, std::vector<LONG>{0});
        }
    }
    // Two events of each kind give two lookups of each name; an id kept from the first event would
    // leave the count at 1.
    EXPECT_EQ(control.Lookups(L"SOData"), 2) << "looked up anew for every event";
    EXPECT_EQ(control.Lookups(L"SOStatusUpdate"), 2);
}

TEST_F(ServiceObjectCallsTest, SOErrorPassesItsResponseByReferenceAndActsOnTheAnswer) {
    control.errorResponse = OPOS_ER_CLEAR;
    LONG result = -1;
    UniqueBstr deviceClass(L"Scanner"), deviceName(kDeviceName);
    ASSERT_EQ(so->OpenService(deviceClass.Get(), deviceName.Get(), &control, &result), S_OK);
    ASSERT_EQ(so->ClaimDevice(0, &result), S_OK);
    ASSERT_EQ(Set(PIDX_DeviceEnabled, 1), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110GOOD"}));
    ASSERT_EQ(Scanner("badlen 110BAD"), "ok");
    // The state changes while DataEventEnabled is still off, so it can be seen before SOError is
    // called.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Number(PIDX_State) == OPOS_S_ERROR; }, 5000));
    ASSERT_EQ(Set(PIDX_DataEventEnabled, 1), OPOS_SUCCESS);
    ASSERT_TRUE(WaitForCalls(1));
    PumpMessagesUntil([] { return false; }, 300);
    const std::vector<ControlCall> calls = control.Calls();
    ASSERT_EQ(calls.size(), 1u) << "clear took the label and the other error with it";
    EXPECT_EQ(calls[0].name, L"SOError");
    EXPECT_EQ(calls[0].types, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_I4, VT_BYREF | VT_I4}));
    EXPECT_EQ(calls[0].numbers, (std::vector<LONG>{OPOS_E_ILLEGAL, 0, OPOS_EL_INPUT_DATA, OPOS_ER_CONTINUEINPUT}));
    EXPECT_EQ(Number(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(Number(PIDX_DataCount), 0);
}

// A control object that throws into the event thread does not end the application: the claim
// stays, and the release and close that follow work as always.
TEST_F(ServiceObjectCallsTest, AControlObjectThatThrowsLeavesTheClaimAndItsReleaseAndClose) {
    control.throwFromCalls = true;
    LONG result = -1;
    UniqueBstr deviceClass(L"Scanner"), deviceName(kDeviceName);
    ASSERT_EQ(so->OpenService(deviceClass.Get(), deviceName.Get(), &control, &result), S_OK);
    ASSERT_EQ(so->ClaimDevice(0, &result), S_OK);
    ASSERT_EQ(result, OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDX_DeviceEnabled, 1), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDX_DataEventEnabled, 1), OPOS_SUCCESS);
    ASSERT_TRUE(Scan({"110THROWN"}));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(Number(PIDX_Claimed), 1);
    EXPECT_EQ(so->ReleaseDevice(&result), S_OK);
    EXPECT_EQ(result, OPOS_SUCCESS);
    EXPECT_EQ(so->CloseService(&result), S_OK);
    EXPECT_EQ(result, OPOS_SUCCESS);
}

// A caller that lets the object go without closing it: the claim is released on the way out.
TEST_F(ServiceObjectCallsTest, LettingAClaimedObjectGoReleasesTheScanner) {
    LONG result = -1;
    UniqueBstr deviceClass(L"Scanner"), deviceName(kDeviceName);
    ASSERT_EQ(so->OpenService(deviceClass.Get(), deviceName.Get(), &control, &result), S_OK);
    ASSERT_EQ(so->ClaimDevice(0, &result), S_OK);
    ASSERT_EQ(result, OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDX_DeviceEnabled, 1), OPOS_SUCCESS);
    // Drops the test's only pointer with neither ReleaseDevice nor CloseService called; TearDown
    // then finds so empty and skips its own close.
    so.Reset();
    // The two answers check separate steps: scanning was switched off, and the device itself was
    // closed.
    EXPECT_EQ(Scanner("scan 110LATE"), "error: scanning is off");
    EXPECT_EQ(Scanner("raw 00"), "error: no host has the device open");
    // Asked once, without waiting: by the time Reset returns, nothing of the service object, its
    // event thread included, may still hold the module.
    EXPECT_EQ(ServiceObjectCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace end_to_end
