// The progress window around a scripted transfer: the figures it shows, the abort key's states,
// the screen's transfer slot and the progress slot while it runs, the Enter after ZMODEM and
// XMODEM only, the Telnet-free case of a transfer that finishes or fails, and its completion sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "platform/user.h"
#include "terminal/links/link.h"
#include "terminal/links/link_telnet.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/screen_settings.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_session.h"
#include "tests/platform/font_test_support.h"
#include "transfer/dialogs/transfer_notification.h"
#include "transfer/dialogs/transfer_progress_window.h"

namespace {

class SentLink : public IDvLink {
  public:
    int Send(const BYTE* data, int length) override {
        sent.append(reinterpret_cast<const char*>(data), size_t(length));
        return length;
    }
    bool IsConnected() override { return true; }
    bool IsOpen() override { return true; }
    std::string sent;
};

// A transfer whose Start runs the test's script on the UI thread.
class ScriptedTransfer : public IDvFileTransfer {
  public:
    std::function<bool(ScriptedTransfer&)> script;
    bool waitOnCancel = false;
    int cancels = 0;
    std::vector<int> events;

    bool Start(HWND progressWindow) override {
        IDvFileTransfer::Start(progressWindow);
        return script(*this);
    }
    int OnReceive(const BYTE*, int length) override { return length; }
    void OnLinkEvent(int code, LPARAM) override { events.push_back(code); }
    void OnTimeout() override {}
    bool Cancel(uint8_t* waitForEnd) override {
        ++cancels;
        *waitForEnd = waitOnCancel ? 1 : 0;
        // The aborted transfer reports its end a little later.
        if (waitOnCancel) PostMessageW(window.load(), WM_TERMINAL_REQUEST, TERMREQ_TRANSFER_FAILED, 0);
        return true;
    }
    void Report(LPCWSTR name, LPCWSTR size, LPCWSTR time, LPCWSTR status) {
        IDvTransferReport report{};
        report.fileName = name;
        report.sizeText = size;
        report.timeText = time;
        report.statusText = status;
        SendRequest(TERMREQ_TRANSFER_PROGRESS, LPARAM(&report));
    }
    using IDvFileTransfer::FinishWithError;
    using IDvFileTransfer::PostFinished;
};

class TransferProgressWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_.screen = new IDvScreenData_TextTerm(nullptr);
        session_.link = &link_;
        session_.connected = 1;
    }
    void TearDown() override { session_.link = nullptr; }

    ScriptedTransfer* NewTransfer(int mode, std::function<bool(ScriptedTransfer&)> script) {
        auto* transfer = new ScriptedTransfer;
        transfer->Init(&session_, u"\\My Documents", 0);
        transfer->mode = mode;
        transfer->script = std::move(script);
        return transfer;
    }
    // Runs the window; a window still open once the queue is idle ends with 99, which no
    // ending of its own gives.
    bool Run(IDvTransferProgressWindow& window, ScriptedTransfer* transfer) {
        device_.Script().AnswerDialog(99);
        return window.Run(nullptr, transfer);
    }
    // The texts of the grid's rows below the group, in order.
    static std::vector<std::u16string> Rows(const IDvTransferProgressWindow& window) {
        std::vector<std::u16string> rows;
        for (const IDvPropertyGridItem* item = window.grid.root->firstChild; item != nullptr;
             item = item->nextSibling) {
            LPCWSTR text = item->GetTextPtr();
            rows.push_back(text != nullptr ? text : u"");
        }
        return rows;
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    SentLink link_;
    IDvTerminalSession session_;
    HWND progressSlot_ = nullptr;
};

