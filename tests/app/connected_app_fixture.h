// An application on the headless device with, when a test asks, a TCP direct session to a
// listener of the test, whose accepted end shows the bytes the program sends.
#pragma once

#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/session_config.h"
#include "platform/testing/message_pump.h"
#include "terminal/links/link_options_tcp.h"
#include "tests/app/app_fixture.h"
#include "tests/app/serve_until.h"
#include "tests/platform/net_test_support.h"

class ConnectedAppTest : public AppTest {
  protected:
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
