// Process objects: the calling process and its host children.
#include "platform/kernel/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace platform {
namespace {

// Shell convention for a child ended by a signal.
constexpr DWORD kSignalExitBase = 128;

DWORD ExitCodeOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return DWORD(info.si_status);
    return kSignalExitBase + DWORD(info.si_status);
}

class ProcessObject : public WaitableObject {
  public:
    ProcessObject(pid_t pid, bool self) : pid(pid), self(self) {}

    bool IsSignaled() const override { return exited_; }

    DWORD ExitCode() {
        std::lock_guard guard(WaitLock());
        return exitCode_;
    }

    // Waits for the child to end without reaping it, so that its pid cannot be reused while
    // Terminate may still signal it; records the end, then reaps.
    void Watch() {
        siginfo_t info{};
        int result;
        do {
            result = waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
        } while (result != 0 && errno == EINTR);
        {
            std::lock_guard guard(WaitLock());
            // A child reaped elsewhere (waitid fails) leaves no status to report.
            exitCode_ = result != 0 ? 0 : terminated_ ? terminateCode_ : ExitCodeOf(info);
            exited_ = true;
            NotifyWaiters();
        }
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    BOOL Terminate(UINT exitCode) {
        if (self) std::_Exit(int(exitCode));
        std::lock_guard guard(WaitLock());
        if (exited_) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The child is not reaped while exited_ is false, so the pid is still its own.
        terminated_ = true;
        terminateCode_ = exitCode;
        kill(pid, SIGKILL);
        return TRUE;
    }

    const pid_t pid;
    const bool self;

  private:
    // Guarded by WaitLock().
    bool exited_ = false;
    bool terminated_ = false;
    DWORD terminateCode_ = 0;
    DWORD exitCode_ = STILL_ACTIVE;
};

std::shared_ptr<ProcessObject> ProcessFromHandle(HANDLE handle) {
    auto process = ResolveHandleAs<ProcessObject>(handle);
    if (!process) SetLastError(ERROR_INVALID_HANDLE);
    return process;
}

}  // namespace

std::shared_ptr<KernelObject> CurrentProcessObject() {
    static auto* process =
        new std::shared_ptr<ProcessObject>(std::make_shared<ProcessObject>(getpid(), true));
    return *process;
}

HANDLE CreateProcessHandle(pid_t pid) {
    siginfo_t info{};
    if (pid <= 0 || waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>(pid, false);
    HANDLE handle = InsertHandle(process);
    // The watcher holds the object until the child has ended and been reaped.
    std::thread([process] { process->Watch(); }).detach();
    return handle;
}

}  // namespace platform

HANDLE GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(intptr_t(-1));
}

DWORD GetCurrentProcessId() {
    return DWORD(getpid());
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = platform::ProcessFromHandle(process);
    if (!object) return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto object = platform::ProcessFromHandle(process);
    return object ? object->Terminate(exitCode) : FALSE;
}
