// Windows of another process on the same device root: found by class and title, described,
// and posted a plain command that arrives.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/platform/user_test_fixture.h"

namespace {

// Runs the test binary a second time against the same device root, to check what one process can
// see and do with a window of another. The parent test makes the window, forks, and executes
// itself with a filter for the child test, passing the root in an environment variable. While the
// child works, the parent keeps dispatching messages, so the posted command can reach the window
// procedure; the child's exit code then comes back as a posted thread message. The last test needs
// no second image: it binds sockets under process numbers and checks which of them a window search
// removes.
constexpr const char* kRootVariable = "PELICAN_USER_REMOTE_ROOT";
constexpr const char16_t* kTitle = u"Remote Target Title";
constexpr UINT kChildEnded = WM_APP + 20;
constexpr WPARAM kCommand = 1410;

// Runs in the second process, started by the test below.
TEST(UserRemoteChild, FindsTheWindowAndPostsACommand) {
    const char* root = std::getenv(kRootVariable);
    // In an ordinary run of the whole binary the variable is not set, and without this skip the
    // search below would fail for lack of a target.
    if (!root) GTEST_SKIP() << "run by UserTest.AnotherProcessFindsTheWindowAndPostsACommand";
    platform::SetDeviceRoot(root);
    HWND window = FindWindowW(kRecordingClass, kTitle);
    ASSERT_TRUE(window);
    EXPECT_TRUE(platform::IsRemoteWindow(window));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    WCHAR text[64];
    // 14 is the length of "UserTestWindow" without its terminator; the title below has 19.
    EXPECT_EQ(GetClassNameW(window, text, 64), 14);
    EXPECT_EQ(std::u16string(text), kRecordingClass);
    EXPECT_EQ(GetWindowTextW(window, text, 64), 19);
    EXPECT_EQ(std::u16string(text), kTitle);
    bool listed = false;
    EnumWindows(
        [](HWND w, LPARAM found) {
            // The callback cannot capture, so the result travels through the LPARAM. Returning
            // TRUE keeps the enumeration going past windows of other classes.
            WCHAR name[32];
            if (GetClassNameW(w, name, 32) && std::u16string(name) == kRecordingClass)
                *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed));
    EXPECT_TRUE(listed);
    // Messages that may carry pointers do not cross; plain commands do.
    EXPECT_FALSE(PostMessageW(window, WM_SETTEXT, 0, 0));
    EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 0);
    // Bit zero is a flag on the handle, not part of it. The parent made a second window after this
    // one, so its final foreground check passes only if this request arrived.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1)));
    EXPECT_TRUE(PostMessageW(window, WM_COMMAND, kCommand, 0));
    // Keeps the upper 32 bits and replaces the lower ones, which gives a handle with the same
    // process part but no window behind it.
    const uintptr_t process = reinterpret_cast<uintptr_t>(window) & ~uintptr_t(0xFFFFFFFF);
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(process | 0x7FFFFFF0)));
}

TEST_F(UserTest, AnotherProcessFindsTheWindowAndPostsACommand) {
    HWND target = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, kTitle);
    HWND other = TopLevel(0, 0, 50, 50);  // brought behind by the foreground request
    ASSERT_TRUE(target && other);
    platform::testing::RunUntilIdle();
    // Watching also empties the log, so the count of one at the end covers only what comes from
    // here on.
    Log().Watch({WM_COMMAND});

    std::string self(4096, '\0');
    // readlink writes no terminator, so the string is cut to the returned length, which makes
    // data() a proper C string for argv.
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(length, 0);
    self.resize(size_t(length));
    std::string filter = "--gtest_filter=UserRemoteChild.FindsTheWindowAndPostsACommand";
    std::string variable = std::string(kRootVariable) + "=" + root_;
    char* argv[] = {self.data(), filter.data(), nullptr};
    // Built before the fork: in the child of a process with several threads only async-signal-safe
    // calls are allowed until execve, and growing a vector is not one. The pointers refer to the
    // strings above, which must stay unchanged.
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execve(argv[0], argv, environment.data());
        // Reached only when execve fails. _exit skips the parent's copied exit handlers and
        // buffers, and 127 makes the exit code check fail.
        _exit(127);
    }
    const DWORD mainThread = GetCurrentThreadId();
    // waitpid blocks, so it gets its own thread and leaves the main thread free to pump. A child
    // ended by a signal is reported as 255.
    std::thread reaper([child, mainThread] {
        int status = 0;
        waitpid(child, &status, 0);
        PostThreadMessageW(mainThread, kChildEnded, WIFEXITED(status) ? WEXITSTATUS(status) : 255, 0);
    });
    MSG m;
    WPARAM exitCode = 255;
    while (GetMessageW(&m, nullptr, 0, 0)) {
        if (m.message == kChildEnded) {
            exitCode = m.wParam;
            break;
        }
        DispatchMessageW(&m);
    }
    reaper.join();
    EXPECT_EQ(exitCode, 0u);
    auto commands = Log().Take();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, target);
    EXPECT_EQ(commands[0].wParam, kCommand);
    EXPECT_EQ(GetForegroundWindow(), target);
}

// A process's socket that refuses a connection is removed only when that process has ended: a
// live one may be between creating its socket and listening on it.
TEST_F(UserTest, ARefusedSocketIsRemovedOnlyForAnEndedProcess) {
    const std::string folder = root_ + "/Windows/.runtime";
    std::filesystem::create_directories(folder);
    // bind creates the socket file, but without listen a connection to it is refused. The caller
    // owns the returned descriptor and closes it.
    auto boundNotListening = [&](pid_t pid) {
        const std::string path = folder + "/" + std::to_string(pid) + ".sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return std::make_pair(fd, path);
    };
    pid_t alive = fork();
    ASSERT_GE(alive, 0);
    if (alive == 0) {
        pause();
        _exit(0);
    }
    pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    // Until it is reaped, an ended process remains a zombie and its number still counts as
    // existing.
    waitpid(ended, nullptr, 0);
    auto [aliveFd, alivePath] = boundNotListening(alive);
    auto [endedFd, endedPath] = boundNotListening(ended);

    // No window was made, so the search finds nothing; what matters is its side effect on the two
    // socket files.
    EXPECT_EQ(FindWindowW(kRecordingClass, kTitle), nullptr);
    EXPECT_TRUE(std::filesystem::exists(alivePath));
    EXPECT_FALSE(std::filesystem::exists(endedPath));

    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
    close(aliveFd);
    close(endedFd);
}

}  // namespace
