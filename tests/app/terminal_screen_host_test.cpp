// The terminal-screen host on the headless device: the macro-abort question, transfers the host
// computer asks for, and the focus window it reports to the main window.
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/transfer_dialogs.h"
#include "terminal/screen/terminal_requests.h"
#include "tests/app/connected_app_fixture.h"

namespace {

// The transfer dialogs as the test sees them: what was opened, with which texts.
class RecordingTransferDialogs : public IDvTransferDialogs {
  public:
    void Open(WPARAM code, HWND, HWND*, IDvTerminalSession&, LPCWSTR folder, LPCWSTR text) override {
        opened.push_back(std::to_string(code) + " " +
                         std::string(folder, folder + std::char_traits<char16_t>::length(folder)) + " " +
                         std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
    std::vector<std::string> opened;
};

using TerminalScreenHostTest = ConnectedAppTest;

TEST_F(TerminalScreenHostTest, TheMacroAbortQuestionTakesTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const int button : {IDYES, IDNO}) {
        const size_t asked = device_.Script().Asked().size();
        std::u16string caption;
        device_.Script().AnswerMessageBox(
            button, [&caption](HWND box) { caption = platform::testing::TestDevice::WindowText(box); });
        int32_t answer = 7;
        SendMessageW(app_->host.terminalWindow, WM_TERMINAL_REQUEST, TERMREQ_CONFIRM_MACRO_ABORT,
                     reinterpret_cast<LPARAM>(&answer));
        EXPECT_EQ(answer, button == IDYES ? 1 : 0);
        ASSERT_EQ(device_.Script().Asked().size(), asked + 1);
        const std::u16string question = device_.Script().Asked().back();
        EXPECT_EQ(caption, u"Command Macro | Pelicanterm/Mobile");
        EXPECT_NE(question.find(u"Do you wish to abort currently running macro?"), std::u16string::npos);
    }
}

TEST_F(TerminalScreenHostTest, AHostTransferRequestOpensLaterAndOnlyWithoutAModalDialog) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    RecordingTransferDialogs dialogs;
    app_->host.transferDialogs = &dialogs;
    HWND terminal = app_->host.terminalWindow;
    SetFocus(terminal);
    EXPECT_EQ(app_->focusWindow, terminal);  // the focus window the main window restores

    IDvTransferRequestRecord request{u"/tmp", u"report.txt"};
    SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_UPLOAD_REQUEST, reinterpret_cast<LPARAM>(&request));
    EXPECT_TRUE(dialogs.opened.empty());  // the sender goes on first
    platform::testing::RunUntilIdle();
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{"5101 /tmp report.txt"});

    // While a modal dialog holds the main window, the request is dropped.
    EnableWindow(app_->mainWindow, FALSE);
    SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_DOWNLOAD_REQUEST, reinterpret_cast<LPARAM>(&request));
    platform::testing::RunUntilIdle();
    EnableWindow(app_->mainWindow, TRUE);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(dialogs.opened.size(), 1u);
    app_->host.transferDialogs = nullptr;
}

}  // namespace
