/*
 * Checks event objects by blocking real threads on them and signalling from the test thread.
 * Waiters supplies the blocked threads and counts those that return. SettlesAt confirms how many
 * are blocked before the next signal is sent, and Eventually waits for the count to catch up.
 * Waits with a zero timeout probe the state without blocking, but on an auto reset event a
 * successful probe also uses up the signal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "tests/platform/kernel_test_support.h"

namespace {

using kernel_test::Eventually;
using kernel_test::SettlesAt;

// Threads that each wait once on `event` without a limit and count their returns.
class Waiters {
  public:
    Waiters(HANDLE event, int count) {
        for (int i = 0; i < count; ++i) {
            // The threads keep a pointer to this object, so it has to stay in place until they are
            // joined.
            threads_.emplace_back([this, event] {
                if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++woken;
            });
        }
    }
    // Joining blocks until each thread has returned, so a test must release all its waiters before
    // the scope ends and close the event only afterwards.
    ~Waiters() {
        for (auto& thread : threads_) thread.join();
    }
    std::atomic<int> woken{0};

  private:
    std::vector<std::thread> threads_;
};

TEST(KernelEvents, AutoResetReleasesExactlyOneWaiterPerSet) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    {
        Waiters waiters(event, 2);
        // With both threads blocked, the single set has two candidates, and waking both would be
        // noticed.
        ASSERT_TRUE(SettlesAt(2));
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(SettlesAt(1));  // the other one tested the event and is blocked again
        ASSERT_TRUE(Eventually([&] { return waiters.woken == 1; }));
        EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));  // consumed by the waiter
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(Eventually([&] { return waiters.woken == 2; }));
    }
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(KernelEvents, ManualResetReleasesEveryWaiterAndStaysSet) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        Waiters waiters(event, 3);
        ASSERT_TRUE(SettlesAt(3));
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(Eventually([&] { return waiters.woken == 3; }));
    }
    // A wait does not consume a manual reset event, so it still reads as set after three threads
    // went through; only ResetEvent clears it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(KernelEvents, InitialState) {
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // The repeated probe tells the modes apart: the manual event stays set, while the automatic
    // one is used up by its first wait.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(KernelEvents, PulseReleasesOnlyCurrentWaitersAndLeavesTheEventReset) {
    struct Case {
        BOOL manualReset;
        int released;  // of two waiters
    };
    for (Case c : {Case{TRUE, 2}, Case{FALSE, 1}}) {
        SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
        HANDLE event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
        ASSERT_TRUE(PulseEvent(event));  // nobody waits: nothing is kept for later
        EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
        {
            Waiters waiters(event, 2);
            // A pulse leaves nothing behind, so a thread that was not yet blocked would miss it
            // and stay waiting.
            ASSERT_TRUE(SettlesAt(2));
            ASSERT_TRUE(PulseEvent(event));
            // Manual reset leaves 2 - 2 = 0 threads blocked, auto reset 2 - 1 = 1.
            ASSERT_TRUE(SettlesAt(size_t(2 - c.released)));
            ASSERT_TRUE(Eventually([&] { return waiters.woken == c.released; }));
            EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
            // The thread that an auto reset pulse left behind needs its own signal, or the join at
            // the end of the scope would never finish.
            if (c.released < 2) {
                ASSERT_TRUE(SetEvent(event));
            }
        }
        CloseHandle(event);
    }
}

TEST(KernelEvents, NamedEventIsSharedByEveryHandleOfTheName) {
    // A stale error is planted first, so reading ERROR_SUCCESS afterwards proves that a fresh
    // creation resets it.
    SetLastError(ERROR_GEN_FAILURE);
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, u"kernel-test-shared");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The second creation keeps the first one's mode and state (auto reset, not set).
    HANDLE second = CreateEventW(nullptr, TRUE, TRUE, u"kernel-test-shared");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first, second);
    EXPECT_EQ(WaitForSingleObject(second, 0), DWORD(WAIT_TIMEOUT));
    // Set through one handle, consumed through the other, then found reset through the first: both
    // reach one auto reset object.
    ASSERT_TRUE(SetEvent(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), DWORD(WAIT_TIMEOUT));

    // Names are case-sensitive.
    HANDLE other = CreateEventW(nullptr, TRUE, TRUE, u"KERNEL-TEST-SHARED");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(other);

    // The event lives while any handle does; after the last one a new event is made.
    CloseHandle(first);
    ASSERT_TRUE(SetEvent(second));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    CloseHandle(second);
    HANDLE fresh = CreateEventW(nullptr, TRUE, TRUE, u"kernel-test-shared");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The earlier event had been consumed, so a set state here can only come from the new
    // creation's own arguments.
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
    CloseHandle(fresh);
}

}  // namespace
