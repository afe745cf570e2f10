// Session defaults edited in the Options menu's dialogs decide what the next session does and
// are there again after a restart: telnetd's shell sees the terminal type typed on the Terminal
// Defaults page, and the screen keeps the scroll-back typed on the Screen page.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/menu_bars.h"
#include "app/session_open.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/common/settings/grid_dialog_driver.h"
#include "tests/peers/peer.h"
#include "tools/editors/token_pages.h"
#include "tools/options/options_dialog.h"

namespace {

using platform::testing::RunUntilIdle;

constexpr std::chrono::seconds kPatience{60};
constexpr int32_t kScrollBack = 50;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class OptionsSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ = peers::Shared("telnetd.sh", {}, &error);
        ASSERT_NE(server_, nullptr) << error;
    }
    void TearDown() override { Stop(); }
    void Start() {
        app_ = std::make_unique<IDvApplication>();
        ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    }
    void Stop() {
        if (app_ && app_->mainWindow) DestroyWindow(app_->mainWindow);
        RunUntilIdle();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
        app_.reset();
    }
    // The Options menu's page, driven by `edit`, then OK.
    void EditOptions(UINT command, std::function<void(HWND)> edit) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
            ASSERT_TRUE(RunUntilIdle());
            edit(dialog);
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        SendMessageW(app_->mainWindow, WM_COMMAND, command, 0);
        ASSERT_TRUE(RunUntilIdle());
    }
    bool WaitFor(const std::string& text) {
        return ServeUntil(
            [&] {
                device_.AdvanceClock(10);
                return ScreenText(*app_).find(text) != std::string::npos;
            },
            kPatience);
    }
    void Send(const std::string& text) {
        ASSERT_TRUE(app_->host.session->SendToLink(text.data(), int(text.size())));
    }
    // A Telnet session opened by its URL, as from the command line: without a token the
    // session defaults decide everything but the server. Logs in, prints TERM, then 300
    // numbered lines; returns the screen's line count.
    int32_t RunSession() {
        const std::string url = "telnet://127.0.0.1:" + std::to_string(server_->Port());
        OpenSessionArgument(*app_, Wide(url).c_str(), false);
        EXPECT_TRUE(WaitFor("login: ")) << ScreenText(*app_);
        Send(account_.user + "\r");
        EXPECT_TRUE(WaitFor("assword:")) << ScreenText(*app_);
        Send(account_.password + "\r");
        EXPECT_TRUE(WaitFor("$ ")) << ScreenText(*app_);
        Send("echo T=$TERM.; echo D=$((6*7))\r");
        EXPECT_TRUE(WaitFor("D=42")) << ScreenText(*app_);
        term_ = ScreenText(*app_);
        Send("seq 1 300; echo E=$((6*8))\r");
        EXPECT_TRUE(WaitFor("E=48")) << ScreenText(*app_);
        auto* screen = static_cast<IDvScreenData_TextTerm*>(app_->host.session->screen);
        limit_ = screen->lineLimit;
        const int32_t lines = screen->lineCount;
        Send("exit\r");
        EXPECT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kPatience));
        return lines;
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    std::unique_ptr<IDvApplication> app_;
    peers::TestAccount account_;
    const peers::Peer* server_ = nullptr;
    std::string term_;
    int32_t limit_ = 0;
};

TEST_F(OptionsSessionTest, TerminalTypeAndScrollBackEditedInTheDialogsReachTheNextSessionAndARestart) {
    Start();
    EditOptions(IDM_OPTIONS_TERMINAL,
                [](HWND dialog) { grid_dialog_driver::TypeInto(dialog, TOKEN_ANSWERBACK, u"vt220"); });
    EditOptions(IDM_OPTIONS_SCREEN, [](HWND dialog) {
        grid_dialog_driver::TypeInto(dialog, TOKEN_LINE_BUFFER, Wide(std::to_string(kScrollBack)));
    });
    EXPECT_EQ(std::u16string(app_->options.defaults.answerback.Text()), u"vt220");

    int32_t lines = RunSession();
    EXPECT_NE(term_.find("T=vt220."), std::string::npos) << term_;
    EXPECT_EQ(limit_, kScrollBack);
    EXPECT_LE(lines, kScrollBack);  // 300 lines printed, 100 kept by default

    // A new start reads both files again.
    Stop();
    Start();
    EXPECT_EQ(app_->options.defaults.screen.textLineBufferSize, kScrollBack);
    lines = RunSession();
    EXPECT_NE(term_.find("T=vt220."), std::string::npos) << term_;
    EXPECT_EQ(limit_, kScrollBack);
    EXPECT_LE(lines, kScrollBack);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

}  // namespace
