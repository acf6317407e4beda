// The event sink and the host against the scripted fake: events reach the handler with their
// arguments, by-reference arguments stay exactly as the control passed them, and hosting finds
// the event interface in the class information, applies the extent, shrinks the placeholder and
// disconnects on teardown; every failure comes back as the HRESULT with nothing kept.
#include "opos_client/ControlDispids.h"
#include "opos_client/ControlHost.h"
#include "opos_client/testing/FakeScannerControl.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComApartment.h"
#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace opos_client {
namespace {

using platform::com::UniqueBstr;
using testing::FakeControlPtr;
using testing::FakeOptions;
using testing::FakeScannerControl;

// One call as the handler saw it. The numbers stand in the handler's parameter order, a
// by-reference number holds its value on entry, and text is filled by direct I/O events only.
struct Received {
    DISPID id;
    std::vector<long> numbers;
    std::wstring text;
};

// Keeps the events in order of arrival, so a test can check the sequence as well as the arguments.
// It stays passive unless writeResponse is set, which lets the same handler serve the tests where
// by-reference arguments must come back unchanged.
class RecordingHandler final : public ScannerEvents {
public:
    std::vector<Received> events;
    // Since 0 means "leave it alone", a test cannot use this field to have the handler write a
    // response of 0.
    long writeResponse = 0;  // written into the error response when not 0

    void OnDataEvent(long status) override { events.push_back({kDataEvent, {status}, {}}); }
    void OnDirectIOEvent(long eventNumber, long& data, std::wstring_view text) override {
        events.push_back({kDirectIOEvent, {eventNumber, data}, std::wstring(text)});
    }
    void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse) override {
        // Recorded before the response is overwritten, so the last number is what the control
        // proposed: with 12 passed in and writeResponse at 11, the record says 12 and the control
        // gets 11.
        events.push_back({kErrorEvent, {resultCode, resultCodeExtended, errorLocus, errorResponse}, {}});
        if (writeResponse) errorResponse = writeResponse;
    }
    void OnStatusUpdateEvent(long data) override { events.push_back({kStatusUpdateEvent, {data}, {}}); }
};

