/*
 * Checks the life of handles, using manual reset events as the objects behind them. A closed
 * handle must be refused with ERROR_INVALID_HANDLE, while a duplicate keeps the object usable
 * after the original is closed. The last error is cleared before the failing calls whose code is
 * checked, so the code read must come from that call.
 */
#include <gtest/gtest.h>

#include "platform/kernel.h"

namespace {

TEST(KernelHandles, ClosedHandlesAreRefusedAndNotReused) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE next = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A new object must not get the value just closed, or a stale handle would silently act on it.
    EXPECT_NE(next, event);
    SetLastError(0);
    EXPECT_FALSE(ResetEvent(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(PulseEvent(GetCurrentThread()));  // a thread is not an event
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(next);
}

TEST(KernelHandles, DuplicateReachesTheSameObject) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, event);
    ASSERT_TRUE(CloseHandle(event));
    ASSERT_TRUE(SetEvent(copy));  // the object lives while a handle does
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

    HANDLE moved = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                                DUPLICATE_CLOSE_SOURCE));
    // DUPLICATE_CLOSE_SOURCE already closed this handle while making the new one, so closing it
    // again fails.
    EXPECT_FALSE(CloseHandle(copy));
    // The event was set through the earlier handle and is manual reset, so the state is still
    // visible here.
    EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);

    HANDLE none = nullptr;
    SetLastError(0);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &none, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(DuplicateHandle(moved, moved, GetCurrentProcess(), &none, 0, FALSE, 0));  // not a process
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(moved);
}

}  // namespace
