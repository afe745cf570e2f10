// ShellExecuteExW: starting the programs of the program folder as host processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/files/device_path.h"
#include "platform/files/host_error.h"
#include "platform/files/name_fold.h"
#include "platform/kernel/process.h"
#include "platform/shell.h"

extern char** environ;

namespace {

using platform::files::EqualsNoCase;

constexpr std::u16string_view kOpenVerb = u"open";
constexpr std::u16string_view kProgramSuffix = u".exe";
constexpr std::string_view kRootVariable = "PELICANTERM_ROOT=";
constexpr uintptr_t kStartedResult = 42;  // any value above 32 reports success
// The exit status of a child whose exec failed (it reports the reason through the pipe).
constexpr int kExecFailedStatus = 127;

uintptr_t ShellErrorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND:
            return SE_ERR_PNF;
        case ERROR_ACCESS_DENIED:
            return SE_ERR_ACCESSDENIED;
        case ERROR_NOT_ENOUGH_MEMORY:
            return SE_ERR_OOM;
        default:
            return SE_ERR_NOASSOC;
    }
}

BOOL Fail(SHELLEXECUTEINFO* info, DWORD error) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(ShellErrorOf(error));
    SetLastError(error);
    return FALSE;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ToUtf8(LPCWSTR text, std::string* out) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    out->resize(size_t(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out->data(), bytes, nullptr, nullptr);
    out->pop_back();  // the terminator
    return true;
}

// The child's environment: this one's, with the device root of this process.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::string_view(*entry).substr(0, kRootVariable.size()) != kRootVariable)
            environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kRootVariable) + platform::DeviceRootHostPath());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts `leaf` of the folder `folderFd`; the child's pid, or -1 with `error` set.
pid_t Spawn(int folderFd, const std::string& leaf, std::vector<std::string> arguments, DWORD* error) {
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = platform::files::ErrorFromErrno(errno);
        return -1;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here: the parent may have other threads.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The program gets none of this process's descriptors (files, locks, sockets). Marking
        // them close-on-exec keeps the folder usable for the exec itself; a kernel without the
        // flag leaves them as they are.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execveat(folderFd, leaf.c_str(), argv.data(), envp.data(), 0);
        int failure = errno;
        ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        (void)ignored;
        ::_exit(kExecFailedStatus);
    }
    int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *error = platform::files::ErrorFromErrno(forkError);
        return -1;
    }
    // The pipe closes without data when the exec succeeded.
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof failure)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        *error = failure == ENOEXEC ? ERROR_BAD_EXE_FORMAT : platform::files::ErrorFromErrno(failure);
        return -1;
    }
    return pid;
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFO* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    if (!info->lpFile) return Fail(info, ERROR_INVALID_PARAMETER);
    if (info->lpVerb && info->lpVerb[0] && !EqualsNoCase(info->lpVerb, kOpenVerb))
        return Fail(info, ERROR_NO_ASSOCIATION);

    platform::files::ResolvedPath program;
    if (DWORD error =
            platform::files::ResolveDevicePath(info->lpFile, platform::files::NameUse::Plain, &program))
        return Fail(info, error);
    if (!program.exists) return Fail(info, ERROR_FILE_NOT_FOUND);
    // The name as asked for: the program folder also knows an executable "X" as "X.exe".
    if (!EndsWithNoCase(info->lpFile, kProgramSuffix)) return Fail(info, ERROR_NO_ASSOCIATION);
    // Files of the device root are data: only the executables installed beside this one run.
    if (program.area != platform::files::Area::Program || program.IsFolderItself() ||
        !S_ISREG(program.info.st_mode)) {
        return Fail(info, ERROR_ACCESS_DENIED);
    }

    std::vector<std::string> arguments{program.leaf};
    if (info->lpParameters && info->lpParameters[0]) {
        // The whole command line is one argument, so that the program gets it back unchanged.
        std::string line;
        if (!ToUtf8(info->lpParameters, &line)) return Fail(info, ERROR_INVALID_PARAMETER);
        arguments.push_back(std::move(line));
    }
    DWORD error = ERROR_SUCCESS;
    pid_t pid = Spawn(program.parentFd.Get(), program.leaf, std::move(arguments), &error);
    if (pid < 0) return Fail(info, error);

    // The process object reaps the child, so a handle is made even when none is asked for.
    HANDLE process = platform::CreateProcessHandle(pid);
    if (!process) return Fail(info, GetLastError());
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
        info->hProcess = process;
    } else {
        CloseHandle(process);
    }
    info->hInstApp = reinterpret_cast<HINSTANCE>(kStartedResult);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