class Hosting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(apartment_.Result()));
        parent_.reset(::CreateWindowExW(0, L"Static", L"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                        nullptr));
        // A child window is destroyed with its parent, so item_ is a plain handle and only parent_
        // owns anything. The position and size here are the ones HostingFailures looks for
        // afterwards.
        item_ = ::CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 322, 74, 21, 19, parent_.get(),
                                  reinterpret_cast<HMENU>(1001), nullptr, nullptr);
        ASSERT_NE(item_, nullptr);
    }

    // GetWindowRect answers in screen coordinates. Mapping both corners into the parent's client
    // area makes the result comparable with the numbers given to CreateWindowExW, wherever the
    // parent stands.
    RECT ItemRect() const {
        RECT r{};
        ::GetWindowRect(item_, &r);
        ::MapWindowPoints(HWND_DESKTOP, parent_.get(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Declared first, so it is destroyed last: the window and whatever a derived fixture hosts are
    // gone before the apartment ends.
    platform::com::ComApartment apartment_;
    platform::win::UniqueWindow parent_;
    HWND item_ = nullptr;
    RecordingHandler handler_;
};

TEST_F(Hosting, ConnectsTheClassInformationsSourceAndShrinksThePlaceholder) {
    FakeControlPtr fake = FakeScannerControl::Create(FakeOptions{/*offerOleObject=*/true});
    ControlHost host(FakeScannerControl::Factory(fake));
    ASSERT_EQ(host.Create(item_, handler_), S_OK);

    EXPECT_EQ(fake->Creations(), 1);
    EXPECT_TRUE(IsEqualIID(host.EventInterface(), FakeScannerControl::EventInterface()));
    EXPECT_EQ(fake->SinkCount(), 1u);
    ASSERT_TRUE(fake->ExtentWasSet());
    // The extent is no plain scaling of the 21 by 19 placeholder: 847 / 21 is about 40, 820 / 19
    // about 43.
    EXPECT_EQ(fake->Extent().cx, 847);
    EXPECT_EQ(fake->Extent().cy, 820);
    const RECT r = ItemRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_EQ(host.Scanner().Dispatch(), static_cast<IDispatch*>(fake.Get()));
    EXPECT_TRUE(fake->Calls().empty());  // hosting calls none of the control's members

    // The test holds its own reference to the fake, so the fake can still be asked about its sinks
    // after the host has let go.
    host.Destroy();
    EXPECT_EQ(fake->SinkCount(), 0u);
    EXPECT_FALSE(host.Scanner().IsAttached());
    EXPECT_EQ(fake->FireDataEvent(0), S_OK);  // nobody listens: nothing reaches the handler
    EXPECT_TRUE(handler_.events.empty());
}

// The extent is the optional step: without an OLE object it is skipped, and Create still succeeds
// with the events connected.
TEST_F(Hosting, AControlWithoutOleObjectIsHostedWithoutAnExtent) {
    FakeControlPtr fake = FakeScannerControl::Create();
    ControlHost host(FakeScannerControl::Factory(fake));
    ASSERT_EQ(host.Create(item_, handler_), S_OK);
    EXPECT_FALSE(fake->ExtentWasSet());
    EXPECT_TRUE(host.IsConnected());
}

// The name becomes part of the test's name, so it must be unique in the suite and hold only
// characters that GoogleTest accepts there.
struct FailureCase {
    const char* name;
    FakeOptions options;
    HRESULT expected;
};

// Hosting already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HostingFailures : public Hosting, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HostingFailures, ReturnTheHresultAndKeepNothing) {
    FakeControlPtr fake = FakeScannerControl::Create(GetParam().options);
    ControlHost host(FakeScannerControl::Factory(fake));
    EXPECT_EQ(host.Create(item_, handler_), GetParam().expected);
    EXPECT_FALSE(host.Scanner().IsAttached());
    EXPECT_FALSE(host.IsConnected());
    EXPECT_EQ(fake->SinkCount(), 0u);
    const RECT r = ItemRect();  // the placeholder stays where it was put
    EXPECT_EQ(r.left, 322);
    EXPECT_EQ(r.right - r.left, 21);
}

// The flags of FakeOptions are, in order, OLE object, class information and connection points.
// Each case turns off one of the last two and leaves the other on, so the failure can be put down
// to that one step.
INSTANTIATE_TEST_SUITE_P(Steps, HostingFailures,
                         ::testing::Values(FailureCase{"NoClassInformation", FakeOptions{false, false, true},
                                                       E_NOINTERFACE},
                                           FailureCase{"NoConnectionPoints", FakeOptions{false, true, false},
                                                       E_NOINTERFACE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hosting, ACreationFailureIsTheFactorysHresult) {
    ControlHost host(FakeScannerControl::FailingFactory(REGDB_E_CLASSNOTREG));
    EXPECT_EQ(host.Create(item_, handler_), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(host.Scanner().IsAttached());
}

// ---- events --------------------------------------------------------------------------------------

class Events : public Hosting {
protected:
    // The base must run first: it makes the placeholder window that Create is given.
    void SetUp() override {
        Hosting::SetUp();
        ASSERT_EQ(host_.Create(item_, handler_), S_OK);
    }
    // Declared before host_, whose factory is built from it. On teardown the host goes first,
    // while the fake, and the handler and window in the base, still exist.
    FakeControlPtr fake_ = FakeScannerControl::Create();
    ControlHost host_{FakeScannerControl::Factory(fake_)};
};

TEST_F(Events, ReachTheHandlerWithTheirArgumentsInOrder) {
    long response = 12;  // OPOS_ER_CLEAR proposed by the control
    long data = 0;
    BSTR text = nullptr;
    EXPECT_EQ(fake_->FireDataEvent(7), S_OK);
    EXPECT_EQ(fake_->FireErrorEvent(111, 201, 2, response), S_OK);
    EXPECT_EQ(fake_->FireStatusUpdateEvent(2001), S_OK);
    EXPECT_EQ(fake_->FireDirectIOEvent(5, data, text), S_OK);

    ASSERT_EQ(handler_.events.size(), 4u);
    EXPECT_EQ(handler_.events[0].id, kDataEvent);
    // With braces this is one element of value 7, not seven elements. The longer lists below need
    // their outer parentheses because the macro would split them at the commas.
    EXPECT_EQ(handler_.events[0].numbers, std::vector<long>{7});
    EXPECT_EQ(handler_.events[1].id, kErrorEvent);
    EXPECT_EQ(handler_.events[1].numbers, (std::vector<long>{111, 201, 2, 12}));
    EXPECT_EQ(handler_.events[2].id, kStatusUpdateEvent);
    EXPECT_EQ(handler_.events[2].numbers, std::vector<long>{2001});
    EXPECT_EQ(handler_.events[3].id, kDirectIOEvent);
    EXPECT_EQ(handler_.events[3].numbers, (std::vector<long>{5, 0}));
}

TEST_F(Events, LeaveByReferenceArgumentsExactlyAsTheControlPassedThem) {
    long response = 13;  // OPOS_ER_CONTINUEINPUT
    ASSERT_EQ(fake_->FireErrorEvent(114, 0, 3, response), S_OK);
    EXPECT_EQ(response, 13);

    // Both 16-bit halves are non-zero, so a value cut to a short on the way would show as 0x5678.
    long data = 0x12345678;
    UniqueBstr text(L"direct I/O text");
    // The pointer is kept apart from the variable handed over, so a replaced string would show as
    // a difference. The string stays owned by text, which frees it once.
    BSTR passed = text.Get();
    BSTR inOut = passed;
    ASSERT_EQ(fake_->FireDirectIOEvent(9, data, inOut), S_OK);
    EXPECT_EQ(data, 0x12345678);
    EXPECT_EQ(inOut, passed);  // the very same string, neither freed nor replaced
    EXPECT_EQ(UniqueBstr::ViewOf(inOut), L"direct I/O text");
    EXPECT_EQ(handler_.events.back().text, L"direct I/O text");
}

TEST_F(Events, ByReferenceVariantsOfOtherShapesAreNotTouched) {
    // An error response handed as VT_BYREF | VT_VARIANT, and one as a plain VT_I2 by value.
    VARIANT inner;
    inner.vt = VT_I4;
    inner.lVal = 12;
    // DISPPARAMS holds arguments last first: args[0] is the error response and args[3] the result
    // code. The loop's values 1, 2, 3 therefore reach the handler as 3, 2, 1, followed by the 12
    // read through the inner variant.
    VARIANT args[4];
    args[0].vt = VT_BYREF | VT_VARIANT;
    args[0].pvarVal = &inner;
    for (int i = 1; i < 4; ++i) {
        args[i].vt = VT_I2;
        args[i].iVal = static_cast<SHORT>(i);
    }
    DISPPARAMS params{args, nullptr, 4, 0};
    ASSERT_EQ(fake_->FireRaw(kErrorEvent, params), S_OK);
    EXPECT_EQ(inner.vt, VT_I4);
    EXPECT_EQ(inner.lVal, 12);
    // The types are checked as well as the values, because converting an argument in place would
    // keep the number and still change the control's own variant.
    EXPECT_EQ(args[0].vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(args[1].vt, VT_I2);
    EXPECT_EQ(handler_.events.back().numbers, (std::vector<long>{3, 2, 1, 12}));

    // params still points at args, so changing the one element is enough for the second call.
    args[0].vt = VT_I2;
    args[0].iVal = 11;
    ASSERT_EQ(fake_->FireRaw(kErrorEvent, params), S_OK);
    EXPECT_EQ(args[0].vt, VT_I2);
    EXPECT_EQ(args[0].iVal, 11);
}

// The counterpart of the tests above: the caller's variable goes in as 12 and comes back as 11, so
// the by-reference argument is the control's own and not a copy.
TEST_F(Events, AResponseTheHandlerWritesReachesTheControl) {
    handler_.writeResponse = 11;  // OPOS_ER_RETRY
    long response = 12;
    ASSERT_EQ(fake_->FireErrorEvent(111, 0, 2, response), S_OK);
    EXPECT_EQ(response, 11);
}

// The call also carries no arguments, yet the answer must be about the unknown id and not about
// the argument count.
TEST_F(Events, AnUnknownEventIsRefused) {
    DISPPARAMS none{};
    EXPECT_EQ(fake_->FireRaw(4, none), DISP_E_MEMBERNOTFOUND);
    EXPECT_TRUE(handler_.events.empty());
}

}  // namespace
}  // namespace opos_client