TEST_F(TransferProgressWindowTest, FinishedZmodemShowsItsFiguresAndPressesEnterOnce) {
    IDvTransferProgressWindow window(&progressSlot_);
    bool attached = false;
    HWND slotWhileRunning = nullptr;
    ScriptedTransfer* transfer = NewTransfer(TRANSFER_MODE_ZMODEM, [&](ScriptedTransfer& t) {
        attached = session_.screen->Transfer() == &t;
        slotWhileRunning = progressSlot_;
        t.Report(u"big.bin", u"1024 KB (50%)", u"00:00:03", u"");
        t.Report(u"big.bin", u"2048 KB (100%)", u"00:00:00", u"");
        PostMessageW(t.window.load(), WM_TRANSFER_LINK_EVENT, 7, 0);
        t.PostFinished();
        return true;
    });
    EXPECT_TRUE(Run(window, transfer));
    EXPECT_TRUE(attached);
    EXPECT_NE(slotWhileRunning, nullptr);
    EXPECT_EQ(progressSlot_, nullptr);
    EXPECT_EQ(session_.screen->Transfer(), nullptr);
    EXPECT_EQ(transfer->events, std::vector<int>{7});
    EXPECT_EQ(Rows(window), (std::vector<std::u16string>{u"\\My Documents", u"big.bin", u"2048 KB (100%)",
                                                         u"00:00:00", u""}));
    EXPECT_EQ(window.grid.root->label.Text(), std::u16string(u"File Transfer Status | Download"));
    // One fresh prompt for the host's shell, also after the window's own teardown.
    EXPECT_EQ(link_.sent, "\r");
    EXPECT_EQ(window.KeyState(), PROGRESS_KEY_CLOSE);
}

