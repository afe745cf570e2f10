// A port-forwarding token made in Tools > SSH Port Forward Manager, with a local and a dynamic
// forward and the account's auto-login, started from the manager (LastTubex names it and the
// program beside this one is started) and run by the forwarding connection against Debian's
// sshd: curl reaches the HTTP server through both forwards.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "common/application_key.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "portforward/forwarding/forwarding_token.h"
#include "tests/app/serve_until.h"
#include "tests/common/settings/grid_dialog_driver.h"
#include "tests/peers/peer.h"
#include "tests/portforward_integration/forwarding_peer.h"
#include "tools/editors/token_pages.h"
#include "tools/forwards/forward_entry_dialog.h"
#include "tools/forwards/forward_token_dialog.h"
#include "tools/forwards/port_forward_manager_dialog.h"

namespace {

using platform::testing::RunUntilIdle;

// Builds a port-forwarding token through nested dialogs, checks what that leaves in the registry
// and on disk, then runs the token in a forwarding connection and fetches a page through its
// ports. Handlers are queued inside handlers because each dialog is modal: the manager opens the
// editor, which opens the SSH options and the forward dialogs. SetUp starts sshd and the web
// server before the application, and the test needs both. curl runs on a thread of its own so that
// the UI thread can keep pumping messages.
constexpr std::chrono::seconds kPatience{60};
// Ends in the name the manager proposes. The test keeps that name, so the path is known
// beforehand.
constexpr LPCWSTR kToken = u"\\My Documents\\Pelicanterm\\ssh\\pf\\New Port Forwarding.pel";

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

using namespace grid_dialog_driver;

class ForwardManagerSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in the helper would return only from the helper; the wrapper makes it
        // end SetUp too, before the application starts.
        ASSERT_NO_FATAL_FAILURE(
            forwarding_peer::StartSshdAndWeb(&account_, &sshd_, &http_, "hello.txt", "hello"));
        ASSERT_TRUE(app_.InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    }
    void TearDown() override {
        if (app_.mainWindow) DestroyWindow(app_.mainWindow);
        RunUntilIdle();
        UnregisterClassW(kMainWindowClass, platform::ProgramModule());
    }
    // The forward dialog opened by the editor's command, filled by `fill`, then OK.
    void AddForward(HWND editor, UINT command, std::function<void(HWND)> fill) {
        // Queued before the command that opens the dialog. The handler refers to `fill`, which
        // stays valid because the dialog runs before AddForward returns.
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND forward) {
            ASSERT_TRUE(RunUntilIdle());
            fill(forward);
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        SendMessageW(editor, WM_COMMAND, command, 0);
        ASSERT_TRUE(RunUntilIdle());
    }
    // curl's output, run while the UI thread keeps serving.
    std::string Curl(const std::string& arguments) {
        // std::launch::async forces a real thread. A deferred task would not start until get(),
        // and the polling below would not see it become ready.
        auto run = std::async(std::launch::async, [arguments] {
            std::string out;
            // With -f curl prints no page for an HTTP error, so a failure shows up as output that
            // differs from what the caller expects.
            forwarding_peer::RunCommand("curl -s -f --max-time 60 " + arguments, &out);
            return out;
        });
        ServeUntil([&] { return run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                   kPatience);
        // Blocks if the polling gave up first; curl's own limit of 60 seconds for the transfer
        // bounds the wait.
        return run.get();
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    IDvApplication app_;
    peers::TestAccount account_;
    const peers::Peer* sshd_ = nullptr;
    const peers::Peer* http_ = nullptr;
};

TEST_F(ForwardManagerSessionTest, TokenMadeInTheManagerForwardsLocalAndDynamicConnectionsThroughSshd) {
    const std::string http = std::to_string(http_->Port());
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND manager) {
        ASSERT_TRUE(RunUntilIdle());
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND editor) {
            ASSERT_TRUE(RunUntilIdle());
            TypeInto(editor, TOKEN_ADDRESS, Wide("ssh://" + account_.user + "@127.0.0.1"));
            TypeInto(editor, TOKEN_SSH_PORT, Wide(std::to_string(sshd_->Port())));
            // The password goes with the auto-login of the SSH options.
            ASSERT_NO_FATAL_FAILURE(Select(editor, FORWARD_SSH_OPTIONS));
            // Queued after the options item is selected and before Return is pressed on it, since
            // Return opens this dialog.
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND ssh) {
                ASSERT_TRUE(RunUntilIdle());
                ASSERT_NO_FATAL_FAILURE(Select(ssh, TOKEN_AUTO_LOGIN_ENABLE));
                platform::testing::PressKey(VK_SPACE);
                ASSERT_TRUE(RunUntilIdle());
                TypeInto(ssh, TOKEN_PASSWORD_SEND, Wide(account_.password));
                ASSERT_TRUE(platform::PressSoftKey(0));
            });
            platform::testing::PressKey(VK_RETURN);
            ASSERT_TRUE(RunUntilIdle());
            // Port 0: the system chooses a free one.
            AddForward(editor, kForwardNewLocal, [&](HWND forward) {
                TypeInto(forward, FORWARD_LOCAL_PORT, u"0");
                TypeInto(forward, FORWARD_ADDRESS, u"127.0.0.1");
                TypeInto(forward, FORWARD_PORT, Wide(http));
            });
            AddForward(editor, kForwardNewDynamic,
                       [&](HWND forward) { TypeInto(forward, FORWARD_LOCAL_PORT, u"0"); });
            // Saving also ends the editor, and control returns to the manager's handler.
            SendMessageW(editor, WM_COMMAND, kForwardTokenSave, 0);
        });
        SendMessageW(manager, WM_COMMAND, 1273, 0);  // New > Port Forwarding
        ASSERT_TRUE(RunUntilIdle());
        platform::testing::PressKey(VK_ESCAPE);  // keeps the proposed name
        ASSERT_TRUE(RunUntilIdle());
        SendMessageW(manager, WM_COMMAND, 1231, 0);  // Start on the new token
        ASSERT_TRUE(RunUntilIdle());
    });
    SendMessageW(app_.mainWindow, WM_COMMAND, IDM_PORT_FORWARD_MANAGER, 0);
    ASSERT_TRUE(RunUntilIdle());
    // All the nested dialogs were opened and answered; a handler that did not run would still be
    // counted here.
    EXPECT_EQ(device_.Script().Pending(), 0u);

    // What the port-forwarding program reads at its start: the token named by LastTubex.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR name[128] = {};
    // Leaves out the last character of the zeroed buffer: 256 bytes less 2 is 254. The name
    // therefore ends in a null even if the stored value has none, and a missing value reads as
    // empty.
    DWORD size = sizeof name - sizeof(WCHAR), type = 0;
    RegQueryValueExW(key, kLastTubexValue, nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(name), u"New Port Forwarding");
    std::ifstream file(device_.Root() + "/My Documents/Pelicanterm/ssh/pf/New Port Forwarding.pel");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(account_.password), std::string::npos) << text;  // stored protected

    // Declared before the connection, so it is destroyed after it. The connection's callback is
    // given its address and may run until the connection is gone.
    forwarding_peer::Events events;
    IDvForwardConnection connection(nullptr);
    // The token is loaded first; the callback and the data folder are then set on the loaded
    // connection, before its thread starts.
    ASSERT_TRUE(LoadForwardingToken(connection, kToken));
    connection.Options().callback = forwarding_peer::Events::OnEvent;
    connection.Options().userData = intptr_t(&events);
    connection.SetDataFolder(u"\\ssh");
    ASSERT_TRUE(connection.StartThread());
    ASSERT_TRUE(events.Wait(&forwarding_peer::Events::started));
    // Two entries are needed, in the order they were added in the editor: the local forward, then
    // the dynamic one.
    ASSERT_TRUE(connection.LocalList().first && connection.LocalList().first->next);
    // The token says port 0, so the port really in use is known only after the started event. It
    // is read atomically because the connection runs on another thread.
    const std::string local = std::to_string(connection.LocalList().first->port.load());
    const std::string dynamic = std::to_string(connection.LocalList().first->next->port.load());
    EXPECT_EQ(Curl("http://127.0.0.1:" + local + "/hello.txt"), "hello");
    // With --socks5-hostname curl passes the name "localhost" on unresolved, so this also covers
    // names looked up at the far end. The SOCKS4 request below sends a numeric address.
    EXPECT_EQ(Curl("--socks5-hostname 127.0.0.1:" + dynamic + " http://localhost:" + http + "/hello.txt"),
              "hello");
    EXPECT_EQ(Curl("--socks4 127.0.0.1:" + dynamic + " http://127.0.0.1:" + http + "/hello.txt"), "hello");
}

}  // namespace
