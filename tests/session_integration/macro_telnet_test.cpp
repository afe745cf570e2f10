// Macros in a terminal window whose link is the Telnet link to Debian's telnetd: auto-login
// lines answer the login and password prompts, then a macro with #waitfor, sends and pauses
// runs to its end, all checked on the screen the user sees.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_telnet.h"
#include "terminal/session/session_macro.h"
#include "tests/peers/peer.h"
#include "tests/terminal/session/terminal_window_fixture.h"

namespace terminal_window_test {
namespace {

class MacroTelnetTest : public TerminalWindowTest {
  protected:
    // Serves the window and moves the device clock on until the screen shows `text`.
    bool ScreenShows(const std::u16string& text) {
        for (int round = 0; round < 20000; ++round) {
            Pump();
            for (const std::u16string& line : ScreenLines())
                if (line.find(text) != std::u16string::npos) return true;
            device_.AdvanceClock(50);  // the macro's pauses run on the device clock
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool MacroEnded() {
        for (int round = 0; round < 20000 && session->macroRunner != nullptr; ++round) {
            Pump();
            device_.AdvanceClock(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return session->macroRunner == nullptr;
    }
    void QueueText(const std::string& text, bool literal = false) {
        std::u16string wide(text.begin(), text.end());
        ASSERT_TRUE(QueueMacroLine(*session, wide.c_str(), int32_t(wide.size()), literal));
    }
};

TEST_F(MacroTelnetTest, AutoLoginAndAMacroRunAgainstTelnetd) {
    peers::TestAccount account;
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account, &error)) << error;
    const peers::Peer* server = peers::Shared("telnetd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;

    delete session->link;
    auto* telnet = new IDvLink_TELNET;
    telnet->sink = session->processor;
    session->link = telnet;
    auto* options = new IDvLinkOptions_TELNET;
    options->hostName.Assign("127.0.0.1", -1);
    options->port = server->Port();
    options->terminalType.Assign("vt100", -1);

    // What the session start queues for auto-login, then the startup macro.
    QueueText("#waitfor \"login:\"");
    QueueText(account.user, true);
    QueueText("#waitfor \"assword:\"");
    QueueText(account.password, true);
    QueueText("#waitfor \"$ \"");
    QueueText("#sendwait 200");
    QueueText("echo STEP=$((6*7))   // a comment");
    QueueText("#wait 500");
    QueueText("#send \"echo SENT=ok\\r\"");
    QueueText("#waitfor SENT=ok");
    QueueText("echo DONE=$((1+1))");
    ASSERT_TRUE(StartMacroRunner(*session));
    ASSERT_TRUE(telnet->Open(options));

    EXPECT_TRUE(ScreenShows(u"STEP=42"));
    EXPECT_TRUE(ScreenShows(u"DONE=2"));
    EXPECT_TRUE(MacroEnded());
}

}  // namespace
}  // namespace terminal_window_test
