// Object shell, class factory and module lock count, with a small class of the test's own.
#include "platform/com/ClassFactory.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/diag/ProcessLog.h"
#include "platform/diag/tests/FakeLogFile.h"

#include <objidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

namespace platform::com {
namespace {

const CLSID kSampleClsid = {0x5A3E0C11, 0x8F21, 0x4D6B, {0x9E, 0x11, 0x20, 0x3C, 0x44, 0x55, 0x66, 0x77}};

// Samples constructed and not yet destroyed; TearDown expects zero, so a leaked object fails the
// test that leaked it.
std::atomic<int> liveSamples{0};
std::atomic<bool> failFinalConstruct{false};
void (*constructorHook)() = nullptr;  // runs first in every Sample's constructor; may throw

class Sample : public IPersist, public ObjectRoot {
public:
    Sample() {
        // The hook runs before the count goes up: no destructor runs for an object whose
        // constructor threw, so counting first would leave liveSamples one too high.
        if (constructorHook) constructorHook();
        ++liveSamples;
    }
    ~Sample() { --liveSamples; }
    // Answers for IPersist alone. IUnknown gets null here, yet the tests obtain it, so the object
    // shell has to supply the identity itself.
    void* InterfaceFor(REFIID iid) { return IsEqualIID(iid, IID_IPersist) ? static_cast<IPersist*>(this) : nullptr; }
    // E_ACCESSDENIED differs from the codes the other failure tests expect, so a test can tell
    // that this very result was passed through.
    HRESULT FinalConstruct() { return failFinalConstruct ? E_ACCESSDENIED : S_OK; }
    STDMETHODIMP GetClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = kSampleClsid;
        return S_OK;
    }
};

const ClassEntry kClasses[] = {{&kSampleClsid, &ClassFactory<Sample>::GetClassObject, 0}};
const ModuleDescription kDescription = {nullptr, 0, kClasses, 1};
// One module serves all tests in this file, so a lock left behind by one test would show up in the
// next; TearDown checks for that.
ComModule testModule(kDescription);

// An outer object that aggregates a Sample and exposes its IPersist.
class Outer final : public IUnknown {
public:
    // An aggregated object must be asked for IUnknown: inner_ then holds the inner object's own
    // IUnknown, the one pointer whose reference count does not go to the outer object.
    HRESULT Aggregate() { return ComObject<Sample>::Create(this, IID_IUnknown, inner_.PutVoid()); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        // The outer object answers IUnknown itself, so that the aggregate has a single identity;
        // everything else is left to the inner object.
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Never deletes: the tests keep Outer on the stack and read references to see what is still
    // held. The count starts at 1 for the test itself.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    // Lets a test destroy the inner object while the outer one still exists, and check the effect.
    void DropInner() { inner_.Reset(); }
    ULONG references = 1;

private:
    ComPtr<IUnknown> inner_;
};

class ComObjectTest : public testing::Test {
protected:
    void SetUp() override {
        testModule.Initialize(::GetModuleHandleW(nullptr));
        // These are globals and keep their values between tests, so each test starts by switching
        // the failures off.
        failFinalConstruct = false;
        constructorHook = nullptr;
    }
    void TearDown() override {
        // Runs after the test body has returned, when its local ComPtrs have already released what
        // they held.
        EXPECT_EQ(liveSamples, 0);
        EXPECT_EQ(testModule.LockCount(), 0);
    }
};

TEST_F(ComObjectTest, AnObjectHoldsTheModuleForItsLifetimeAndHasOneIdentity) {
    ComPtr<IPersist> persist;
    ASSERT_EQ(ComObject<Sample>::Create(nullptr, IID_IPersist, persist.PutVoid()), S_OK);
    EXPECT_EQ(testModule.LockCount(), 1);
    EXPECT_EQ(testModule.CanUnloadNow(), S_FALSE);

    ComPtr<IUnknown> identity1, identity2;
    ASSERT_EQ(persist.As(IID_IUnknown, identity1.PutVoid()), S_OK);
    ComPtr<IPersist> again;
    ASSERT_EQ(identity1.As(IID_IPersist, again.PutVoid()), S_OK);
    ASSERT_EQ(again.As(IID_IUnknown, identity2.PutVoid()), S_OK);
    // COM compares objects by their IUnknown pointer, so the pointer must be the same whichever
    // interface it was asked through.
    EXPECT_EQ(identity1.Get(), identity2.Get());
    ComPtr<IUnknown> none;
    EXPECT_EQ(persist.As(IID_IDispatch, none.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);

    // All four pointers refer to one object; the module may unload only after the last of them is
    // gone.
    persist.Reset();
    again.Reset();
    identity1.Reset();
    identity2.Reset();
    EXPECT_EQ(testModule.CanUnloadNow(), S_OK);
}

TEST_F(ComObjectTest, AggregationMustAskForIUnknown) {
    Outer outer;
    // Starts as a non-null value, so that the check below proves the failed call has cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ComObject<Sample>::Create(&outer, IID_IPersist, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(liveSamples, 0);
}

TEST_F(ComObjectTest, AnAggregatedObjectDelegatesToItsOuterObject) {
    Outer outer;
    ASSERT_EQ(outer.Aggregate(), S_OK);
    EXPECT_EQ(liveSamples, 1);
    {
        ComPtr<IPersist> persist;
        ASSERT_EQ(outer.QueryInterface(IID_IPersist, persist.PutVoid()), S_OK);
        EXPECT_EQ(outer.references, 2u);  // the inner interface's reference counts on the outer object
        ComPtr<IUnknown> identity;
        // Asking the inner interface for IUnknown must lead to the outer object, or a client would
        // see two identities.
        ASSERT_EQ(persist.As(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
        CLSID clsid{};
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, kSampleClsid));
    }
    // The block above has released persist and identity, which leaves the test's own reference.
    EXPECT_EQ(outer.references, 1u);
    outer.DropInner();
    EXPECT_EQ(liveSamples, 0);
}

TEST_F(ComObjectTest, AFailingFinalConstructDeletesTheObject) {
    failFinalConstruct = true;
    ComPtr<IPersist> persist;
    // The object already exists when FinalConstruct fails. TearDown's checks on liveSamples and
    // the lock count show that it was deleted and the module let go.
    EXPECT_EQ(ComObject<Sample>::Create(nullptr, IID_IPersist, persist.PutVoid()), E_ACCESSDENIED);
    EXPECT_FALSE(persist);
}

TEST_F(ComObjectTest, TheModuleHandsOutOneCachedFactoryPerClass) {
    ComPtr<IClassFactory> first, second;
    ASSERT_EQ(testModule.GetClassObject(kSampleClsid, IID_IClassFactory, first.PutVoid()), S_OK);
    ASSERT_EQ(testModule.GetClassObject(kSampleClsid, IID_IClassFactory, second.PutVoid()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(testModule.LockCount(), 0);  // holding the factory does not hold the module

    ComPtr<IUnknown> unknownClass;
    // An interface ID serves as a class ID that kClasses does not list; both are GUIDs.
    EXPECT_EQ(testModule.GetClassObject(IID_IPersist, IID_IClassFactory, unknownClass.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(testModule.GetClassObject(kSampleClsid, IID_IClassFactory, nullptr), E_POINTER);

    // LockServer holds the module without any object existing. The calls must be paired, or the
    // lock count would not return to zero.
    ASSERT_EQ(first->LockServer(TRUE), S_OK);
    EXPECT_EQ(testModule.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(first->LockServer(FALSE), S_OK);

    ComPtr<IPersist> persist;
    ASSERT_EQ(first->CreateInstance(nullptr, IID_IPersist, persist.PutVoid()), S_OK);
    // Counts the new object alone: the lock was undone above and the factories add nothing.
    EXPECT_EQ(testModule.LockCount(), 1);
}


// Nothing a constructor throws may leave the class factory: the creation fails with the code of
// what went wrong, the failure is logged, and nothing is left held.
TEST_F(ComObjectTest, AConstructorThatThrowsIsAFailedCreationAndALogLine) {
    auto files = std::make_shared<diag::testing::FakeFiles>();
    // The logger writes to a fake file that shares its contents with files, where the test can
    // read them. The log is held until the test ends.
    auto log = diag::AcquireProcessLog(
        [&] { return std::make_unique<diag::Logger>(diag::Level::Error, std::make_unique<diag::testing::FakeLogFile>(files)); });
    struct Case {
        void (*hook)();
        HRESULT expected;
        const char* line;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, E_OUTOFMEMORY, "ERROR com: CreateInstance: out of memory\r\n"},
        {[] { throw std::runtime_error("no settings"); }, E_UNEXPECTED,
         "ERROR com: CreateInstance: exception: no settings\r\n"},
    };
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(testModule.GetClassObject(kSampleClsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    for (const Case& c : cases) {
        // Set only after the factory has been fetched, so what throws is the Sample made by
        // CreateInstance.
        constructorHook = c.hook;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, &out), c.expected) << c.line;
        EXPECT_EQ(out, nullptr);
        // Flushed before the search, so that the line has reached the fake file. The text of
        // earlier cases may still be there, which is why each case looks for its own line.
        ASSERT_TRUE(diag::FlushProcessLog());
        EXPECT_NE(files->All().find(c.line), std::string::npos) << c.line;
    }
}

}  // namespace
}  // namespace platform::com
