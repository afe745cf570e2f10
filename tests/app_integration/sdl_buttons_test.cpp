// The terminal program on the SDL display under a virtual X server, connected to a listener of
// the test: the desktop keys of the application buttons run the actions the settings give them,
// the X screen saver is held off while the session is connected and released after it ends, the
// managers close with the desktop keys of the device's Back/OK and soft keys and with Esc, and
// the bells of a session without a sound device say so once. The sessions go to a socat sink,
// which writes what it receives to a file, or to a host of the test that rings the bell.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "tests/display_integration/xvfb_display.h"
#include "tests/peers/peer.h"

namespace {

using namespace xvfb;

// The rows at the top of the 240 x 320 screen that a full-screen dialog's title and header
// cover and no popup menu reaches.
constexpr int kHeaderRows = 60;

// The saver starts after this many idle seconds; a held saver stays off three times as long.
constexpr int kSaverSeconds = 1;

// The X server's screen saver: "on", "off" or "disabled".
std::string SaverState() {
    std::string out;
    RunTool({SCREEN_SAVER_PROBE, "state"}, &out);
    return out.substr(0, out.find('\n'));
}

// Whether a TCP connection to the loopback port is established (its listener's side counts).
bool Established(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "01" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
    }
    return false;
}

bool WaitForSaver(const std::string& state, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (SaverState() == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A host on a loopback port that the session connects to: it rings the bell and asks for the
// terminal's status, so that each bell is known to have been read before the next.
class BellHost {
  public:
    BellHost() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~BellHost() {
        if (session_ >= 0) close(session_);
        close(listener_);
    }
    BellHost(const BellHost&) = delete;
    BellHost& operator=(const BellHost&) = delete;

    int Port() const { return port_; }
    bool Accept() {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, kWaitSeconds * 1000) != 1) return false;
        session_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return session_ >= 0;
    }
    // BEL, then a status request (DSR 5); true once the terminal has answered it (CSI 0 n).
    bool Ring() {
        static constexpr char kRing[] = "\a\x1b[5n";
        if (send(session_, kRing, sizeof kRing - 1, MSG_NOSIGNAL) != ssize_t(sizeof kRing - 1)) return false;
        std::string answer;
        while (answer.find("\x1b[0n") == std::string::npos) {
            pollfd p{session_, POLLIN, 0};
            char bytes[64];
            if (poll(&p, 1, kWaitSeconds * 1000) != 1) return false;
            const ssize_t n = recv(session_, bytes, sizeof bytes, 0);
            if (n <= 0) return false;
            answer.append(bytes, size_t(n));
        }
        return true;
    }

  private:
    int listener_ = -1;
    int session_ = -1;
    int port_ = 0;
};

