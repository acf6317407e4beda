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
    first.Lock();
    second.Lock();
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

// Both processes repeatedly take the lock and count who is inside in shared memory: never more
// than one at a time.
constexpr const wchar_t* kSharedName = L"Local\\MorvantixDeviceTest-lock-inside";
constexpr int kRounds = 150;

struct Inside {
    volatile LONG inside;
    volatile LONG overlaps;
    volatile LONG ready;
};

void WaitForBoth(Inside& shared) {
    for (int waited = 0; shared.ready < 2 && waited < 20000; ++waited) ::Sleep(1);
}

int HammerTheLock(Inside& shared) {
    UsbHidConn connection(nullptr);
    for (int round = 0; round < kRounds; ++round) {
        if (!connection.Lock()) {  // a lock not had is as bad as one shared
            ::InterlockedIncrement(&shared.overlaps);
            continue;
        }
        if (::InterlockedIncrement(&shared.inside) != 1) ::InterlockedIncrement(&shared.overlaps);
        ::Sleep(1);
        ::InterlockedDecrement(&shared.inside);
        connection.Unlock();
    }
    return shared.overlaps;
}

TEST(ConnectionLockChild, Hammer) {
    if (ChildValue() != L"hammer") GTEST_SKIP() << "runs only as the child of ConnectionLock.SerialisesTwoProcesses";
    platform::win::UniqueKernelHandle mapping(::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kSharedName));
    ASSERT_TRUE(mapping);
    auto* shared = static_cast<Inside*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Inside)));
    ASSERT_NE(shared, nullptr);
    ::InterlockedIncrement(&shared->ready);
    WaitForBoth(*shared);
    HammerTheLock(*shared);
    ::UnmapViewOfFile(shared);
}

TEST(ConnectionLock, SerialisesTwoProcesses) {
    platform::win::UniqueKernelHandle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Inside), kSharedName));
    ASSERT_TRUE(mapping);
    auto* shared = static_cast<Inside*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Inside)));
    ASSERT_NE(shared, nullptr);
    shared->inside = shared->overlaps = shared->ready = 0;

    DWORD childResult = static_cast<DWORD>(-1);
    std::thread child([&] { childResult = RunChildTest(L"ConnectionLockChild.Hammer", L"hammer"); });
    ::InterlockedIncrement(&shared->ready);
    WaitForBoth(*shared);
    HammerTheLock(*shared);
    child.join();
    EXPECT_EQ(childResult, 0u);
    EXPECT_EQ(shared->overlaps, 0);
    ::UnmapViewOfFile(shared);
}

}  // namespace
