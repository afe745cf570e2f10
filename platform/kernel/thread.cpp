// Threads: CreateThread over detached POSIX threads, suspension at start, exit codes.
#include <pthread.h>

#include <atomic>
#include <memory>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace platform {
namespace {

// Thread ids are multiples of 4 and never 0, as on the platform.
std::atomic<DWORD> g_nextThreadId{4};

DWORD NextThreadId() {
    return g_nextThreadId.fetch_add(4);
}

class ThreadObject : public WaitableObject {
  public:
    ThreadObject(DWORD suspendCount, LPTHREAD_START_ROUTINE start, LPVOID parameter)
        : id(NextThreadId()), start(start), parameter(parameter), suspendCount_(suspendCount) {}

    bool IsSignaled() const override { return exited_; }

    void MarkExited(DWORD exitCode) {
        std::lock_guard guard(WaitLock());
        if (exited_) return;
        exitCode_ = exitCode;
        exited_ = true;
        NotifyWaiters();
    }

    DWORD ExitCode() {
        std::lock_guard guard(WaitLock());
        return exitCode_;
    }

    DWORD Resume() {
        std::lock_guard guard(WaitLock());
        DWORD previous = suspendCount_;
        if (previous != 0 && --suspendCount_ == 0) NotifyWaiters();
        return previous;
    }

    void WaitWhileSuspended() {
        std::unique_lock lock(WaitLock());
        while (suspendCount_ != 0) ClockWaitUntil(lock, UINT64_MAX);
    }

    const DWORD id;
    const LPTHREAD_START_ROUTINE start;
    const LPVOID parameter;
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

  private:
    // Guarded by WaitLock().
    DWORD suspendCount_;
    DWORD exitCode_ = STILL_ACTIVE;
    bool exited_ = false;
};

// The calling thread's object. For threads the layer did not start it is made on first use
// and marked ended (exit code 0) when the thread ends.
struct CurrentThread {
    std::shared_ptr<ThreadObject> object;
    DWORD exitCode = 0;  // what ExitThread leaves for the thread's end
    ~CurrentThread() {
        if (object) object->MarkExited(exitCode);
    }
};
thread_local CurrentThread t_current;

ThreadObject& Current() {
    if (!t_current.object) t_current.object = std::make_shared<ThreadObject>(0, nullptr, nullptr);
    return *t_current.object;
}

// Marks the thread ended on every way out of its routine, ExitThread's unwinding included.
class ExitMark {
  public:
    explicit ExitMark(ThreadObject& thread) : thread_(thread) {}
    ~ExitMark() { thread_.MarkExited(t_current.exitCode); }
    ExitMark(const ExitMark&) = delete;
    ExitMark& operator=(const ExitMark&) = delete;

  private:
    ThreadObject& thread_;
};

void* ThreadMain(void* argument) {
    // The running thread holds its object, so it lives on after its last handle is closed.
    std::unique_ptr<std::shared_ptr<ThreadObject>> start(
        static_cast<std::shared_ptr<ThreadObject>*>(argument));
    t_current.object = std::move(*start);
    start.reset();
    ThreadObject& self = *t_current.object;
    ExitMark mark(self);
    self.WaitWhileSuspended();
    t_current.exitCode = self.start(self.parameter);
    return nullptr;
}

bool IsThreadPriority(int priority) {
    return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
           priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE handle) {
    auto thread = ResolveHandleAs<ThreadObject>(handle);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace

std::shared_ptr<KernelObject> CurrentThreadObject() {
    Current();
    return t_current.object;
}

}  // namespace platform

HANDLE GetCurrentThread() {
    return reinterpret_cast<HANDLE>(intptr_t(-2));
}

DWORD GetCurrentThreadId() {
    return platform::Current().id;
}

HANDLE CreateThread(void* /*attributes*/, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
    using platform::ThreadObject;
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread =
        std::make_shared<ThreadObject>((creationFlags & CREATE_SUSPENDED) ? 1 : 0, start, parameter);
    if (threadId) *threadId = thread->id;
    HANDLE handle = platform::InsertHandle(thread);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The size is a hint on the platform; only a request above the host's default is honoured.
    size_t defaultSize = 0;
    if (pthread_attr_getstacksize(&attributes, &defaultSize) == 0 && stackSize > defaultSize) {
        pthread_attr_setstacksize(&attributes, stackSize);
    }
    auto* argument = new std::shared_ptr<ThreadObject>(std::move(thread));
    pthread_t host;
    int result = pthread_create(&host, &attributes, platform::ThreadMain, argument);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete argument;
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return handle;
}

DWORD ResumeThread(HANDLE thread) {
    auto object = platform::ThreadFromHandle(thread);
    return object ? object->Resume() : DWORD(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = platform::ThreadFromHandle(thread);
    if (!object) return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto object = platform::ThreadFromHandle(thread);
    if (!object) return FALSE;
    if (!platform::IsThreadPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Recorded only: host scheduling priorities need privileges the programs do not have.
    object->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto object = platform::ThreadFromHandle(thread);
    return object ? object->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

void ExitThread(DWORD exitCode) {
    platform::Current();
    platform::t_current.exitCode = exitCode;
    // Unwinds the thread's stack (destructors run) up to its start, which records the code.
    pthread_exit(nullptr);
}