class SdlButtonsTest : public XvfbTest {
  protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // Without a session bus SDL holds the saver through the X server itself.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("PELICANTERM_ROOT", device_.Root().c_str(), 1);
        std::string error;
        sink_ = peers::Peer::Start("socat_sink.sh", {}, &error);
        ASSERT_TRUE(sink_) << error;
    }
    void TearDown() override {
        program_.reset();
        sink_.reset();
        unsetenv("PELICANTERM_ROOT");
        XvfbTest::TearDown();
    }
    // A file of the default data home ("\\My Documents\\Pelicanterm\\<folder>\\<name>").
    static void WriteDataFile(const char16_t* folder, const char16_t* name, const std::string& text) {
        std::u16string path = std::u16string(u"\\My Documents\\Pelicanterm\\") + folder;
        ASSERT_TRUE(CreateFolderPath(path.data()));
        path += std::u16string(u"\\") + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr));
        CloseHandle(file);
    }
    // general.mobile.inx of the options folder.
    static void WriteGlobalOptions(const std::string& inner) {
        WriteDataFile(u"options", u"general.mobile.inx",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PelicantermGlobalOptions>" + inner +
                          "</PelicantermGlobalOptions>\r\n");
    }
    // An address-book token (file name `file`) of a plain TCP session to the loopback port.
    static void WriteTcpToken(const char16_t* file, int port) {
        WriteDataFile(u"address.book", file,
                      "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\">"
                      "<TCPIP Address=\"127.0.0.1\" DefaultProtocol=\"TCPDirect\"><TCPDirect Port=\"" +
                          std::to_string(port) + "\"/></TCPIP></Connection></PelicantermSessionToken>");
    }
    // The program's window once it is shown, with the keyboard's focus; empty when none came.
    static std::string FocusProgramWindow() {
        std::string found;
        if (!RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelicanterm.mobile$"},
                     &found))
            return {};
        const std::string window = found.substr(0, found.find('\n'));
        return RunTool({"xdotool", "windowfocus", "--sync", window}) ? window : std::string();
    }
    // The program started on the sink's token, its window focused and the session connected. A
    // token connects at start: no key has to find quick connect already open.
    void StartOnSinkToken() {
        WriteTcpToken(u"Sink.pel", sink_->Port());
        program_ = std::make_unique<Child>(std::vector<std::string>{PELICANTERM_PROGRAM, "ab://Sink"}, false);
        ASSERT_TRUE(program_->Started());
        window_ = FocusProgramWindow();
        ASSERT_FALSE(window_.empty());
        ASSERT_TRUE(SinkConnected()) << "the session did not connect";
    }
    // Whether the program's session reached the sink within the patience.
    bool SinkConnected() const {
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (!Established(sink_->Port()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Established(sink_->Port());
    }
    // What the sink received, once it holds `count` bytes or the patience ran out.
    std::string Received(size_t count) {
        std::string bytes;
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Clock::now() < deadline) {
            std::ifstream in(sink_->Value("file"), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            if (bytes.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return bytes;
    }

    // The window's picture once two shots in a row agree and `wanted` holds for it; false when
    // none did within the patience.
    bool WaitForPicture(const std::function<bool(const platform::Image&)>& wanted, platform::Image* shown) {
        const std::string path = dir_ + "/shot.png";
        platform::Image last;
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Clock::now() < deadline) {
            platform::Image shot;
            if (!RunTool({"import", "-window", window_, "PNG24:" + path}) || !Decode(path, &shot))
                return false;
            if (shot.pixels == last.pixels && wanted(shot)) {
                *shown = std::move(shot);
                return true;
            }
            last = std::move(shot);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    std::unique_ptr<peers::Peer> sink_;
    std::unique_ptr<Child> program_;
    std::string window_;
};

TEST_F(SdlButtonsTest, ButtonKeysRunTheirActionsAndTheSaverWaitsForTheSessionToEnd) {
    WriteGlobalOptions(
        "<MiscOptions NoPowersaveWhileConnected=\"1\"/><HWAppKeys 0xC1=\"ESC\" 0xC2=\"Tab\"/>");
    ASSERT_TRUE(RunTool({SCREEN_SAVER_PROBE, "timeout", std::to_string(kSaverSeconds)}));
    ASSERT_TRUE(WaitForSaver("on", 5 * kSaverSeconds)) << "an idle X server starts its saver";

    ASSERT_NO_FATAL_FAILURE(StartOnSinkToken());
    // Connected, the saver stays off well past its time-out.
    ASSERT_TRUE(WaitForSaver("off", kWaitSeconds));
    const auto held = Clock::now() + std::chrono::seconds(3 * kSaverSeconds);
    while (Clock::now() < held) {
        ASSERT_EQ(SaverState(), "off") << "the saver started while the session was connected";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The buttons are the program's while connected.
    ASSERT_TRUE(RunTool({"xdotool", "key", "ctrl+F5", "ctrl+F6"}));
    EXPECT_EQ(Received(2), "\x1b\t");

    // The host ends the session: the saver is the server's again.
    sink_.reset();
    EXPECT_TRUE(WaitForSaver("on", kWaitSeconds)) << "the saver was not released after the session";
}

// The sliding keybar stands over the soft key that showed it; a tap on the terminal puts it
// away, so that the soft key shows it again. Taps at the bottom of the 240 x 320 window: the
// strip's cells are 53 pixels wide; the left soft key takes the left half.
TEST_F(SdlButtonsTest, ATapOnTheTerminalPutsTheKeybarAway) {
    ASSERT_NO_FATAL_FAILURE(StartOnSinkToken());
    // Typing reaches the host once the session is connected (and its menu bar shown).
    ASSERT_TRUE(RunTool({"xdotool", "type", "x"}));
    ASSERT_EQ(Received(1), "x");
    const auto tap = [&](int x, int y) {
        return RunTool({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y),
                        "click", "1"});
    };
    ASSERT_TRUE(RunTool({"xdotool", "key", "ctrl+F1"}));  // Keybar
    ASSERT_TRUE(tap(120, 150));                           // the terminal
    ASSERT_TRUE(tap(60, 313));   // the Keybar soft key again, not the strip's F2 cell
    ASSERT_TRUE(tap(132, 313));  // F3 of the strip
    EXPECT_EQ(Received(4), "x\x1bOR");
}

// Every manager of the idle program's Menu key can be left with the device's Back/OK key (the
// title bar's button), with Esc (its Back key) and with the soft key that leaves it where it has
// one: the main window then shows again as it did before.
TEST_F(SdlButtonsTest, ManagersCloseWithBackOkEscAndTheSoftKeyThatLeaves) {
    program_ = std::make_unique<Child>(std::vector<std::string>{PELICANTERM_PROGRAM}, false);
    ASSERT_TRUE(program_->Started());
    window_ = FocusProgramWindow();
    ASSERT_FALSE(window_.empty());
    platform::Image idle;
    ASSERT_TRUE(WaitForPicture([](const platform::Image&) { return true; }, &idle));
    ASSERT_GE(idle.height, kHeaderRows);

    // The right soft key opens Menu: Home Folder, Tools, Options; Right opens a submenu on its
    // first item.
    const std::vector<std::string> tools = {"ctrl+F2", "Down", "Down", "Right"};
    const std::vector<std::string> options = {"ctrl+F2", "Down", "Down", "Down", "Right"};
    struct Case {
        const char* manager;
        const std::vector<std::string>& menu;
        int downs;  // to the manager's item in the submenu
        const char* key;
    };
    const Case cases[] = {
        {"Keyboard Mappings", options, 4, "ctrl+F3"},
        {"Keyboard Mappings", options, 4, "Escape"},
        {"Color Mappings", options, 5, "Escape"},
        {"Macro", options, 6, "ctrl+F3"},
        {"Macro", options, 6, "Escape"},
        {"SSH Known Hosts", tools, 2, "ctrl+F3"},
        {"SSH Known Hosts", tools, 2, "Escape"},
        {"SSH Known Hosts", tools, 2, "ctrl+F2"},  // Save
        {"SSH Port Forward Manager", tools, 1, "ctrl+F3"},
        {"SSH Port Forward Manager", tools, 1, "Escape"},
        {"Login Agent", tools, 3, "ctrl+F3"},
        {"Login Agent", tools, 3, "Escape"},
        {"Login Agent", tools, 3, "ctrl+F1"},  // OK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.manager) + " left with " + c.key);
        std::vector<std::string> keys = c.menu;
        keys.insert(keys.end(), size_t(c.downs), "Down");
        keys.push_back("Return");
        ASSERT_TRUE(Keys(keys));
        // The manager is open once its header shows: the menus stay in the lower part of the
        // screen. The desktop key goes to the foreground window only then.
        const auto header = [&](const platform::Image& shot) {
            const auto end = idle.pixels.begin() + ptrdiff_t(kHeaderRows) * idle.width;
            return shot.pixels.size() == idle.pixels.size() &&
                   !std::equal(idle.pixels.begin(), end, shot.pixels.begin());
        };
        platform::Image shown;
        ASSERT_TRUE(WaitForPicture(header, &shown)) << "the manager did not open";
        ASSERT_TRUE(Keys({c.key}));
        ASSERT_TRUE(
            WaitForPicture([&](const platform::Image& shot) { return shot.pixels == idle.pixels; }, &shown))
            << "the manager did not close";
    }
}

// With no sound device, each bell finds none: the audio library's complaint, several lines long,
// is said once for the session and not again at every bell.
TEST_F(SdlButtonsTest, WithoutASoundDeviceTheFirstBellSaysSoAndTheOthersDoNot) {
    // ALSA with an empty configuration has no device, whatever sound card the machine has.
    const std::string config = dir_ + "/asound.conf";
    std::ofstream(config).flush();
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    BellHost host;
    ASSERT_GT(host.Port(), 0);
    WriteTcpToken(u"Bells.pel", host.Port());
    const std::string errors = dir_ + "/stderr.txt";
    program_ = std::make_unique<Child>(std::vector<std::string>{PELICANTERM_PROGRAM, "ab://Bells"}, false, -1,
                                       errors);
    unsetenv("ALSA_CONFIG_PATH");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(host.Accept()) << "the session did not connect";
    for (int bell = 0; bell < 21; ++bell) {
        ASSERT_TRUE(host.Ring()) << "bell " << bell << " was not answered";
        // The bells come frames apart, as a user's would: the display plays sounds per frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    program_.reset();

    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    size_t complaints = 0;
    for (size_t at = said.find("no sound: "); at != std::string::npos; at = said.find("no sound: ", at + 1))
        ++complaints;
    EXPECT_EQ(complaints, 1u) << said;
    // The library's own lines come with the one failed open only.
    std::istringstream lines(said);
    std::set<std::string> seen;
    std::string twice;
    for (std::string line; twice.empty() && std::getline(lines, line);)
        if (!seen.insert(line).second) twice = line;
    EXPECT_EQ(twice, "") << "said more than once; all of it:\n" << said;
}

}  // namespace
