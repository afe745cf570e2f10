// Session start and end at application level on the headless device: the data home and the
// settings at start-up, the SSH login user ID question, refused configurations, and the
// auto-login answers a session plays to its host, and what its end closes.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/data_home.h"
#include "app/settings/session_config.h"
#include "common/kit/message_box.h"
#include "common/kit/message_box_layout.h"
#include "common/settings/property_grid.h"
#include "platform/testing/message_pump.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/screen/data_capture.h"
#include "terminal/screen/screen_data.h"
#include "tests/app/app_fixture.h"
#include "tests/app/serve_until.h"
#include "tests/platform/net_test_support.h"
#include "tools/passwords/stored_password.h"

namespace {

class SessionStartTest : public AppTest {
  protected:
    void Start() { ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL)); }
    static void WriteFile(const std::u16string& path, const std::string& bytes) {
        MakeFile(path);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    // The text of the message box or input dialog the script is answering, as its edit shows it
    // (the kit ends a text without a line break with a blank).
    static std::u16string SheetText(HWND sheet) {
        HWND text = GetDlgItem(sheet, kSheetTextId);
        std::u16string value(size_t(GetWindowTextLengthW(text)) + 1, u'\0');
        value.resize(size_t(GetWindowTextW(text, value.data(), int(value.size()))));
        return value;
    }
    // Answers the next sheet with `result`, noting its text.
    void AnswerSheet(INT_PTR result, std::u16string* text, const std::u16string& typed = u"") {
        device_.Script().AnswerDialog(result, [text, typed](HWND sheet) {
            *text = SheetText(sheet);
            if (!typed.empty()) SetWindowTextW(GetDlgItem(sheet, kSheetEntryId), typed.c_str());
        });
    }
    static std::string FileText(const std::u16string& path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(missing)";
        std::string bytes(4096, '\0');
        DWORD read = 0;
        ::ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }
    static std::u16string Title(HWND window) { return platform::testing::TestDevice::WindowText(window); }
};

TEST_F(SessionStartTest, StartUpTakesTheDataHomeAndItsSettings) {
    const std::string defaults =
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionDefaults><Connection><TCPIP><Telnet Port=\"2323\"/>"
        "</TCPIP></Connection></PelicantermSessionDefaults>";
    WriteFile(u"\\Card\\Pelicanterm\\options\\session.defaults.inx", defaults);
    struct Case {
        const char16_t* stored;  // null: no value
        const char16_t* home;
        int telnetPort;
    };
    const Case cases[] = {
        {nullptr, u"\\My Documents", 23},
        {u"\\Card\\Pelicanterm", u"\\Card", 2323},  // the product folder names its parent
        {u"\\Card", u"\\Card", 2323},
        {u"\\Gone\\Away", u"\\My Documents", 23},
        {u"\\Card\\Pelicanterm\\options\\session.defaults.inx", u"\\My Documents", 23},  // a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.telnetPort);
        SCOPED_TRACE(std::string(c.home, c.home + std::char_traits<char16_t>::length(c.home)));
        if (c.stored) {
            SetRegistryValue(kHomeFolderPathValue, REG_SZ, c.stored,
                             DWORD((std::char_traits<char16_t>::length(c.stored) + 1) * sizeof(WCHAR)));
        }
        ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
        EXPECT_EQ(std::u16string(app_->options.homePath.Text()), c.home);
        EXPECT_EQ(app_->options.defaults.telnetPort, c.telnetPort);
        EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);
        EXPECT_NE(app_->menuBar, nullptr);
        EXPECT_EQ(Title(app_->mainWindow), u"Pelicanterm/Mobile");
        const DWORD options =
            GetFileAttributesW((std::u16string(c.home) + u"\\Pelicanterm\\options").c_str());
        EXPECT_TRUE(options != INVALID_FILE_ATTRIBUTES && (options & FILE_ATTRIBUTE_DIRECTORY));
        app_.reset();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
        app_ = std::make_unique<IDvApplication>();
    }
}

TEST_F(SessionStartTest, AnSshSessionWithoutUserIdAsksForOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        const char16_t* name;
        INT_PTR answer;
        const char16_t* typed;
        const char16_t* prompt;
        const char16_t* refusal;  // the box after an empty answer
    };
    const Case cases[] = {
        {u"", IDCANCEL, u"", u"Please enter your login user ID\r\nfor 'shell.example:2222'. ", nullptr},
        {u"Work", IDOK, u"", u"Please enter your login user ID\r\nfor 'Work (shell.example)'. ",
         u"Login user ID required. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        auto* config = new IDvSessionConfig;
        ASSERT_TRUE(LoadSessionConfigFromDefaults(*config, LINK_SSH, app_->options.defaults));
        config->sessionName.Assign(c.name, -1);
        auto* ssh = static_cast<IDvLinkOptions_SSH*>(config->linkOptions);
        ssh->host.Assign("shell.example", -1);
        ssh->port = 2222;
        std::u16string prompt, refusal;
        AnswerSheet(c.answer, &prompt, c.typed);
        if (c.refusal) AnswerSheet(IDOK, &refusal);
        StartSession(*app_, config, true);
        EXPECT_EQ(prompt, c.prompt);
        if (c.refusal) {
            EXPECT_EQ(refusal, c.refusal);
        }
        // The start is abandoned: no link, the idle bar stays.
        EXPECT_EQ(app_->host.session->link, nullptr);
        EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);
        EXPECT_EQ(device_.Script().Pending(), 0u);
    }
}

