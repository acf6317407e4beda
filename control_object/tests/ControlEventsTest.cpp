// The service object's calls "SOData", "SODirectIO", "SOError" and "SOStatusUpdate", made on its
// own threads, reach the application's event sink on the control's thread, synchronously.
#include "control_object/tests/ControlTestMain.h"
#include "control_object/MorvantixScannerControl_i.h"
#include "opos/OposConstants.h"
#include "platform/win/SentMessageWait.h"
#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <thread>

namespace control_testing {
namespace {

using platform::com::ComPtr;
using platform::win::UniqueKernelHandle;

class ControlEventsTest : public testing::Test {
protected:
    void SetUp() override {
        FakeServiceObject::next = FakeBehaviour{};
        ASSERT_TRUE(control.Created());
        ASSERT_TRUE(control.Advise(&sink));
    }
    void TearDown() override { FakeServiceObject::next = FakeBehaviour{}; }

    // Opens the test's service object and returns the IDispatch the control handed it.
    IDispatch* OpenFake() {
        EXPECT_EQ(control.Open(FakeServiceObjectInstallation::kDevice), OPOS_SUCCESS);
        return FakeServiceObject::lastControl;
    }

    // Runs call on another thread while this thread runs its message loop; true when the call
    // returned in time.
    bool OnAnotherThread(std::function<void()> call) {
        UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread worker([&] {
            call();
            ::SetEvent(done.get());
        });
        const bool finished = RunMessageLoopUntil(done.get());
        worker.join();
        return finished;
    }

    EventSink sink;
    ControlDriver control;
};

TEST_F(ControlEventsTest, SODataFromAnotherThreadIsADataEventOnTheControlsThread) {
    IDispatch* relay = OpenFake();
    ASSERT_NE(relay, nullptr);
    const DWORD controlThread = ::GetCurrentThreadId();
    bool handledBeforeReturn = false;
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(OnAnotherThread([&] {
        hr = CallControlByName(relay, L"SOData", {7}, nullptr);
        handledBeforeReturn = !sink.events.empty();
    }));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(handledBeforeReturn);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 1);
    EXPECT_EQ(sink.events[0].numbers, std::vector<LONG>{7});
    EXPECT_EQ(sink.events[0].thread, controlThread);
}

TEST_F(ControlEventsTest, TheEventWaitsForTheControlsMessageLoop) {
    IDispatch* relay = OpenFake();
    UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread worker([&] {
        CallControlByName(relay, L"SOStatusUpdate", {OPOS_SUE_POWER_ONLINE}, nullptr);
        ::SetEvent(done.get());
    });
    // The worker's call has reached this thread as a sent message, which waits, undelivered,
    // until this thread handles messages; neither event nor return may come before.
    const DWORD sent = ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_SENDMESSAGE);
    EXPECT_EQ(sent, static_cast<DWORD>(WAIT_OBJECT_0)) << "the call never reached the control's thread";
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(::WaitForSingleObject(done.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(RunMessageLoopUntil(done.get()));
    worker.join();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 5);
    EXPECT_EQ(sink.events[0].numbers, std::vector<LONG>{OPOS_SUE_POWER_ONLINE});
    EXPECT_EQ(sink.events[0].thread, ::GetCurrentThreadId());
}

TEST_F(ControlEventsTest, TheApplicationsErrorResponseComesBackToTheCallerOfSOError) {
    IDispatch* relay = OpenFake();
    sink.errorResponse = OPOS_ER_CONTINUEINPUT;
    LONG response = OPOS_ER_CLEAR;  // the service object's default
    ASSERT_TRUE(OnAnotherThread([&] {
        CallControlByName(relay, L"SOError", {OPOS_E_FAILURE, 0, OPOS_EL_INPUT_DATA}, &response);
    }));
    EXPECT_EQ(response, OPOS_ER_CONTINUEINPUT);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 3);
    EXPECT_EQ(sink.events[0].numbers, (std::vector<LONG>{OPOS_E_FAILURE, 0, OPOS_EL_INPUT_DATA, OPOS_ER_CLEAR}));

