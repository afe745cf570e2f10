// The session record: a fresh screen and interpreter from the settings, the link factory's
// failures, pasting the clipboard line by line, and the link-kind names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/device.h"
#include "platform/user.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_telnet.h"
#include "terminal/screen/color_map.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/screen_processor_xterm.h"
#include "terminal/session/terminal_session.h"
#include "tests/platform/net_test_support.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

using namespace std::string_literals;

// Checks a terminal session against a real window on a test device: the screen and interpreter it
// builds from settings, the links it opens, and what it sends to them. SetUpScreen comes first in
// the tests that need a screen or open a link, since it supplies the screen and the processor that
// a link reports to. Tests then put a recorder in place of the interpreter, the link or both. The
// session deletes what it holds while the recorders belong to the fixture, so the session's
// pointers to them are cleared before it is destroyed.
constexpr LPCWSTR kWindowClass = u"SessionTestWindow";

// A link that takes what it is given, or refuses it.
class RecordingLink : public IDvLink {
  public:
    // The bytes are recorded before the refusal, so a failed send still appears in the list and a
    // test can see which send was the last one tried.
    int Send(const BYTE* data, int length) override {
        sends.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
        return failSends ? -1 : length;
    }
    bool IsConnected() override { return true; }
    void SetWindowSize(int columns, int rows, int pixelWidth, int pixelHeight) override {
        // One entry is added per call, so the length of the list tells how often the session
        // reported a size, repeats included.
        sizes.push_back({columns, rows, pixelWidth, pixelHeight});
    }
    std::vector<std::string> sends;
    std::vector<std::vector<int>> sizes;
    bool failSends = false;
};

// Stands in for the interpreter to see what local echo gives it.
class RecordingProcessor : public IDvScreenProcessor {
  public:
    // Appending loses the borders between calls, so tests can compare only the joined text.
    void OnReceive(const char* bytes, int length) override { received.append(bytes, size_t(length)); }
    std::string received;
};