TEST_F(SessionStartTest, ARefusedTokenReportsNoValidConfiguration) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::u16string path = u"\\My Documents\\Pelicanterm\\address.book\\Cut.pel";
    const std::string cut =
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\">"
        "<TCPIP Address=\"h\" Default";
    WriteFile(path, cut);
    auto* config = new IDvSessionConfig;
    EXPECT_EQ(LoadSessionToken(*config, path.c_str(), app_->options.defaults, LINK_NONE), LINK_NONE);
    // The capture dialog comes first and is cancelled; the refusal follows.
    device_.Script().AnswerDialog(IDCANCEL);
    std::u16string text;
    AnswerSheet(IDOK, &text);
    StartSession(*app_, config, true);
    EXPECT_EQ(text, u"No valid session configuration data found. ");
    EXPECT_EQ(app_->host.session->capture, nullptr);
    EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);
    EXPECT_EQ(app_->host.session->link, nullptr);
}

class SessionStartLinkTest : public SessionStartTest {
  protected:
    void SetUp() override {
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    }
    void TearDown() override {
        SessionStartTest::TearDown();
        ws::WSACleanup();
    }
};

TEST_F(SessionStartLinkTest, AutoLoginAnswersReachTheHostUnchanged) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ws::SOCKET listener = net_test::Listener();
    const int port = net_test::PortOf(listener);
    // Blanks, "//", a backslash escape and a leading '#' are part of the answer, not macro text.
    IDvWideString password;
    password.Assign(u"#wait 5 // \\x41 ", -1);
    ASSERT_TRUE(EncodeStoredPassword(password));
    const std::u16string stored(password.Text(), size_t(password.length));
    WriteFile(u"\\My Documents\\Pelicanterm\\address.book\\Raw.pel",
              "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\">"
              "<TCPIP Address=\"127.0.0.1\" DefaultProtocol=\"TCPDirect\"><TCPDirect Port=\"" +
                  std::to_string(port) +
                  "\"/></TCPIP><AutoLogin><UserID Prompt=\"\" Send=\" me \"/><Password "
                  "Prompt=\"Pass//\\x41:\" Send=\"" +
                  std::string(stored.begin(), stored.end()) +
                  "\"/></AutoLogin></Connection><Terminal SessionDataCapture=\"Raw Data\"/>"
                  "</PelicantermSessionToken>");
    auto* config = new IDvSessionConfig;
    ASSERT_EQ(LoadSessionToken(*config, u"\\My Documents\\Pelicanterm\\address.book\\Raw.pel",
                               app_->options.defaults, LINK_NONE),
              LINK_TCPDIRECT);
    // The token asks for capture: the dialog proposes its mode, and OK opens the file before the
    // link, so the file holds everything the host sends.
    const std::u16string capturePath = u"\\My Documents\\raw capture.txt";
    std::u16string proposedMode;
    device_.Script().AnswerDialog(IDOK, [&](HWND dialog) {
        auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        ASSERT_TRUE(grid && grid->root);
        IDvWideString mode;
        grid->root->Find(6501, nullptr, true)->GetValueText(mode);
        proposedMode = mode.Text();
        grid->root->Find(6512, nullptr, true)->SetText(u"raw capture.txt");
    });
    StartSession(*app_, config, true);
    EXPECT_EQ(proposedMode, u"Raw Data");
    EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_CONNECTING);
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_CONNECTED; }, kProcessPatience));
    EXPECT_EQ(Title(app_->mainWindow).rfind(u"Raw (127.0.0.1", 0), 0u);
    EXPECT_EQ(app_->host.session->link->GetOptions()->autoLogin, nullptr);  // not kept in memory

    ws::SOCKET host = ws::accept(listener, nullptr, nullptr);
    ASSERT_NE(host, ws::INVALID_SOCKET);
    std::mutex lock;
    std::string received;
    std::thread reader([&] {
        char buffer[256];
        for (int n; (n = ws::recv(host, buffer, sizeof buffer, 0)) > 0;) {
            std::lock_guard guard(lock);
            received.append(buffer, size_t(n));
        }
    });
    const auto receivedIs = [&](const std::string& expected) {
        std::lock_guard guard(lock);
        return received == expected;
    };
    // Enter is what the session's key map sends for it.
    int enterLength = -1;
    const char* enterKeys = app_->host.session->screen->GetKeySequence(VK_RETURN, false, &enterLength);
    ASSERT_GT(enterLength, 0);
    const std::string enter(enterKeys, size_t(enterLength));
    // The runner's pauses run on the device clock, moved on as the test serves.
    const auto played = [&](const std::function<bool()>& done) {
        return ServeUntil(
            [&] {
                device_.AdvanceClock(10);
                return done();
            },
            kProcessPatience);
    };
    // The empty prompt is any text: the host says something until the runner answers.
    EXPECT_TRUE(played([&] {
        if (receivedIs(" me " + enter)) return true;
        ws::send(host, ".", 1, 0);
        return false;
    }));
    // The prompt is matched as given: what it would read as macro text ("Pass" cut at the "//",
    // or its escape decoded) gets no answer.
    const std::string decoy = "Pass//A:";
    ASSERT_EQ(ws::send(host, decoy.data(), int(decoy.size()), 0), int(decoy.size()));
    int rounds = 0;
    EXPECT_TRUE(played([&] { return ++rounds == 100; }));
    EXPECT_TRUE(receivedIs(" me " + enter));
    const std::string prompt = "Pass//\\x41:";
    ASSERT_EQ(ws::send(host, prompt.data(), int(prompt.size()), 0), int(prompt.size()));
    EXPECT_TRUE(played([&] { return receivedIs(" me " + enter + "#wait 5 // \\x41 " + enter); }));
    // The runner reached its end and is gone.
    EXPECT_TRUE(played([&] { return app_->host.session->macroRunner == nullptr; }));

    // The host goes: the idle bar returns, the screen stays to be scrolled, the capture file is
    // closed with what the host sent.
    app_->host.session->link->Close(0);
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    reader.join();
    ws::closesocket(host);
    ws::closesocket(listener);
    EXPECT_EQ(app_->host.session->link, nullptr);
    EXPECT_TRUE(app_->host.session->screen->GetViewFlags() & 0x02);
    EXPECT_EQ(Title(app_->mainWindow), u"Pelicanterm/Mobile");
    ASSERT_NE(app_->host.session->capture, nullptr);
    EXPECT_FALSE(app_->host.session->capture->HasFile());
    const std::string captured = FileText(capturePath);
    EXPECT_NE(captured.find(prompt), std::string::npos) << captured;
}