    // On the control's own thread the answer comes back the same way.
    sink.errorResponse = OPOS_ER_RETRY;
    response = OPOS_ER_CLEAR;
    EXPECT_EQ(CallControlByName(relay, L"SOError", {OPOS_E_FAILURE, 0, OPOS_EL_INPUT}, &response), S_OK);
    EXPECT_EQ(response, OPOS_ER_RETRY);
}

TEST_F(ControlEventsTest, DirectIOEventsPassTheirDataBothWays) {
    IDispatch* relay = OpenFake();
    sink.directIoData = 99;
    LONG data = 5;
    ASSERT_TRUE(OnAnotherThread([&] {
        BSTR text = nullptr;
        platform::com::DispatchArguments withText;
        withText.Add(platform::com::UniqueVariant::Int32(12))
            .Add(platform::com::UniqueVariant::Int32Ref(&data))
            .Add(platform::com::UniqueVariant::StringRef(&text));
        platform::com::InvokeMethod(relay, platform::com::LookUpName(relay, L"SODirectIO"), withText, nullptr);
    }));
    EXPECT_EQ(data, 99);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 2);
    EXPECT_EQ(sink.events[0].numbers, (std::vector<LONG>{12, 5}));
}

TEST_F(ControlEventsTest, EventsArriveWhileTheControlsThreadWaitsInsideACallIntoTheServiceObject) {
    // The service object's claim starts a thread that raises an event, and waits for that
    // thread in the way a release waits for its event thread.
    FakeServiceObject::next.onClaim = [](IDispatch* relay) {
        UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread eventThread([&] {
            CallControlByName(relay, L"SOData", {42}, nullptr);
            ::SetEvent(done.get());
        });
        const DWORD waited = platform::win::WaitHandlingSentMessages(done.get(), 10000);
        eventThread.join();
        EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0));
    };
    OpenFake();
    platform::com::DispatchArguments timeout;
    timeout.Add(platform::com::UniqueVariant::Int32(0));
    EXPECT_EQ(control.Method(opos_client::kClaimDevice, timeout), OPOS_SUCCESS);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].numbers, std::vector<LONG>{42});
}

TEST_F(ControlEventsTest, TheApplicationMayCallTheControlFromItsHandler) {
    IDispatch* relay = OpenFake();
    LONG stateInHandler = 0;
    sink.onEvent = [&] { stateInHandler = control.Number(opos_client::kState); };
    ASSERT_TRUE(OnAnotherThread([&] { CallControlByName(relay, L"SOData", {1}, nullptr); }));
    EXPECT_EQ(stateInHandler, OPOS_S_IDLE);
}

