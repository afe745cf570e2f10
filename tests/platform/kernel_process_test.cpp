/*
 * Checks process handles against real forked children. StartChild makes a child that either exits
 * by itself or waits to be killed, CreateProcessHandle wraps its pid, and the tests then wait on
 * the handle and read the exit code. The last test covers pids that get no handle and the current
 * process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "platform/kernel/process.h"

namespace {

// A child that exits with `code` when `code` >= 0, else waits until it is killed.
pid_t StartChild(int code) {
    pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stream buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        if (code >= 0) _exit(code);
        // pause returns after a handled signal, hence the loop.
        for (;;) pause();
    }
    return pid;
}

TEST(KernelProcesses, HandleIsSignalledWhenTheChildExits) {
    struct Case {
        const char* name;
        int code;    // the child's own exit, or -1 to end it from here
        int signal;  // sent by the test when code is -1
        DWORD expected;
    };
    // A child ended by a signal reports 128 plus the signal number, so SIGTERM, which is 15, gives
    // 143.
    for (Case c :
         {Case{"exit 7", 7, 0, 7}, Case{"exit 0", 0, 0, 0}, Case{"SIGTERM", -1, SIGTERM, 128 + SIGTERM}}) {
        SCOPED_TRACE(c.name);
        pid_t pid = StartChild(c.code);
        ASSERT_GT(pid, 0);
        HANDLE process = platform::CreateProcessHandle(pid);
        ASSERT_NE(process, nullptr);
        if (c.signal) kill(pid, c.signal);
        ASSERT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
        // Starting from STILL_ACTIVE, a call that succeeds without writing the code would fail the
        // comparison.
        DWORD code = STILL_ACTIVE;
        ASSERT_TRUE(GetExitCodeProcess(process, &code));
        EXPECT_EQ(code, c.expected);
        EXPECT_TRUE(CloseHandle(process));
    }
}

TEST(KernelProcesses, TerminateSetsTheExitCodeOnce) {
    pid_t pid = StartChild(-1);
    ASSERT_GT(pid, 0);
    HANDLE process = platform::CreateProcessHandle(pid);
    ASSERT_NE(process, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    ASSERT_TRUE(TerminateProcess(process, 42));
    ASSERT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 42u);
    SetLastError(0);
    // Once the process has ended, a second termination is refused with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(TerminateProcess(process, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(process);
}

TEST(KernelProcesses, OnlyChildrenGetHandlesAndTheCurrentProcessIsStillActive) {
    SetLastError(0);
    // The test's own pid is a live process but not its own child, so it gets no handle.
    EXPECT_EQ(platform::CreateProcessHandle(getpid()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::CreateProcessHandle(0), nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeProcess(event, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);
}

}  // namespace
