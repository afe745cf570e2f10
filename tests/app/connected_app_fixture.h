// An application on the headless device with, when a test asks, a TCP direct session to a
// listener of the test, whose accepted end shows the bytes the program sends.
#pragma once

#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/session_config.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "terminal/links/link_options_tcp.h"
#include "tests/app/app_fixture.h"
#include "tests/app/serve_until.h"
#include "tests/platform/net_test_support.h"

class ConnectedAppTest : public AppTest {
  protected:
    using AppTest::AppTest;
    void SetUp() override {
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    }
    void TearDown() override {
        if (peer_ != ws::INVALID_SOCKET) ws::closesocket(peer_);
        if (listener_ != ws::INVALID_SOCKET) ws::closesocket(listener_);
        if (app_->mainWindow) DestroyWindow(app_->mainWindow);
        platform::testing::RunUntilIdle();
        AppTest::TearDown();
        ws::WSACleanup();
    }
    void Start() { ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL)); }
    // A session to the test's listener, up to the connected bar.
    void Connect() {
        listener_ = net_test::Listener();
        auto* config = new IDvSessionConfig;
        ASSERT_TRUE(LoadSessionConfigFromDefaults(*config, LINK_TCPDIRECT, app_->options.defaults));
        auto* tcp = static_cast<IDvLinkOptions_TCPDIRECT*>(config->linkOptions);
        tcp->hostName.Assign("127.0.0.1", -1);
        tcp->port = net_test::PortOf(listener_);
        StartSession(*app_, config, false);
        ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_CONNECTED; }, kProcessPatience));
        peer_ = ws::accept(listener_, nullptr, nullptr);
        ASSERT_NE(peer_, ws::INVALID_SOCKET);
        ws::u_long nonBlocking = 1;
        ws::ioctlsocket(peer_, ws::FIONBIO, &nonBlocking);
    }
    // What the program sent, once it ends with `end` (or what came within the patience).
    std::string ReceivedUntil(const std::string& end) {
        std::string received;
        ServeUntil(
            [&] {
                char buffer[512];
                const int n = ws::recv(peer_, buffer, sizeof buffer, 0);
                if (n > 0) received.append(buffer, size_t(n));
                return received.size() >= end.size() &&
                       received.compare(received.size() - end.size(), end.size(), end) == 0;
            },
            kProcessPatience);
        return received;
    }
    // The program with a key map that has a sequence for every function and editing key (Esc,
    // Tab and Break have none), connected.
    void StartConnected() {
        Start();
        UseKeyMap();
        Connect();
    }
    void UseKeyMap() {
        static constexpr char kKeyMap[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<PelicantermKeyMap>
  <NormalSet F1="\eOP" F2="\eOQ" F3="\eOR" F4="\eOS" F5="\e[15~" F6="\e[17~" F7="\e[18~" F8="\e[19~"
    F9="\e[20~" F10="\e[21~" F11="\e[23~" F12="\e[24~" Ins="\e[2~" Del="\e[3~" Home="\e[1~" End="\e[4~"
    PgUp="\e[5~" PgDn="\e[6~"/>
</PelicantermKeyMap>
)";
        MakeFile(u"\\keys.inx", kKeyMap);
        app_->options.defaults.terminal.keyMap.Assign(u"\\keys.inx", -1);
    }
    // Types a marker into the terminal window (no key sequence holds it), then returns what the
    // program sent before it; a case that sent nothing gives "".
    std::string SentBeforeMarker() {
        platform::testing::TypeText(u"|");
        platform::testing::RunUntilIdle();
        std::string received = ReceivedUntil("|");
        if (received.empty() || received.back() != '|') return "(no marker) " + Hex(received);
        return Hex(received.substr(0, received.size() - 1));
    }
    static std::string Hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
            out += ' ';
        }
        return out;
    }
    void Command(WORD id) {
        SendMessageW(app_->mainWindow, WM_COMMAND, id, 0);
        platform::testing::RunUntilIdle();
    }
    bool Ended(HWND main) {
        return ServeUntil([&] { return !IsWindow(main); }, kProcessPatience);
    }

    ws::SOCKET listener_ = ws::INVALID_SOCKET;
    ws::SOCKET peer_ = ws::INVALID_SOCKET;  // the listener's end of the session
};
