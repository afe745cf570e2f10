// The terminal program on the SDL display under a virtual X server, logged in to sshd and
// driven only by X key events (xdotool) to its window. The remote shell runs on this machine,
// so the scripts it runs and the files they write are in the test's folder: each key reaches
// the host as its sequence in both cursor-key modes, bash recalls a command with Up, vim moves
// with the arrows, and after `reset` the width the host knows is the width the screen wraps at.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/strings.h"
#include "platform/testing/device.h"
#include "tests/display_integration/xvfb_display.h"
#include "tests/peers/peer.h"
#include "tools/passwords/stored_password.h"

namespace {

using namespace xvfb;
namespace fs = std::filesystem;

// Raw mode; the mode sequence ($1, a printf format) is in effect once the terminal has answered
// the status request after it; then the marker file appears and $3 bytes of keys are kept.
constexpr const char* kKeysScript =
    "stty raw -echo\n"
    "printf \"$1\\033[5n\"\n"
    "head -c 4 >/dev/null\n"
    "touch \"$2.ready\"\n"
    "head -c \"$3\" >\"$2\"\n"
    "printf '\\033[?1l'\n"
    "stty sane\n";

// The host's width, and where the screen puts a character written after that many: on the
// next row, second column, when the screen wraps at the same width.
constexpr const char* kWrapScript =
    "cols=$(stty size | cut -d' ' -f2)\n"
    "stty raw -echo\n"
    "printf '\\033[H\\033[2J\\033[6n'\n"
    "IFS='[;' read -r -d R _ row0 col0\n"
    "printf \"%${cols}s\" '' | tr ' ' x\n"
    "printf 'y\\033[6n'\n"
    "IFS='[;' read -r -d R _ row1 col1\n"
    "stty sane\n"
    "echo \"$cols $((row1 - row0)) $col1\" >\"$1\"\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Narrow(const IDvWideString& text) {
    return std::string(text.Text(), text.Text() + text.length);
}

class SdlTerminalTest : public XvfbTest {
  protected:
    void SetUp() override {
        XvfbTest::SetUp();
        setenv("PELICANTERM_ROOT", device_.Root().c_str(), 1);
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ = peers::Shared("sshd.sh", {}, &error);
        ASSERT_NE(server_, nullptr) << error;
        // The test account's shell writes here.
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        std::ofstream(dir_ + "/keys.sh") << kKeysScript;
        std::ofstream(dir_ + "/wrap.sh") << kWrapScript;
        WriteSessionFiles();
    }
    void TearDown() override {
        program_.reset();
        unsetenv("PELICANTERM_ROOT");
        XvfbTest::TearDown();
    }

    // The host's keys as known hosts, and a token that logs in with the account's password.
    void WriteSessionFiles() {
        const std::string home = device_.Root() + "/My Documents/Pelicanterm";
        fs::create_directories(home + "/ssh");
        fs::create_directories(home + "/address.book");
        const std::string host = "[127.0.0.1]:" + std::to_string(server_->Port());
        std::ofstream(home + "/ssh/known_hosts2") << host << " ssh-rsa " << server_->Value("rsa_key") << "\n"
                                                  << host << " ssh-dss " << server_->Value("dsa_key") << "\n";
        IDvWideString password;
        password.Assign(std::u16string(account_.password.begin(), account_.password.end()).c_str(),
                        int32_t(account_.password.size()));
        ASSERT_TRUE(EncodeStoredPassword(password));
        std::ofstream(home + "/address.book/Lab.pel")
            << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\""
            << account_.user << "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" << server_->Port()
            << "\"><SSH2><UserAuth Methods=\"password\"/></SSH2></SSH></TCPIP><AutoLogin><Password Prompt=\"\" "
               "Send=\""
            << Narrow(password) << "\"/></AutoLogin></Connection></PelicantermSessionToken>";
    }

