/*
 * Checks what waits on kernel events return, which signals they consume and when they time out.
 * Tests with a zero timeout poll the state from one thread. The blocking tests start a second
 * thread, use SettlesAt to let it block, and then signal an event, change a predicate or move the
 * clock. That order matters, because acting earlier would test a wait that had not yet begun. The
 * timeout tests run on the manual clock, apart from one that measures the real one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/wait.h"
#include "tests/platform/kernel_test_support.h"

namespace {

using kernel_test::Eventually;
using kernel_test::ManualClockTest;
using kernel_test::SettlesAt;

// Owns three unsignalled events and closes them when the test ends. With FALSE they are
// auto-reset, so a successful wait uses up the signal; with TRUE they stay signalled until reset.
struct Events {
    explicit Events(BOOL manualReset) {
        for (HANDLE& handle : handles) handle = CreateEventW(nullptr, manualReset, FALSE, nullptr);
    }
    ~Events() {
        for (HANDLE handle : handles) CloseHandle(handle);
    }
    HANDLE handles[3];
};

TEST(KernelWaits, WaitAnyReturnsTheLowestSignalledIndexAndTakesOnlyThatObject) {
    Events events(FALSE);
    SetEvent(events.handles[2]);
    SetEvent(events.handles[1]);
    // Event 2 was set first, but the lowest index wins, so 1 is returned. That wait resets event 1
    // alone, the next finds 2, and the third finds nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, events.handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events.handles, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events.handles, FALSE, 0), DWORD(WAIT_TIMEOUT));
}

TEST(KernelWaits, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
    Events events(FALSE);
    SetEvent(events.handles[0]);
    SetEvent(events.handles[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events.handles, TRUE, 0), DWORD(WAIT_TIMEOUT));
    // This wait uses up event 0, so it has to be set again before the full set can be taken.
    EXPECT_EQ(WaitForSingleObject(events.handles[0], 0), WAIT_OBJECT_0);  // still there
    SetEvent(events.handles[0]);
    SetEvent(events.handles[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events.handles, TRUE, 0), WAIT_OBJECT_0);
    // The successful wait for all took the three signals together, so none is left.
    for (HANDLE handle : events.handles) EXPECT_EQ(WaitForSingleObject(handle, 0), DWORD(WAIT_TIMEOUT));
}

TEST(KernelWaits, BlockedWaitAllLeavesAPartialSetToOtherWaiters) {
    Events events(FALSE);
    // WAIT_FAILED stands for "not returned yet", since the waits here should succeed. The values
    // are atomic because the test reads one while its thread may still write it.
    std::atomic<DWORD> allResult{WAIT_FAILED};
    std::atomic<DWORD> oneResult{WAIT_FAILED};
    std::thread all([&] { allResult = WaitForMultipleObjects(2, events.handles, TRUE, INFINITE); });
    // Lets the wait for all block before event 0 is set, so that the signal reaches a thread
    // already waiting.
    ASSERT_TRUE(SettlesAt(1));
    SetEvent(events.handles[0]);
    ASSERT_TRUE(SettlesAt(1));
    // This thread can finish only if the blocked wait left event 0 signalled. It then uses up the
    // signal, so both events have to be set below to release the first thread.
    std::thread one([&] { oneResult = WaitForSingleObject(events.handles[0], INFINITE); });
    one.join();
    EXPECT_EQ(oneResult, WAIT_OBJECT_0);
    ASSERT_TRUE(SettlesAt(1));
    EXPECT_EQ(allResult, DWORD(WAIT_FAILED));  // not returned yet
    SetEvent(events.handles[0]);
    SetEvent(events.handles[1]);
    all.join();
    EXPECT_EQ(allResult, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, events.handles, FALSE, 0), DWORD(WAIT_TIMEOUT));
}

TEST(KernelWaits, RefusesBadArguments) {
    Events events(TRUE);
    // Created signalled and then closed. No handle is created after it in this test, so its value
    // isn't taken over by a new object.
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    HANDLE withClosed[2] = {events.handles[0], closed};
    HANDLE twice[2] = {events.handles[0], events.handles[0]};
    // One more than the limit. The repeated handle is valid and the call waits for any, where
    // duplicates are allowed, so the count alone is wrong.
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    std::fill(std::begin(many), std::end(many), events.handles[0]);
    struct Case {
        const char* name;
        // A std::function, because some of the lambdas capture the local handles.
        std::function<DWORD()> wait;
        DWORD error;
    };
    const Case cases[] = {
        {"null handle", [] { return WaitForSingleObject(nullptr, 0); }, ERROR_INVALID_HANDLE},
        {"closed handle", [&] { return WaitForSingleObject(closed, 0); }, ERROR_INVALID_HANDLE},
        {"pseudo-handle", [] { return WaitForSingleObject(GetCurrentThread(), 0); }, ERROR_INVALID_HANDLE},
        {"closed among valid", [&] { return WaitForMultipleObjects(2, withClosed, FALSE, 0); },
         ERROR_INVALID_HANDLE},
        {"no handles", [&] { return WaitForMultipleObjects(0, events.handles, FALSE, 0); },
         ERROR_INVALID_PARAMETER},
        {"too many", [&] { return WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0); },
         ERROR_INVALID_PARAMETER},
        {"one object twice, all", [&] { return WaitForMultipleObjects(2, twice, TRUE, 0); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(c.wait(), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Twice in a wait for any is allowed.
    SetEvent(events.handles[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

// The predicate acts as one more object after the handles: it reports WAIT_OBJECT_0 + 1 with one
// handle and WAIT_OBJECT_0 with none.
TEST(KernelWaits, WakePredicateEndsTheWaitAfterTheHandles) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool flag = false;  // guarded by the wait lock
    auto wake = [&] { return flag; };
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = platform::WaitForObjects(1, &event, FALSE, INFINITE, wake); });
    ASSERT_TRUE(SettlesAt(1));
    {
        // The flag changes and the waiters are notified under one lock, so the change cannot slip
        // in between the waiter's test of the flag and its blocking.
        std::lock_guard guard(platform::WaitLock());
        flag = true;
        platform::NotifyWaiters();
    }
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    // With the handle signalled too, the handle comes first.
    SetEvent(event);
    EXPECT_EQ(platform::WaitForObjects(1, &event, FALSE, 0, wake), WAIT_OBJECT_0);
    // No handles at all: only the predicate.
    EXPECT_EQ(platform::WaitForObjects(0, nullptr, FALSE, 0, wake), WAIT_OBJECT_0);
    // No lock is needed here, because the other thread has been joined.
    flag = false;
    // A wait for all of zero handles does not count as already satisfied; it still depends on the
    // predicate.
    EXPECT_EQ(platform::WaitForObjects(0, nullptr, TRUE, 0, wake), DWORD(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(KernelWaits, RealClockTimeOutLastsAtLeastItsTime) {
    // On a manual clock that nobody advances, the timed wait below would not end.
    ASSERT_FALSE(platform::IsManualClock());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event, 20), DWORD(WAIT_TIMEOUT));
    // Unsigned subtraction gives the right span even if the tick count wraps in between.
    EXPECT_GE(GetTickCount() - start, 20u);
    CloseHandle(event);
}

class KernelTimeouts : public ManualClockTest {};

TEST_F(KernelTimeouts, TimedWaitsEndOnlyWhenTheClockPassesTheirDeadline) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Case {
        const char* name;
        std::function<DWORD()> wait;
    };
    // Three ways to wait 5000 ms, held to the same deadline. Sleep returns nothing, so its lambda
    // supplies the value the loop expects.
    const Case cases[] = {
        {"WaitForSingleObject", [&] { return WaitForSingleObject(event, 5000); }},
        {"WaitForMultipleObjects", [&] { return WaitForMultipleObjects(1, &event, TRUE, 5000); }},
        {"Sleep",
         [] {
             Sleep(5000);
             return DWORD(WAIT_TIMEOUT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This is atomic because it is read while the thread runs. The plain result is read only
        // after join, which makes the thread's write visible.
        std::atomic<bool> done{false};
        DWORD result = WAIT_FAILED;
        std::thread waiter([&] {
            result = c.wait();
            done = true;
        });
        ASSERT_TRUE(SettlesAt(1));
        uint64_t start = platform::ClockTickMs();
        // 4999 is one millisecond short of the deadline, and the single millisecond below reaches
        // it exactly.
        platform::AdvanceManualClock(4999);
        ASSERT_TRUE(SettlesAt(1));  // woken by the advance, tested its deadline, blocked again
        EXPECT_FALSE(done);
        platform::AdvanceManualClock(1);
        waiter.join();
        EXPECT_EQ(result, DWORD(WAIT_TIMEOUT));
        EXPECT_EQ(platform::ClockTickMs() - start, 5000u);
    }
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));  // a zero wait returns at once
    CloseHandle(event);
}

TEST_F(KernelTimeouts, SignalBeforeTheDeadlineEndsTheWait) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForSingleObject(event, 5000); });
    ASSERT_TRUE(SettlesAt(1));
    platform::AdvanceManualClock(4000);
    ASSERT_TRUE(SettlesAt(1));
    SetEvent(event);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The wait ended with 1000 ms still to run, and the signal did not move the clock.
    EXPECT_EQ(GetTickCount(), kStartTick + 4000);
    CloseHandle(event);
}

}  // namespace
