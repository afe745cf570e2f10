// The terminal program on the SDL display under a virtual X server, connected to a listener of
// the test: the desktop keys of the application buttons run the actions the settings give them,
// and the X screen saver is held off while the session is connected and released after it ends.
// The session goes to a socat sink, which writes what it receives to a file.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/testing/device.h"
#include "tests/display_integration/xvfb_display.h"
#include "tests/peers/peer.h"

namespace {

using namespace xvfb;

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
    // An address-book token "Sink" of a plain TCP session to the sink, which connects at start.
    void WriteSinkToken() {
        WriteDataFile(u"address.book", u"Sink.pel",
                      "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\">"
                      "<TCPIP Address=\"127.0.0.1\" DefaultProtocol=\"TCPDirect\"><TCPDirect Port=\"" +
                          std::to_string(sink_->Port()) +
                          "\"/></TCPIP></Connection></PelicantermSessionToken>");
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
        WriteSinkToken();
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

}  // namespace