    // Starts the program on the token and waits until the remote shell runs what is typed.
    void StartLoggedIn() {
        program_ = std::make_unique<Child>(std::vector<std::string>{PELICANTERM_PROGRAM, "ab://Lab"}, false);
        ASSERT_TRUE(program_->Started());
        std::string found;
        ASSERT_TRUE(
            RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelicanterm.mobile$"}, &found));
        window_ = found.substr(0, found.find('\n'));
        ASSERT_TRUE(RunTool({"xdotool", "windowfocus", "--sync", window_}));
        // Typing reaches the shell only once the session is up: ask until it answers.
        const std::string ready = dir_ + "/up";
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (!fs::exists(ready) && Clock::now() < deadline) {
            Type("touch " + ready + "\n");
            WaitFor(ready, 1);
        }
        ASSERT_TRUE(fs::exists(ready)) << "the session did not log in: see " << Shot("login");
        Type("clear\n");
    }

    // The window as X shows it, kept for a failure's message.
    std::string Shot(const std::string& name) {
        const std::string path = ::testing::TempDir() + "sdl_terminal_" + name + ".png";
        RunTool({"import", "-window", window_, "PNG24:" + path});
        return path;
    }
    // Types the text; each '\n' is pressed as the Return key.
    bool Type(const std::string& text) {
        bool typed = true;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            if (end > start) typed &= RunTool({"xdotool", "type", "--delay", "20", text.substr(start, end - start)});
            if (end < text.size()) typed &= Keys({"Return"});
            start = end + 1;
        }
        return typed;
    }
    bool Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"xdotool", "key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        return RunTool(args);
    }
    // Whether the file exists (and holds `size` bytes when given) within the patience.
    bool WaitFor(const std::string& path, int seconds, size_t size = 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            std::error_code error;
            if (fs::exists(path) && (size == 0 || fs::file_size(path, error) >= size)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Runs keys.sh for `name` with the mode sequence, presses the keys, and returns what the
    // host received.
    std::string KeysAtHost(const std::string& name, const std::string& mode, const std::vector<std::string>& keys,
                           size_t count) {
        const std::string out = dir_ + "/" + name;
        Type("sh " + dir_ + "/keys.sh '" + mode + "' " + out + " " + std::to_string(count) + "\n");
        if (!WaitFor(out + ".ready", kWaitSeconds)) return "(the script did not start)";
        Keys(keys);
        WaitFor(out, kWaitSeconds, count);
        return ReadFile(out);
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    peers::TestAccount account_;
    const peers::Peer* server_ = nullptr;
    std::unique_ptr<Child> program_;
    std::string window_;
};

TEST_F(SdlTerminalTest, KeysReachTheHostAndDriveBashVimAndReset) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());

    EXPECT_EQ(KeysAtHost("normal", "",
                         {"Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next", "Insert", "Delete", "F1",
                          "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"},
                         78),
              "\x1b[A\x1b[B\x1b[D\x1b[C\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1bOP\x1bOQ\x1bOR\x1bOS"
              "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~");
    EXPECT_EQ(KeysAtHost("application", "\\033[?1h", {"Up", "Down", "Left", "Right", "Home"}, 16),
              "\x1bOA\x1bOB\x1bOD\x1bOC\x1b[1~");

    // bash's history: Up recalls the command, Enter runs it again.
    const std::string history = dir_ + "/history";
    Type("echo again >>" + history + "\n");
    ASSERT_TRUE(WaitFor(history, kWaitSeconds));
    Keys({"Up", "Return"});
    WaitFor(history, kWaitSeconds, 12);
    EXPECT_EQ(ReadFile(history), "again\nagain\n");

    // vim: down a line, right a character, delete it.
    const std::string text = dir_ + "/text";
    std::ofstream(text) << "abc\ndef\n";
    chmod(text.c_str(), 0666);
    Type("vim -u NONE -N " + text + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // vim takes its screen
    Keys({"Down", "Right", "x"});
    Type(":wq\n");
    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (ReadFile(text) == "abc\ndef\n" && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(text), "abc\ndf\n");

    // reset switches the column mode: the host hears the width the screen then wraps at.
    Type("reset\n");
    const std::string wrap = dir_ + "/wrap";
    Type("bash " + dir_ + "/wrap.sh " + wrap + "\n");
    ASSERT_TRUE(WaitFor(wrap, kWaitSeconds, 1));
    std::string columns;
    int rowsDown = 0, column = 0;
    std::istringstream(ReadFile(wrap)) >> columns >> rowsDown >> column;
    EXPECT_EQ(rowsDown, 1) << "the host's width " << columns << " is not the screen's";
    EXPECT_EQ(column, 2) << "the host's width " << columns << " is not the screen's";
}

}  // namespace
