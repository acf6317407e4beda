// The lock every scanner connection shares: the named mutex "TRANS_CONNIF_MUTEX", recursive,
// an abandoned mutex counting as owned, and shared between processes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/tests/win/ChildProcess.h"
#include "device/win/UsbHidConn.h"
#include "platform/win/UniqueHandle.h"

using DeviceTesting::ChildValue;
using DeviceTesting::RunChildTest;
using Transmission::UsbHidConn;

namespace {

// Can another thread take the lock within the time given?
bool OtherThreadGetsTheLock(DWORD waitMs) {
    bool got = false;
    std::thread other([&] {
        platform::win::UniqueKernelHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, L"TRANS_CONNIF_MUTEX"));
        const DWORD result = ::WaitForSingleObject(mutex.get(), waitMs);
        got = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        if (got) ::ReleaseMutex(mutex.get());
    });
    other.join();
    return got;
}

TEST(ConnectionLock, IsRecursive) {
    UsbHidConn first(nullptr);
    UsbHidConn second(nullptr);  // every connection has the same lock
    ASSERT_TRUE(first.Lock());
    ASSERT_TRUE(second.Lock());
    EXPECT_TRUE(first.Unlock());
    EXPECT_FALSE(OtherThreadGetsTheLock(100));
    EXPECT_TRUE(second.Unlock());
    EXPECT_TRUE(OtherThreadGetsTheLock(5000));
}

// A thread that ends while holding the lock hands it on: the next Lock owns it.
TEST(ConnectionLock, AbandonedLockCountsAsOwned) {
    std::thread quitter([] {
        UsbHidConn connection(nullptr);
        connection.Lock();
    });
    quitter.join();
    UsbHidConn connection(nullptr);
    EXPECT_TRUE(connection.Lock());
    EXPECT_FALSE(OtherThreadGetsTheLock(100));
    EXPECT_TRUE(connection.Unlock());
}

// Both processes take the lock over and over and count who is inside in shared memory: never
// more than one at a time. Each keeps going until both have had their rounds, so the two are
// inside the loop at the same time: a lock that works only inside one process shows overlaps.
constexpr const wchar_t* kSharedName = L"Local\\MorvantixDeviceTest-lock-inside";
constexpr const wchar_t* kParentReady = L"Local\\MorvantixDeviceTest-lock-parent-ready";
constexpr const wchar_t* kChildReady = L"Local\\MorvantixDeviceTest-lock-child-ready";
constexpr int kRounds = 150;
constexpr DWORD kHang = 60000;  // only catches a process that never comes

struct Inside {
    volatile LONG inside;
    volatile LONG overlaps;
    volatile LONG rounds[2];   // by the parent [0] and the child [1]
    volatile LONG waiting[2];  // the process asks for the lock now
};

// Says this process is ready and waits for the other; false when the other never came.
bool MeetTheOther(const wchar_t* mine, const wchar_t* theirs) {
    platform::win::UniqueKernelHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, mine));
    platform::win::UniqueKernelHandle other(::OpenEventW(SYNCHRONIZE, FALSE, theirs));
    return ready && other && ::SetEvent(ready.get()) && ::WaitForSingleObject(other.get(), kHang) == WAIT_OBJECT_0;
}

void HammerTheLock(Inside& shared, int me) {
    UsbHidConn connection(nullptr);
    const ULONGLONG deadline = ::GetTickCount64() + kHang;
    const int other = 1 - me;
    while ((shared.rounds[0] < kRounds || shared.rounds[1] < kRounds) && ::GetTickCount64() < deadline) {
        ::InterlockedExchange(&shared.waiting[me], 1);
        const bool had = connection.Lock();
        ::InterlockedExchange(&shared.waiting[me], 0);
        if (!had) {  // a lock not had is as bad as one shared
            ::InterlockedIncrement(&shared.overlaps);
            continue;
        }
        if (::InterlockedIncrement(&shared.inside) != 1) ::InterlockedIncrement(&shared.overlaps);
        // Stays inside until the other process asks for the lock (or has had its rounds), so that
        // every round meets the lock held.
        while (shared.waiting[other] == 0 && shared.rounds[other] < kRounds && ::GetTickCount64() < deadline)
            ::SwitchToThread();
        ::InterlockedDecrement(&shared.inside);
        ::InterlockedIncrement(&shared.rounds[me]);
        connection.Unlock();
    }
}

TEST(ConnectionLockChild, Hammer) {
    if (ChildValue() != L"hammer") GTEST_SKIP() << "runs only as the child of ConnectionLock.SerialisesTwoProcesses";
    platform::win::UniqueKernelHandle mapping(::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kSharedName));
    ASSERT_TRUE(mapping);
    auto* shared = static_cast<Inside*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Inside)));
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(MeetTheOther(kChildReady, kParentReady));
    HammerTheLock(*shared, 1);
    ::UnmapViewOfFile(shared);
}

TEST(ConnectionLock, SerialisesTwoProcesses) {
    platform::win::UniqueKernelHandle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Inside), kSharedName));
    ASSERT_TRUE(mapping);
    platform::win::UniqueKernelHandle parentReady(::CreateEventW(nullptr, TRUE, FALSE, kParentReady));
    platform::win::UniqueKernelHandle childReady(::CreateEventW(nullptr, TRUE, FALSE, kChildReady));
    ASSERT_TRUE(parentReady && childReady);
    auto* shared = static_cast<Inside*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Inside)));
    ASSERT_NE(shared, nullptr);
    shared->inside = shared->overlaps = shared->rounds[0] = shared->rounds[1] = 0;
    shared->waiting[0] = shared->waiting[1] = 0;

    DWORD childResult = static_cast<DWORD>(-1);
    std::thread child([&] { childResult = RunChildTest(L"ConnectionLockChild.Hammer", L"hammer"); });
    const bool met = MeetTheOther(kParentReady, kChildReady);
    if (met) HammerTheLock(*shared, 0);
    child.join();
    EXPECT_TRUE(met) << "the child never got ready";
    EXPECT_EQ(childResult, 0u);
    EXPECT_GE(shared->rounds[0], kRounds);
    EXPECT_GE(shared->rounds[1], kRounds);
    EXPECT_EQ(shared->overlaps, 0);
    ::UnmapViewOfFile(shared);
}

}  // namespace