TEST_F(TransferProgressWindowTest, EndingsAndTheAbortKey) {
    struct Case {
        const char* name;
        int mode;
        bool waitOnCancel;
        bool fail;  // the transfer fails by itself; else the user presses Abort
        int keyState;
        std::string sent;
    };
    const Case cases[] = {
        // Abort during ZMODEM: "aborting..." until the transfer's end, then the window goes.
        {"zmodem abort", TRANSFER_MODE_ZMODEM, true, false, PROGRESS_KEY_ABORTING, "\r"},
        // A transfer that stops at once on Abort ends the window straight away.
        {"immediate abort", TRANSFER_MODE_XMODEM, false, false, PROGRESS_KEY_ABORT, "\r"},
        // A failed SCP transfer keeps the window with "Close" and the error; no Enter after SCP.
        {"scp failure", TRANSFER_MODE_SCP, false, true, PROGRESS_KEY_CLOSE, ""},
    };
    for (const Case& c : cases) {
        link_.sent.clear();
        IDvTransferProgressWindow window(&progressSlot_);
        ScriptedTransfer* transfer = NewTransfer(c.mode, [&](ScriptedTransfer& t) {
            t.Report(u"f", u"1 KB", u"", u"");
            if (c.fail) {
                t.result = TRANSFER_CHANNEL_CLOSED;
                t.FinishWithError(nullptr);
            }
            // The user's key: Abort, or Close after the failure.
            PostMessageW(t.window.load(), WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        transfer->waitOnCancel = c.waitOnCancel;
        EXPECT_FALSE(Run(window, transfer)) << c.name;
        EXPECT_EQ(transfer->cancels, c.fail ? 0 : 1) << c.name;
        EXPECT_EQ(window.KeyState(), c.keyState) << c.name;
        EXPECT_EQ(link_.sent, c.sent) << c.name;
        EXPECT_EQ(session_.screen->Transfer(), nullptr) << c.name;
        if (c.fail) {
            EXPECT_NE(Rows(window)[4].find(u"File transfer aborted."), std::u16string::npos) << c.name;
        }
    }
}

TEST_F(TransferProgressWindowTest, StartThatFailsClosesTheWindowUnlessTheFailureIsOnShow) {
    IDvTransferProgressWindow window(&progressSlot_);
    ScriptedTransfer* transfer = NewTransfer(TRANSFER_MODE_SCP, [](ScriptedTransfer&) { return false; });
    EXPECT_FALSE(Run(window, transfer));
    EXPECT_EQ(session_.screen->Transfer(), nullptr);
}

TEST_F(TransferProgressWindowTest, TelnetBinaryModeIsOnDuringTheTransferAndRestoredAfter) {
    IDvLink_TELNET telnet;
    session_.link = &telnet;
    session_.linkType = LINK_TELNET;
    for (bool before : {false, true}) {
        if (telnet.IsBinaryMode() != before) telnet.SetBinaryMode(before);
        bool during = false;
        IDvTransferProgressWindow window(&progressSlot_);
        ScriptedTransfer* transfer = NewTransfer(TRANSFER_MODE_RAW, [&](ScriptedTransfer& t) {
            during = telnet.IsBinaryMode();
            t.PostFinished();
            return true;
        });
        EXPECT_TRUE(Run(window, transfer)) << before;
        EXPECT_TRUE(during) << before;
        EXPECT_EQ(telnet.IsBinaryMode(), before) << before;
    }
    session_.link = nullptr;
}

TEST_F(TransferProgressWindowTest, TheWindowShowsTheFiguresOfARunningDownload) {
    IDvTransferProgressWindow window(&progressSlot_);
    ScriptedTransfer* transfer = NewTransfer(TRANSFER_MODE_SCP, [](ScriptedTransfer& t) {
        t.Report(u"big.bin", u"24576 KB / 65536 KB (37%)", u"00:00:41", u"Receiving...");
        return true;
    });
    device_.Script().AnswerDialog(99, [&](HWND) {
        EXPECT_EQ(platform::SoftKeyTexts(window.menuBar),
                  (std::vector<std::u16string>{u"SSH2 Remote Copy", u"Abort"}));
        font_test::ExpectMatchesPicture(
            font_test::ScreenPicture(),
            std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/transfer/progress_window.png",
            "PELICAN_WRITE_TRANSFER_PICTURES", "progress_window");
    });
    EXPECT_FALSE(window.Run(nullptr, transfer));
}

// The end of a finished transfer is heard: the options' completion sound when it is a sound
// file, else the program's own; a failed one is silent.
TEST_F(TransferProgressWindowTest, AFinishedTransferPlaysTheCompletionSound) {
    const std::filesystem::path folder = std::filesystem::path(platform::DeviceRootHostPath()) / "sound";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(PELICAN_SOURCE_DIR) + "/resources/pelicanterm/images/notification.wav",
                               folder / "done.wav");
    IDvSessionBlock options;
    static_cast<IDvScreenData_TextTerm*>(session_.screen)->options = &options;
    const struct {
        const char16_t* sound;
        bool fail;
        std::vector<std::u16string> played;  // the names in the sound log
    } cases[] = {
        {u"\\sound\\done.wav", false, {u"\\sound\\done.wav"}},
        {u"\\sound\\gone.wav", false, {u"#499"}},
        {u"", false, {u"#499"}},
        {u"\\sound\\done.wav", true, {}},
    };
    for (const auto& c : cases) {
        options.transferCompletionSound.Reset(c.sound);
        platform::ClearSoundLog();
        ScriptedTransfer* transfer = NewTransfer(TRANSFER_MODE_SCP, [&](ScriptedTransfer& t) {
            if (c.fail) {
                t.result = TRANSFER_CHANNEL_CLOSED;
                t.FinishWithError(nullptr);
            } else {
                t.PostFinished();
            }
            return true;
        });
        device_.Script().AnswerDialog(99);  // closes the failed one's window
        EXPECT_EQ(RunTransferWithProgress(nullptr, transfer, &progressSlot_), !c.fail);
        std::vector<std::u16string> played;
        for (const platform::SoundEvent& event : platform::SoundLog()) played.push_back(event.name);
        EXPECT_EQ(played, c.played) << c.fail;
        EXPECT_EQ(platform::Notifications().size(), c.fail ? 0u : 1u);
        RemoveTransferNotification();
    }
    static_cast<IDvScreenData_TextTerm*>(session_.screen)->options = nullptr;
}

}  // namespace