// The recorders are members lent to the session by plain pointer. Tests that replace the
// interpreter delete the real one first, because nothing else would free it once the pointer is
// overwritten.
class TerminalSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        // The default procedure knows nothing of the session, so a test that resizes the window
        // has to call OnSize itself.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        // A popup without a border has a client area as large as the window, here 240 by 268
        // pixels.
        window_ = CreateWindowExW(0, kWindowClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 268, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        session_->window = window_;
        screenSettings_.fontKind = FONT_KIND_DEVICE;
        screenSettings_.fontFace.Reset(u"Courier New");
        screenSettings_.fontSize = 8;
    }
    // A test may already have destroyed the session to watch the link close; the window and its
    // class are still removed here.
    void TearDown() override {
        // The recorders are the test's; the session goes before its window.
        if (session_) {
            // Deleting a recorder through the session would free memory that is part of the
            // fixture and was never allocated on its own.
            if (session_->link == &link_) session_->link = nullptr;
            if (session_->processor == &echo_ || session_->processor == &linkSink_)
                session_->processor = nullptr;
            session_.reset();
        }
        DestroyWindow(window_);
        // A class can be unregistered only when no window of it is left, so this follows
        // DestroyWindow. The next test registers the same name again.
        UnregisterClassW(kWindowClass, nullptr);
    }

    // The reference is good until the next SetUpScreen, which replaces the screen, so it has to be
    // fetched again after that.
    IDvScreenData_TextTerm& Screen() { return *static_cast<IDvScreenData_TextTerm*>(session_->screen); }

    // A connected session whose link and interpreter record what they get.
    void ConnectRecorders() {
        // This must run before the recorder goes in, since it installs an interpreter of its own.
        ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
        delete session_->processor;
        session_->processor = &echo_;
        session_->link = &link_;
        session_->linkType = LINK_TELNET;
        // Set by hand because the recording link raises no event to report a connection. Without
        // it a paste sends nothing.
        session_->connected = 1;
    }
    // Asks the screen for the bytes of the Enter key, so that the paste tests do not depend on a
    // fixed sequence. The length starts at -1, so a call that does not set it gives an empty
    // string.
    std::string EnterSequence() {
        int length = -1;
        const char* sequence = Screen().GetKeySequence(VK_RETURN, false, &length);
        return length > 0 ? std::string(sequence, size_t(length)) : std::string();
    }

    static void PutOnClipboard(const std::u16string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // One unit more than the text, for the terminating zero: "a\r\nb" has 4 units and takes 5,
        // or 10 bytes.
        HLOCAL block = LocalAlloc(LMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
        auto* units = static_cast<WCHAR*>(LocalLock(block));
        text.copy(units, text.size());
        units[text.size()] = 0;
        LocalUnlock(block);
        // From here the system owns the block, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    }

    // A failure the device reports becomes a failure of the running test. Being declared first,
    // the device is built before the session and destroyed after it.
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    std::unique_ptr<IDvTerminalSession> session_ = std::make_unique<IDvTerminalSession>();
    HWND window_ = nullptr;
    IDvScreenSettings screenSettings_;
    IDvTerminalSettings terminalSettings_;
    RecordingLink link_;
    RecordingProcessor echo_;
    // Takes the interpreter's place in the tests with real links, which must wait for events that
    // arrive in their own time.
    link_test::RecordingSink linkSink_;
};

TEST_F(TerminalSessionTest, SetUpScreenTakesTheSettings) {
    terminalSettings_.newlineLocal = 2;
    terminalSettings_.newlineRemote = 1;
    terminalSettings_.flags = TERMINAL_LOCAL_ECHO;
    terminalSettings_.colorMap.Reset(u"\\My Documents\\missing.inx");
    screenSettings_.codePage = 65001;
    screenSettings_.backgroundColor = RGB(0, 0, 0x80);
    screenSettings_.textLineBufferSize = 250;
    // The two dump settings are put on the session before the interpreter exists and must be
    // carried over to it. They differ, so a mix-up of the two would show.
    session_->hexDump = 1;
    session_->hexDumpAscii = 0;

    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    IDvScreenData_TextTerm& screen = Screen();
    // Both newline choices are in force: local CR LF, remote CR.
    EXPECT_EQ(screen.newlineMode, 0x37);
    // The settings ask for local echo but not for line wrap, so the mask covers both: one bit has
    // to be set and the other clear.
    EXPECT_EQ(screen.mode & (MODE_AUTOWRAP | MODE_LOCAL_ECHO), MODE_LOCAL_ECHO);
    EXPECT_EQ(screen.savedMode, MODE_LOCAL_ECHO);
    EXPECT_EQ(screen.lineLimit, 250);
    EXPECT_EQ(session_->codePage, 65001);
    EXPECT_NE(session_->background.brush, nullptr);
    EXPECT_EQ(session_->background.color, RGB(0, 0, 0x80));

    // The missing colour map still gives the sixteen standard colours.
    ASSERT_EQ(screen.renderer.colorMap.count, kColorMapSize);
    for (int32_t i = 0; i < kColorMapSize; ++i)
        EXPECT_EQ(screen.renderer.colorMap.table[i], kDefaultColorMap[i]) << i;

    // The session holds only a base pointer; the cast gives null if another kind of interpreter
    // was made.
    auto* interpreter = dynamic_cast<IDvScreenProcessor_XTERM*>(session_->processor);
    ASSERT_NE(interpreter, nullptr);
    EXPECT_EQ(interpreter->screen, &screen);
    EXPECT_EQ(interpreter->hexDump, 1);
    EXPECT_EQ(interpreter->hexAscii, 0);
}

TEST_F(TerminalSessionTest, SetUpScreenReplacesTheScreenWithOneGlyphSet) {
    terminalSettings_.flags = TERMINAL_LINE_AUTOWRAP;
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    // The text is written with the screen lock held. EnterLock has no counterpart here: the lock
    // is released through the critical section itself.
    Screen().EnterLock();
    Screen().WriteText("old", 3);
    LeaveCriticalSection(&Screen().lock);
    // The second call on the same session is the one under test. The three characters written
    // before must be gone with the old screen.
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    EXPECT_EQ(Screen().cursorLine->length, 0);  // a fresh screen
    IDvScreenData_TextTerm& screen = Screen();
    EXPECT_EQ(screen.mode & (MODE_AUTOWRAP | MODE_LOCAL_ECHO), MODE_AUTOWRAP);
    EXPECT_EQ(screen.newlineMode, 0);
    int decGraphics = 0;
    // Counts the entries of one character set, so a set that is added again by the second
    // SetUpScreen would make the count 2.
    for (const IDvGlyphSetEntry& entry : screen.renderer.glyphSets) {
        if (entry.charset != 3) continue;
        ++decGraphics;
        EXPECT_EQ(entry.bitmapId, 400);
        EXPECT_EQ(entry.firstChar, 95);
        EXPECT_EQ(entry.lastChar, 126);
    }
    EXPECT_EQ(decGraphics, 1);
}

TEST_F(TerminalSessionTest, OpenLinkOfAnUnknownTypeCreatesNothing) {
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    // Two values without a link: a number that GetLinkTypeName has no name for either, and the
    // explicit none.
    for (LinkType type : {LinkType(4), LINK_NONE}) {
        IDvSessionConfig config;
        config.linkType = type;
        config.linkOptions = new IDvLinkOptions(type);
        EXPECT_FALSE(session_->OpenLink(config)) << type;
        // An unknown type is not kept, unlike the type of a known link whose opening fails.
        EXPECT_EQ(session_->linkType, LINK_NONE);
        EXPECT_EQ(session_->link, nullptr);
        // Nothing took the options.
        EXPECT_NE(config.linkOptions, nullptr);
    }
}

TEST_F(TerminalSessionTest, OpenLinkWhoseOpenFailsKeepsNoLinkAndConsumesTheOptions) {
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    // One session goes through the four kinds, so from the second round on OpenLink also has to
    // cope with what the previous failure left.
    for (LinkType type : {LINK_TELNET, LINK_TCPDIRECT, LINK_COMPORT, LINK_TAPI}) {
        IDvSessionConfig config;
        config.linkType = type;
        // An empty host: Open refuses the options; the serial links refuse options of no kind
        // of theirs.
        if (type == LINK_TELNET)
            config.linkOptions = new IDvLinkOptions_TELNET;
        else if (type == LINK_TCPDIRECT)
            config.linkOptions = new IDvLinkOptions_TCPDIRECT;
        else
            config.linkOptions = new IDvLinkOptions(type);
        EXPECT_FALSE(session_->OpenLink(config)) << type;
        EXPECT_EQ(session_->link, nullptr);
        // A null pointer tells the caller that the options are no longer its own, even though no
        // link came of them.
        EXPECT_EQ(config.linkOptions, nullptr);
        EXPECT_EQ(session_->linkType, type);  // until the next OpenLink
        EXPECT_EQ(session_->screen->connected, 0);
    }
}

TEST_F(TerminalSessionTest, OpenLinkHandsTheOptionsToAnOpenLink) {
    ws::WSADATA data;
    // The test uses sockets itself before the session opens one, so it starts Winsock on its own
    // account and balances that with WSACleanup at the end.
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    ws::SOCKET listener = net_test::Listener();
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    // The link's events go to a recorder rather than to a terminal window.
    delete session_->processor;
    // Must be set before OpenLink, because the link is given the session's processor as its sink
    // there.
    session_->processor = &linkSink_;

    IDvSessionConfig config;
    config.linkType = LINK_TCPDIRECT;
    // The plain pointer is kept to show later that the link holds this very object and not a copy.
    auto* options = new IDvLinkOptions_TCPDIRECT;
    options->hostName.Assign("127.0.0.1", -1);
    options->port = net_test::PortOf(listener);
    config.linkOptions = options;
    ASSERT_TRUE(session_->OpenLink(config));
    EXPECT_EQ(config.linkOptions, nullptr);
    ASSERT_NE(session_->link, nullptr);
    EXPECT_EQ(session_->link->GetOptions(), options);
    EXPECT_EQ(session_->link->sink, &linkSink_);
    EXPECT_EQ(session_->linkType, LINK_TCPDIRECT);
    EXPECT_EQ(session_->screen->connected, 1);

    // This is the far end of the link's connection, where the test reads what the link really
    // sent.
    ws::SOCKET server = ws::accept(listener, nullptr, nullptr);
    EXPECT_NE(server, ws::INVALID_SOCKET);
    EXPECT_TRUE(linkSink_.WaitForEvent("100/10"));  // connected
    EXPECT_TRUE(session_->SendToLink("hi", 2));
    char got[2] = {};
    EXPECT_EQ(ws::recv(server, got, 2, 0), 2);
    EXPECT_EQ(std::string(got, 2), "hi");
    // Deleting the session closes and deletes the link.
    session_->processor = nullptr;
    // Only the session's pointer to the recorder was cleared. The link was given its own as its
    // sink, and the recorder outlives it.
    session_.reset();
    ws::closesocket(server);
    ws::closesocket(listener);
    ws::WSACleanup();
}

TEST_F(TerminalSessionTest, TelnetBinaryModeIsAskedForBothWays) {
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    ws::SOCKET listener = net_test::Listener();
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    delete session_->processor;
    session_->processor = &linkSink_;
    IDvSessionConfig config;
    config.linkType = LINK_TELNET;
    auto* options = new IDvLinkOptions_TELNET;
    options->hostName.Assign("127.0.0.1", -1);
    options->port = net_test::PortOf(listener);
    config.linkOptions = options;
    ASSERT_TRUE(session_->OpenLink(config));
    ws::SOCKET server = ws::accept(listener, nullptr, nullptr);
    ASSERT_NE(server, ws::INVALID_SOCKET);
    ASSERT_TRUE(linkSink_.WaitForEvent("100/10"));

    // Reads until the bytes have come (whatever the link offered first).
    auto receives = [&](const std::string& wanted) {
        // Starts empty on each call, so bytes of an earlier answer cannot satisfy a later check.
        std::string got;
        char buffer[256];
        // The search covers everything read so far, so a sequence split over two reads is still
        // found.
        while (got.find(wanted) == std::string::npos) {
            ws::fd_set readable;
            ws::FD_ZERO(&readable);
            ws::FD_SET(server, &readable);
            // The 20 seconds apply to each wait for data, not to the whole search.
            const ws::timeval patience{20, 0};
            if (ws::select(0, &readable, nullptr, nullptr, &patience) != 1) return false;
            int n = ws::recv(server, buffer, int(sizeof buffer), 0);
            // Zero means that the link closed the connection and a negative value is an error; in
            // both cases the bytes can no longer come.
            if (n <= 0) return false;
            got.append(buffer, size_t(n));
        }
        return true;
    };
    session_->SetTelnetBinaryMode(true);
    // The s suffix keeps the zero bytes. As a plain C string the text would end at the first of
    // them and only 2 of its 6 bytes would be looked for.
    EXPECT_TRUE(receives("\xFF\xFB\x00\xFF\xFD\x00"s));  // IAC WILL BINARY, IAC DO BINARY
    // The server side never answers, so this reports the mode that was asked for, not one the two
    // ends agreed on.
    EXPECT_TRUE(static_cast<IDvLink_TELNET*>(session_->link)->IsBinaryMode());
    session_->SetTelnetBinaryMode(false);
    EXPECT_TRUE(receives("\xFF\xFC\x00\xFF\xFE\x00"s));  // IAC WONT BINARY, IAC DONT BINARY
    EXPECT_FALSE(static_cast<IDvLink_TELNET*>(session_->link)->IsBinaryMode());

    session_->processor = nullptr;
    session_.reset();
    ws::closesocket(server);
    ws::closesocket(listener);
    ws::WSACleanup();
}

TEST_F(TerminalSessionTest, AnSshLinkIsNamedByItsProtocol) {
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    // Nobody listens on this port, so the link can be opened without an SSH server.
    const int port = net_test::ClosedPort();
    ASSERT_TRUE(session_->SetUpScreen(screenSettings_, terminalSettings_));
    delete session_->processor;
    session_->processor = &linkSink_;
    const struct {
        int32_t protocol;
        std::u16string name;
    } cases[] = {{kSshChoseSsh2, u"SSH2"}, {kSshChoseSsh1, u"SSH1"}};
    for (const auto& c : cases) {
        IDvSessionConfig config;
        config.linkType = LINK_SSH;
        auto* options = new IDvLinkOptions_SSH;
        options->host.Assign("127.0.0.1", -1);
        options->port = port;  // refused: the link connects and ends without a session
        options->protocol = c.protocol;
        config.linkOptions = options;
        // Success means only that the link was started; the refused connection does not make
        // OpenLink fail.
        ASSERT_TRUE(session_->OpenLink(config));
        EXPECT_EQ(session_->link->sink, &linkSink_);
        IDvWideString name;
        // Filled beforehand, so that an empty result proves the call cleared it.
        IDvWideString detail(u"old");
        session_->GetLinkTypeName(&name, &detail);
        // With no session to ask, the name follows the protocol chosen in the options.
        EXPECT_EQ(std::u16string(name.Text()), c.name);
        EXPECT_EQ(detail.length, 0);  // no session report without a session
    }
    session_->processor = nullptr;
    session_.reset();
    ws::WSACleanup();
}

TEST_F(TerminalSessionTest, TheLinkLearnsTheTerminalSize) {
    ConnectRecorders();
    session_->UpdateLinkWindowSize();
    // The expected size is read from the screen, since the number of cells depends on the font.
    SIZE cells{}, pixels{};
    Screen().GetSize(&cells, &pixels);
    ASSERT_EQ(link_.sizes.size(), 1u);
    EXPECT_EQ(link_.sizes[0],
              (std::vector<int>{int(cells.cx), int(cells.cy), int(pixels.cx), int(pixels.cy)}));
    EXPECT_GT(cells.cx, 0);

    // A resize that changes the terminal size reaches the link; one that does not, not.
    session_->OnSize();
    EXPECT_EQ(link_.sizes.size(), 1u);
    // Half the width, 240 down to 120, is enough to lose columns whatever the exact cell size.
    MoveWindow(window_, 0, 0, 120, 100, TRUE);
    session_->OnSize();
    ASSERT_EQ(link_.sizes.size(), 2u);
    EXPECT_LT(link_.sizes[1][0], link_.sizes[0][0]);

    // The view can keep the size from the link.
    Screen().SetViewFlags(VIEW_NO_SIZE_CHANGES, true);
    // The flag holds even for a direct request, not only for a resize, so the count stays at 2.
    session_->SendWindowSizeToLink();
    EXPECT_EQ(link_.sizes.size(), 2u);
}

TEST_F(TerminalSessionTest, PasteSendsLinesWithTheEnterKey) {
    ConnectRecorders();
    // With local echo on, the interpreter must get the same bytes as the link.
    Screen().mode |= MODE_LOCAL_ECHO;
    const std::string enter = EnterSequence();
    ASSERT_FALSE(enter.empty());
    struct Case {
        std::u16string text;
        std::vector<std::string> sends;
    };
    // In the first case the CR ends "a" and its LF is dropped, the next CR ends an empty line and
    // its LF is dropped too, and "b" goes out without Enter because no CR follows it.
    const Case cases[] = {
        // Line feeds after a CR are dropped; no Enter after the last line.
        {u"a\r\n\r\nb", {"a", enter, "", enter, "b"}},
        {u"a\r\nb", {"a", enter, "b"}},
        // A lone LF is text.
        {u"a\nb", {"a\nb"}},
        {u"line\r", {"line", enter}},
    };
    for (const Case& c : cases) {
        link_.sends.clear();
        echo_.received.clear();
        PutOnClipboard(c.text);
        EXPECT_TRUE(session_->PasteClipboard());
        // An empty stretch between two CRs gives the link an empty send or none.
        std::vector<std::string> sends;
        for (const std::string& s : link_.sends)
            if (!s.empty()) sends.push_back(s);
        std::vector<std::string> expected;
        std::string echoed;
        // The link's sends are compared one by one, but the echo only as joined text, since its
        // recorder does not keep the borders.
        for (const std::string& s : c.sends) {
            if (!s.empty()) expected.push_back(s);
            echoed += s;
        }
        EXPECT_EQ(sends, expected);
        EXPECT_EQ(echo_.received, echoed);
    }
}

TEST_F(TerminalSessionTest, PasteRefusedOrFailingSendsNothingFurther) {
    ConnectRecorders();
    Screen().mode |= MODE_LOCAL_ECHO;

    // Nothing on the clipboard, or an empty text.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(session_->PasteClipboard());
    PutOnClipboard(u"");
    // An empty text counts as nothing to paste, just like an empty clipboard.
    EXPECT_FALSE(session_->PasteClipboard());
    EXPECT_TRUE(link_.sends.empty());

    // A transfer owns the stream: neither the link nor the interpreter sees the text.
    PutOnClipboard(u"a\r\nb");
    // Only the address of this integer matters: it makes the slot look occupied. It is no
    // receiver, so nothing may call through the pointer.
    int transferObject = 0;
    IDvTransferReceiver* transfer = reinterpret_cast<IDvTransferReceiver*>(&transferObject);
    Screen().transferSlot = &transfer;
    // The result says that the clipboard held text, not that it was sent: it is true here, while
    // connecting and after a failed send.
    EXPECT_TRUE(session_->PasteClipboard());
    EXPECT_TRUE(link_.sends.empty());
    EXPECT_TRUE(echo_.received.empty());
    // The slot points at a local variable, so it must be emptied before the test ends, and the
    // sends expected further down need the stream free again.
    Screen().transferSlot = nullptr;

    // Still connecting.
    session_->connected = 0;
    EXPECT_TRUE(session_->PasteClipboard());
    EXPECT_TRUE(link_.sends.empty());
    session_->connected = 1;

    // The first failed send ends the paste.
    link_.failSends = true;
    EXPECT_TRUE(session_->PasteClipboard());
    // The refused "a" is listed because the link records before it fails. Neither the Enter after
    // it nor "b" was tried.
    EXPECT_EQ(link_.sends, std::vector<std::string>{"a"});
}

TEST_F(TerminalSessionTest, SendToLinkNeedsTheWholeSend) {
    ConnectRecorders();
    EXPECT_TRUE(session_->SendToLink("ls\r", 3));
    EXPECT_TRUE(echo_.received.empty());  // no local echo
    link_.failSends = true;
    // The link answers -1 for a send of 1 byte, which is not the whole length.
    EXPECT_FALSE(session_->SendToLink("x", 1));
    // A missing link must give the same plain false. The recorder is a member, so dropping the
    // pointer leaks nothing.
    session_->link = nullptr;
    EXPECT_FALSE(session_->SendToLink("x", 1));
}

TEST_F(TerminalSessionTest, LinkTypeNames) {
    const struct {
        LinkType type;
        std::u16string name;
    } cases[] = {
        {LINK_SSH, u"SSH"},  // the link is already gone
        {LINK_TELNET, u"Telnet"},
        {LINK_TCPDIRECT, u"TCP Direct"},
        {LINK_COMPORT, u"COM Port"},
        {LINK_TAPI, u"Modem (Phone)"},
        {LINK_NONE, u""},
        {LinkType(4), u""},
    };
    for (const auto& c : cases) {
        // No screen or link is set up, so the name can come from the type alone. That is why SSH
        // appears here without a version.
        session_->linkType = c.type;
        // Old contents in both strings show that they are overwritten, even for types whose name
        // is empty.
        IDvWideString name(u"old");
        IDvWideString detail(u"old detail");
        session_->GetLinkTypeName(&name, &detail);
        EXPECT_EQ(std::u16string(name.Text()), c.name) << c.type;
        EXPECT_EQ(detail.length, 0) << c.type;
    }
}

}  // namespace
