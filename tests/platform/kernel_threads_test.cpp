/*
 * Checks thread objects from creation to exit code: suspended start, early exit, handles that
 * outlast one another, threads started by std::thread, and refused arguments. Thread functions
 * report through atomics or a struct passed as their parameter. The tests wait on a thread's
 * handle or join it before they read its final results, since the handle is signalled when the
 * thread ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel.h"
#include "tests/platform/kernel_test_support.h"

namespace {

using kernel_test::SettlesAt;

std::atomic<bool> g_ran{false};
std::atomic<DWORD> g_seenId{0};

DWORD ReturnFortyTwo(LPVOID) {
    g_ran = true;
    g_seenId = GetCurrentThreadId();
    return 42;
}

TEST(KernelThreads, SuspendedThreadRunsOnlyAfterResumeAndReportsItsExitCode) {
    g_ran = false;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReturnFortyTwo, nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // Once the thread is known to be parked, a false g_ran means that it is held back, not merely
    // slow to start.
    ASSERT_TRUE(SettlesAt(1));  // parked in its suspension
    EXPECT_FALSE(g_ran);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);

    // The return value is the suspend count before the call, so 1 means this resume lets the
    // thread run.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(g_ran);
    EXPECT_EQ(g_seenId, id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // A finished thread has no suspension left to undo, so the count is 0 and not an error.
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_TRUE(CloseHandle(thread));
}

// Sets the flag when its scope is left, which shows whether the stack was unwound.
struct Unwound {
    std::atomic<bool>* flag;
    ~Unwound() { *flag = true; }
};

std::atomic<bool> g_unwound{false};
std::atomic<bool> g_pastExit{false};

void LeaveFromDeepInside() {
    Unwound guard{&g_unwound};
    // Ends the thread from a nested call, so the code must be 7 and not the 1 that the thread
    // function would return.
    ExitThread(7);
}

DWORD ExitsEarly(LPVOID) {
    LeaveFromDeepInside();
    // Reached only if ExitThread came back to its caller.
    g_pastExit = true;
    return 1;
}

TEST(KernelThreads, ExitThreadEndsTheThreadWithItsCodeAndUnwinds) {
    HANDLE thread = CreateThread(nullptr, 0, ExitsEarly, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(g_unwound);
    EXPECT_FALSE(g_pastExit);
    CloseHandle(thread);
}

// Shared between the test and its thread: the test sets go, the thread fills in self and then sets
// ready.
struct SelfHandle {
    HANDLE go;
    HANDLE ready;
    HANDLE self = nullptr;
};

DWORD DuplicatesItself(LPVOID parameter) {
    auto* state = static_cast<SelfHandle*>(parameter);
    // Holding the thread here ensures that its creation handle is closed before it makes a new
    // one.
    WaitForSingleObject(state->go, INFINITE);
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it; duplicating it
    // yields a real handle that the test thread can wait on.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &state->self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // Signalled only after self is written, so the test may read self once its wait on ready
    // returns.
    SetEvent(state->ready);
    return 5;
}

TEST(KernelThreads, ThreadObjectOutlivesItsClosedHandle) {
    SelfHandle state{CreateEventW(nullptr, TRUE, FALSE, nullptr),
                     CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, DuplicatesItself, &state, 0, nullptr);
    ASSERT_TRUE(CloseHandle(thread));
    SetEvent(state.go);
    ASSERT_EQ(WaitForSingleObject(state.ready, INFINITE), WAIT_OBJECT_0);
    ASSERT_NE(state.self, nullptr);
    // This wait works through the duplicate alone, and it also keeps state alive until the thread
    // has finished with it.
    ASSERT_EQ(WaitForSingleObject(state.self, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(state.self, &code));
    EXPECT_EQ(code, 5u);
    for (HANDLE handle : {state.go, state.ready, state.self}) CloseHandle(handle);
}

TEST(KernelThreads, ThreadsTheLayerDidNotStartHaveIdsAndObjects) {
    HANDLE self = nullptr;
    DWORD id = 0;
    // A plain std::thread has no CreateThread call behind it, yet it must get an id and an object
    // that can be duplicated.
    std::thread foreign([&] {
        id = GetCurrentThreadId();
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
    });
    foreign.join();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(WaitForSingleObject(self, INFINITE), WAIT_OBJECT_0);  // signalled at its end
    // The priority set by the thread itself can still be read from its object after it has ended.
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_LOWEST);
    CloseHandle(self);
}

TEST(KernelThreads, RefusesBadHandlesAndPriorities) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD code = 0;
    SetLastError(0);
    // ResumeThread returns a count, so failure is DWORD(-1) rather than 0, which is a valid count.
    EXPECT_EQ(ResumeThread(event), DWORD(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetThreadPriority(event), THREAD_PRIORITY_ERROR_RETURN);
    SetLastError(0);
    // The handle is good here, so the error must name the parameter: 7 is not an accepted
    // priority.
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    // Without a start function no thread is made, and the caller gets a null handle.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(event);
}

}  // namespace