// The event thread has nobody above it to tell: a handler's failure comes back to the service
// object as the call's result (for its log), from its own thread and from the control's.
TEST_F(ControlEventsTest, AHandlersFailureIsTheCallsResult) {
    IDispatch* relay = OpenFake();
    sink.answer = DISP_E_EXCEPTION;
    HRESULT fromAnotherThread = S_OK;
    ASSERT_TRUE(OnAnotherThread([&] { fromAnotherThread = CallControlByName(relay, L"SOData", {1}, nullptr); }));
    EXPECT_EQ(fromAnotherThread, DISP_E_EXCEPTION);
    EXPECT_EQ(CallControlByName(relay, L"SOStatusUpdate", {2001}, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(sink.events.size(), 2u);  // raised all the same
}

TEST_F(ControlEventsTest, CallsAfterTheControlHasGoneAreDroppedWithoutHanging) {
    ComPtr<IDispatch> relay(OpenFake());  // kept, as a service object's thread might
    control.Release();
    EXPECT_EQ(FakeServiceObject::live, 0);
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(OnAnotherThread([&] { hr = CallControlByName(relay.Get(), L"SOData", {3}, nullptr); }));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(CallControlByName(relay.Get(), L"SOStatusUpdate", {2001}, nullptr), S_OK);
    EXPECT_TRUE(sink.events.empty());
}

// A host that enumerates the connection points instead of asking for the event interface finds
// the very point events are raised through.
TEST_F(ControlEventsTest, EnumeratingTheConnectionPointsFindsTheEventPoint) {
    IDispatch* relay = OpenFake();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(control.Get()->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);
    EXPECT_EQ(container->EnumConnectionPoints(nullptr), E_POINTER);

    IConnectionPoint* fetched[2] = {};
    ULONG count = 0;
    ASSERT_EQ(points->Next(2, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    ComPtr<IConnectionPoint> point = ComPtr<IConnectionPoint>::Attach(fetched[0]);
    IID events{};
    ASSERT_EQ(point->GetConnectionInterface(&events), S_OK);
    EXPECT_TRUE(IsEqualIID(events, DIID__IOPOSScannerEvents));
    ComPtr<IConnectionPoint> found;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IOPOSScannerEvents, found.Put()), S_OK);
    EXPECT_EQ(point.Get(), found.Get());

    EventSink second;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&second, &cookie), S_OK);
    ASSERT_TRUE(OnAnotherThread([&] { CallControlByName(relay, L"SOData", {4}, nullptr); }));
    EXPECT_EQ(sink.events.size(), 1u);
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(second.events[0].numbers, std::vector<LONG>{4});
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// An application without a sink (a script polling the properties, a console tool) runs no
// message loop: the service object's calls must not wait for its thread. Once a sink is
// connected they do again, and after it is gone they no longer do.
TEST(ControlEventsWithoutASinkTest, CallsReturnWithoutTheApplicationsThreadUntilASinkIsConnected) {
    FakeServiceObject::next = FakeBehaviour{};
    ControlDriver control;
    ASSERT_EQ(control.Open(FakeServiceObjectInstallation::kDevice), OPOS_SUCCESS);
    IDispatch* relay = FakeServiceObject::lastControl;
    // This thread handles no message meanwhile: the calls come back by themselves.
    auto returnsUnattended = [&] {
        UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HRESULT data = E_FAIL;
        HRESULT status = E_FAIL;
        LONG response = OPOS_ER_CLEAR;
        std::thread worker([&] {
            data = CallControlByName(relay, L"SOData", {0}, nullptr);
            status = CallControlByName(relay, L"SOStatusUpdate", {OPOS_SUE_POWER_ONLINE}, nullptr);
            CallControlByName(relay, L"SOError", {OPOS_E_FAILURE, 0, OPOS_EL_INPUT}, &response);
            ::SetEvent(done.get());
        });
        const bool returned = ::WaitForSingleObject(done.get(), 20000) == WAIT_OBJECT_0;
        if (!returned) RunMessageLoopUntil(done.get(), 20000);  // free the worker before joining it
        worker.join();
        EXPECT_EQ(data, S_OK);
        EXPECT_EQ(status, S_OK);
        EXPECT_EQ(response, OPOS_ER_CLEAR);  // the service object's default stands
        return returned;
    };
    EXPECT_TRUE(returnsUnattended());

    EventSink sink;
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(control.Get()->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IOPOSScannerEvents, point.Put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread worker([&] {
        CallControlByName(relay, L"SOData", {0}, nullptr);
        ::SetEvent(done.get());
    });
    EXPECT_EQ(::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_SENDMESSAGE), static_cast<DWORD>(WAIT_OBJECT_0))
        << "with a sink the call never reached the control's thread";
    EXPECT_TRUE(RunMessageLoopUntil(done.get()));
    worker.join();
    EXPECT_EQ(sink.events.size(), 1u);

    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_TRUE(returnsUnattended());
    EXPECT_EQ(sink.events.size(), 1u);
}

}  // namespace
}  // namespace control_testing
