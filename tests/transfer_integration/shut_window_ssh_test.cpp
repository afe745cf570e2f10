// An SSH session whose server gives the terminal channel a window of 16 bytes and never adds to
// it (tests/peers/hostile_ssh.sh, behaviour tiny-window). What the UI thread writes into the shut
// window, typed keys or a ZMODEM receiver's answers at a time-out and a cancel, never holds it:
// a message posted to the window meanwhile is handled at once, and a disconnect ends the session
// within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/user.h"
#include "ssh/ssh2/ssh2_terminal_session.h"
#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/protocols/zmodem_download.h"

namespace {

constexpr char kUser[] = "hostile";
constexpr char kPassword[] = "let me in";
constexpr DWORD kServedWithinMilliseconds = 100;
constexpr DWORD kDisconnectWithinMilliseconds = 1000;
constexpr auto kHeldAtMost = std::chrono::seconds(10);

// A window of the UI thread that notes when a posted WM_APP was handled.
class ServedProbe {
  public:
    ServedProbe() {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = u"ServedProbe";
            return RegisterClassW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        window_ = CreateWindowExW(0, u"ServedProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
        EXPECT_NE(window_, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ServedProbe() { DestroyWindow(window_); }
    ServedProbe(const ServedProbe&) = delete;
    ServedProbe& operator=(const ServedProbe&) = delete;

    // Posts the message and notes the tick.
    bool Post() {
        handled_ = false;
        posted_ = GetTickCount();
        return PostMessageW(window_, WM_APP, 0, 0);
    }
    bool Handled() const { return handled_; }
    DWORD Waited() const { return handledAt_ - posted_; }

  private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ServedProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr || message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
        self->handledAt_ = GetTickCount();
        self->handled_ = true;
        return 0;
    }
    HWND window_ = nullptr;
    DWORD posted_ = 0;
    DWORD handledAt_ = 0;
    bool handled_ = false;
};

class ShutWindowTest : public ssh_transfer::SshTransferTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SshTransferTest::SetUp());
        std::string error;
        const peers::Peer* server = peers::Shared(
            "hostile_ssh.sh",
            {"--password", std::string(kUser) + ":" + kPassword, "--behaviour", "tiny-window"}, &error);
        ASSERT_NE(server, nullptr) << error;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(server->Port(), kUser, kPassword));
        ASSERT_TRUE(sink_->WaitForText("ready"));
    }

    // Posts a message to the window, runs the writes on this (the UI) thread, and measures on
    // the platform's clock how long the message waited to be handled; then disconnects and
    // measures until the link reports the session closed.
    void ExpectServedAndDisconnectedPromptly(const std::function<void()>& writes) {
        ServedProbe probe;
        ASSERT_TRUE(probe.Post());
        // Writes that wait for the window would hold this thread for good: past the limit, the
        // connection is cut under them so that the test ends and says so.
        std::promise<void> returned;
        auto cut = std::async(std::launch::async, [this, done = returned.get_future()] {
            if (done.wait_for(kHeldAtMost) == std::future_status::ready) return false;
            ws::shutdown(link_->Client().Socket(), ws::SD_BOTH);
            return true;
        });
        writes();
        returned.set_value();
        ASSERT_FALSE(cut.get()) << "the writes held the UI thread";
        ASSERT_TRUE(window_.RunUntil([&] { return probe.Handled(); }, 5));
        EXPECT_LT(probe.Waited(), kServedWithinMilliseconds);

        const DWORD disconnected = GetTickCount();
        link_->Close(0);
        EXPECT_TRUE(window_.RunUntil([&] { return Closed(); }, 5));
        EXPECT_LT(GetTickCount() - disconnected, kDisconnectWithinMilliseconds);
        EXPECT_FALSE(link_->IsOpen());
    }
    bool Closed() {
        const std::vector<std::string> events = sink_->Events();
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e == "100/12" || e == "100/12p"; });
    }
    // Bytes of the terminal channel still waiting for the server's window.
    size_t QueuedForServer() {
        auto* session = dynamic_cast<IDvSsh2TerminalSession*>(link_->Client().Ssh2Session());
        if (session == nullptr) return 0;
        IDvSsh2ChannelRef terminal = session->TerminalChannel();
        return terminal ? session->QueuedForServer(*terminal) : 0;
    }
    int Type(const std::string& text) {
        return link_->Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size()));
    }
};

TEST_F(ShutWindowTest, KeysTypedIntoTheShutWindowLeaveTheUiServing) {
    ExpectServedAndDisconnectedPromptly([&] {
        // Forty keys: 16 fill the window, the rest stay queued within the channel's bound.
        int taken = 0;
        for (int i = 0; i < 40; ++i) taken += Type("k") == 1 ? 1 : 0;
        EXPECT_EQ(taken, 40);
        EXPECT_EQ(QueuedForServer(), 24u);
    });
}

TEST_F(ShutWindowTest, ZmodemAnswersAtATimeOutAndACancelLeaveTheUiServing) {
    IDvFileTransfer_ZMODEM_DN down(&session_, TRANSFER_OVERWRITE, u"\\My Documents\\in");
    sink_->transfer = &down;
    window_.transfer = &down;
    ExpectServedAndDisconnectedPromptly([&] {
        // The receiver's opening ZRINIT alone is past the window; each time-out asks again, and
        // the cancel sends its abort sequence after them.
        ASSERT_TRUE(down.Start(window_.Window()));
        for (int i = 0; i < 3; ++i) down.OnTimeout();
        uint8_t waitForEnd = 0;
        EXPECT_TRUE(down.Cancel(&waitForEnd));
        EXPECT_GT(QueuedForServer(), 0u);
    });
    EXPECT_EQ(window_.cancelled, 1);
    sink_->Detach(window_);
    EXPECT_FALSE(window_.finished);
}

}  // namespace