TEST_F(SessionStartLinkTest, ExitWhenDisconnectedOnlyAfterTheSessionWasUp) {
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening);
        ASSERT_NO_FATAL_FAILURE(Start());
        app_->options.defaults.block.optionFlags |= OPTION_EXIT_WHEN_DISCONNECTED;
        // Without a listener the connect is refused: the session never gets the connected bar.
        ws::SOCKET listener = net_test::Listener();
        const int port = net_test::PortOf(listener);
        if (!listening) ws::closesocket(listener);
        auto* config = new IDvSessionConfig;
        ASSERT_TRUE(LoadSessionConfigFromDefaults(*config, LINK_TCPDIRECT, app_->options.defaults));
        auto* tcp = static_cast<IDvLinkOptions_TCPDIRECT*>(config->linkOptions);
        tcp->hostName.Assign("127.0.0.1", -1);
        tcp->port = port;
        StartSession(*app_, config, false);
        HWND main = app_->mainWindow;
        if (listening) {
            ASSERT_TRUE(
                ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_CONNECTED; }, kProcessPatience));
            app_->host.session->link->Close(0);
            ws::closesocket(listener);
            // The program ends with the session.
            ASSERT_TRUE(ServeUntil([&] { return !IsWindow(main); }, kProcessPatience));
        } else {
            ASSERT_TRUE(ServeUntil([&] { return app_->host.session->link == nullptr; }, kProcessPatience));
            EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);
            EXPECT_TRUE(IsWindow(main));
        }
        platform::testing::RunUntilIdle();
        app_.reset();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
        app_ = std::make_unique<IDvApplication>();
    }
}

TEST_F(SessionStartLinkTest, ADialogOpenWhenTheLinkClosesIsClosed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ws::SOCKET listener = net_test::Listener();
    auto* config = new IDvSessionConfig;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(*config, LINK_TCPDIRECT, app_->options.defaults));
    auto* tcp = static_cast<IDvLinkOptions_TCPDIRECT*>(config->linkOptions);
    tcp->hostName.Assign("127.0.0.1", -1);
    tcp->port = net_test::PortOf(listener);
    StartSession(*app_, config, false);
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_CONNECTED; }, kProcessPatience));

    // The session ends while a question owned by the main window is open.
    bool ended = false;
    device_.Script().AnswerDialog(IDYES, [&](HWND) {
        EXPECT_FALSE(IsWindowEnabled(app_->mainWindow));
        app_->host.session->link->Close(0);
        ended = ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience);
    });
    IDvMessageBox box;
    EXPECT_EQ(box.Show(app_->mainWindow, u"Go on?", u"Question", MB_YESNO), IDCANCEL);
    EXPECT_TRUE(ended);
    ws::closesocket(listener);
}

}  // namespace
