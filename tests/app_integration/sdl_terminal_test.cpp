// The terminal program on the SDL display under a virtual X server, logged in to sshd and
// driven only by X key events (xdotool) to its window. The remote shell runs on this machine,
// so the scripts it runs and the files they write are in the test's folder: each key reaches
// the host as its sequence in both cursor-key modes, bash recalls a command with Up, vim moves
// with the arrows, after `reset` the width the host knows is the width the screen wraps at and a
// long line is edited as bash holds it, Reset Terminal from the menu turns autowrap back on, and
// tmux changes panes with its prefix and Up.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/strings.h"
#include "platform/testing/device.h"
#include "platform/user.h"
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

// Draws the prompt and the line of the file $1 on a fresh page as plain output, puts the cursor
// at row $2, column $3, and waits for Return.
constexpr const char* kShowLineScript =
    "printf '\\033[H\\033[2J$ %s\\033[%d;%dH' \"$(cat \"$1\")\" \"$2\" \"$3\"\n"
    "read -r _\n";

// tmux with two panes on a server of its own; the lower pane is active.
constexpr const char* kTmuxScript = "exec tmux -S \"$1/tmux\" -f /dev/null new-session \\; split-window -v\n";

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
        std::ofstream(dir_ + "/show_line.sh") << kShowLineScript;
        std::ofstream(dir_ + "/tmux.sh") << kTmuxScript;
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
            << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP "
               "Address=\""
            << account_.user << "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" << server_->Port()
            << "\"><SSH2><UserAuth Methods=\"password\"/></SSH2></SSH></TCPIP><AutoLogin><Password "
               "Prompt=\"\" "
               "Send=\""
            << Narrow(password) << "\"/></AutoLogin></Connection></PelicantermSessionToken>";
    }

    // Starts the program on the token and waits until the remote shell runs what is typed.
    void StartLoggedIn() {
        program_ = std::make_unique<Child>(std::vector<std::string>{PELICANTERM_PROGRAM, "ab://Lab"}, false);
        ASSERT_TRUE(program_->Started());
        std::string found;
        ASSERT_TRUE(RunTool(
            {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelicanterm.mobile$"}, &found));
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

    // The window as X shows it, kept for a failure's message; the process id keeps runs of
    // other builds apart.
    static std::string ShotPath(const std::string& name) {
        return ::testing::TempDir() + "sdl_terminal_" + std::to_string(getpid()) + "_" + name + ".png";
    }
    bool Picture(const std::string& path) { return RunTool({"import", "-window", window_, "PNG24:" + path}); }
    std::string Shot(const std::string& name) {
        const std::string path = ShotPath(name);
        Picture(path);
        return path;
    }
    // The last picture Settle took of `name`, kept for a failure's message.
    std::string Kept(const std::string& name) {
        std::error_code error;
        fs::copy_file(dir_ + "/" + name + ".png", ShotPath(name), fs::copy_options::overwrite_existing,
                      error);
        return ShotPath(name);
    }
    // Types the text; each '\n' is pressed as the Return key.
    bool Type(const std::string& text) {
        bool typed = true;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            if (end > start)
                typed &= RunTool({"xdotool", "type", "--delay", "20", text.substr(start, end - start)});
            if (end < text.size()) typed &= Keys({"Return"});
            start = end + 1;
        }
        return typed;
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
    // What the window shows once it has settled: shots until the caret has blinked both ways
    // with the rest unchanged, or until one screen has stood for three blink periods (a caret
    // out of view). `caret` marks the pixels that differ between the two phases.
    struct Settled {
        platform::Image shown;
        std::vector<bool> caret;
    };
    bool Settle(const std::string& name, Settled* settled) {
        std::vector<platform::Image> phases;  // each seen twice in a row, in order
        platform::Image last;
        auto since = Clock::now();
        const auto deadline = since + std::chrono::seconds(kWaitSeconds);
        const auto still = std::chrono::milliseconds(3 * 2 * GetCaretBlinkTime());
        while (Clock::now() < deadline) {
            platform::Image shot;
            const std::string path = dir_ + "/" + name + ".png";
            if (!Picture(path) || !Decode(path, &shot)) {
                ADD_FAILURE() << "no picture of the window could be taken for " << name;
                return false;
            }
            const bool steady = shot.pixels == last.pixels;
            if (!steady) since = Clock::now();
            last = std::move(shot);
            if (steady && !phases.empty() && phases.back().pixels == last.pixels &&
                Clock::now() - since > still) {
                settled->shown = last;
                settled->caret.assign(last.pixels.size(), false);
                return true;
            }
            if (!steady || (!phases.empty() && phases.back().pixels == last.pixels)) continue;
            phases.push_back(last);
            // Phases A, B, A: the screen only blinks.
            const size_t n = phases.size();
            if (n >= 3 && phases[n - 1].pixels == phases[n - 3].pixels) {
                settled->shown = phases[n - 1];
                settled->caret.assign(last.pixels.size(), false);
                for (size_t i = 0; i < last.pixels.size(); ++i)
                    settled->caret[i] = phases[n - 1].pixels[i] != phases[n - 2].pixels[i];
                return true;
            }
        }
        return false;
    }
    // The first pixel, outside the caret, where two settled screens differ, or the caret's
    // pixels when they differ; empty when the screens agree.
    static std::string Differences(const Settled& a, const Settled& b) {
        if (a.shown.width != b.shown.width || a.shown.pixels.size() != b.shown.pixels.size())
            return "the window's size differs";
        for (size_t i = 0; i < a.shown.pixels.size(); ++i) {
            const std::string at =
                std::to_string(i % size_t(a.shown.width)) + ", " + std::to_string(i / size_t(a.shown.width));
            if (a.caret[i] != b.caret[i]) return "the caret differs at pixel " + at;
            if (!a.caret[i] && a.shown.pixels[i] != b.shown.pixels[i]) return "pixel " + at + " differs";
        }
        return "";
    }

    // Runs wrap.sh: the host's width, and how many rows down and in which column the screen put
    // the character written after that many. False when the script did not answer.
    struct Wrap {
        int columns = 0;
        int rowsDown = 0;
        int column = 0;
    };
    bool WrapAtHost(Wrap* wrap) {
        const std::string out = dir_ + "/wrap";
        std::error_code error;
        fs::remove(out, error);
        Type("bash " + dir_ + "/wrap.sh " + out + "\n");
        if (!WaitFor(out, kWaitSeconds, 1)) return false;
        std::istringstream(ReadFile(out)) >> wrap->columns >> wrap->rowsDown >> wrap->column;
        return true;
    }

    // Runs keys.sh for `name` with the mode sequence, presses the keys, and returns what the
    // host received.
    std::string KeysAtHost(const std::string& name, const std::string& mode,
                           const std::vector<std::string>& keys, size_t count) {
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
                         {"Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next", "Insert", "Delete",
                          "F1", "F2",   "F3",   "F4",    "F5",   "F6",  "F7",    "F8",   "F9",     "F10"},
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
    Wrap wrap;
    ASSERT_TRUE(WrapAtHost(&wrap));
    EXPECT_EQ(wrap.rowsDown, 1) << "the host's width " << wrap.columns << " is not the screen's";
    EXPECT_EQ(wrap.column, 2) << "the host's width " << wrap.columns << " is not the screen's";
}

// After `reset` bash edits a line longer than two rows: inserts on two rows, the second reached
// across a wrap, leave the screen showing the line as bash holds it, its caret where bash's
// cursor is, and the command runs as edited.
TEST_F(SdlTerminalTest, ALongLineIsEditedCorrectlyAfterReset) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Type("reset\n");
    Wrap wrap;
    ASSERT_TRUE(WrapAtHost(&wrap));
    ASSERT_GE(wrap.columns, 20);
    const size_t columns = size_t(wrap.columns);

    const std::string out = dir_ + "/long";
    const std::string tail = " >" + out;
    std::string line = "echo " + std::string(columns, 'a') + std::string(columns, 'b') + tail;
    if ((2 + line.size() + 2) % columns == 0) line.insert(5, "a");  // no line ends on the margin
    // Typing starts once bash waits at the prompt: keys that came before would be echoed.
    const std::string ready = dir_ + "/prompt";
    Type("PS1='$ '; printf '\\033[H\\033[2J'; touch " + ready + "\n");
    ASSERT_TRUE(WaitFor(ready, kWaitSeconds));
    Type(line);
    // X goes to the second row, column 10; Y, reached back across the wrap, to the first row,
    // column 20: both in the part of the screen the window shows.
    const size_t x = columns + 8, y = 18;
    Keys(std::vector<std::string>(line.size() - x, "Left"));
    Type("X");
    Keys(std::vector<std::string>(x + 1 - y, "Left"));
    Type("Y");
    std::string edited = line;
    edited.insert(x, "X");
    edited.insert(y, "Y");
    Settled typed;
    ASSERT_TRUE(Settle("typed", &typed)) << "the window did not settle: see " << Kept("typed");
    Keys({"Return"});
    ASSERT_TRUE(WaitFor(out, kWaitSeconds, 1));
    EXPECT_EQ(ReadFile(out), edited.substr(5, edited.size() - 5 - tail.size()) + "\n");

    // The same line as plain output, the cursor after the Y.
    std::ofstream(dir_ + "/line") << edited;
    const size_t cursor = 2 + y + 1;
    Type("sh " + dir_ + "/show_line.sh " + dir_ + "/line " + std::to_string(cursor / columns + 1) + " " +
         std::to_string(cursor % columns + 1) + "\n");
    Settled shown;
    ASSERT_TRUE(Settle("shown", &shown)) << "the window did not settle: see " << Kept("shown");
    EXPECT_EQ(Differences(typed, shown), "")
        << "the edited line (" << Kept("typed") << ") is not shown as written (" << Kept("shown") << ")";
    Keys({"Return"});
}

// Menu > Screen > Reset Terminal, chosen with the keys, turns autowrap back on.
TEST_F(SdlTerminalTest, ResetTerminalFromTheMenuRestoresAutowrap) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    const std::string off = dir_ + "/off";
    Type("printf '\\033[?7l'; touch " + off + "\n");
    ASSERT_TRUE(WaitFor(off, kWaitSeconds));
    // The right soft key opens the menu; Screen is its fourth item, Reset Terminal the second of
    // Screen's.
    Keys({"ctrl+F2", "Down", "Down", "Down", "Down", "Right", "Down", "Return"});
    Wrap wrap;
    ASSERT_TRUE(WrapAtHost(&wrap));
    EXPECT_EQ(wrap.rowsDown, 1) << "autowrap is off after Reset Terminal: see " << Shot("reset");
    EXPECT_EQ(wrap.column, 2);
}

// tmux's prefix and Up move to the upper pane, and the keys typed next all reach it.
TEST_F(SdlTerminalTest, TmuxChangesPaneWithPrefixAndUp) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Type("sh " + dir_ + "/tmux.sh " + dir_ + "\n");
    ASSERT_TRUE(WaitFor(dir_ + "/tmux", kWaitSeconds)) << "tmux did not start: see " << Shot("tmux");
    // Until the lower pane's shell answers; what is typed before goes to the first pane.
    const std::string lower = dir_ + "/lower";
    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (ReadFile(lower) != "%1\n" && Clock::now() < deadline) {
        fs::remove(lower);
        Type("echo $TMUX_PANE >" + lower + "\n");
        WaitFor(lower, 1);
    }
    ASSERT_EQ(ReadFile(lower), "%1\n") << "tmux did not split: see " << Shot("tmux");
    Keys({"ctrl+b", "Up"});
    const std::string upper = dir_ + "/upper";
    Type("echo $TMUX_PANE >" + upper + "\n");
    EXPECT_TRUE(WaitFor(upper, kWaitSeconds, 3)) << "see " << Shot("tmux");
    EXPECT_EQ(ReadFile(upper), "%0\n");
    Type("tmux -S " + dir_ + "/tmux kill-server\n");
}

}  // namespace
