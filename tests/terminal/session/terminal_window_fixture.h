// A terminal window on a test device: a session with a real screen and interpreter, subclassed
// by the terminal window's procedure over a stand-in host class procedure that records what is
// passed on, and a link that records what it is given. Its key map is a VT-style file written
// into the device root.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/user.h"
#include "terminal/links/link.h"
#include "terminal/links/link_status.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/screen_processor_xterm.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_session.h"
#include "terminal/session/terminal_window.h"

namespace terminal_window_test {

// What the link was given; outlives the link, which the window deletes at LINKSTATE_CLOSED.
struct LinkRecord {
    std::mutex lock;
    std::string sent;
    int breaks = 0;
    int windowSizes = 0;  // SetWindowSize calls
    std::atomic<bool> deleted{false};

    std::string Sent() {
        std::lock_guard guard(lock);
        return sent;
    }
    void Clear() {
        std::lock_guard guard(lock);
        sent.clear();
        breaks = 0;
        windowSizes = 0;
    }
};

// A link whose "receive thread" runs what the test gives it, and that is deleted as a link
// is: its destructor waits for that thread while serving what the thread sends to this one.
class RecordingLink : public IDvLink {
  public:
    explicit RecordingLink(LinkRecord* record) : record_(record) {}
    ~RecordingLink() override {
        stopFlag = 1;
        if (thread_) {
            EXPECT_TRUE(WaitForLinkThread(thread_, INFINITE));
            CloseHandle(thread_);
        }
        record_->deleted = true;
    }

    int Send(const BYTE* data, int length) override {
        {
            std::lock_guard guard(record_->lock);
            record_->sent.append(reinterpret_cast<const char*>(data), size_t(length));
        }
        if (onSend) onSend(std::string(reinterpret_cast<const char*>(data), size_t(length)));
        return length;
    }
    bool SendBreak() override {
        if (!breakWorks) return false;
        std::lock_guard guard(record_->lock);
        ++record_->breaks;
        return true;
    }
    void SetWindowSize(int, int, int, int) override {
        std::lock_guard guard(record_->lock);
        ++record_->windowSizes;
    }
    bool IsConnected() override { return connected; }
    bool IsOpen() override { return true; }

    // Runs `body` on a thread of the link.
    void StartThread(std::function<void()> body) {
        body_ = std::move(body);
        thread_ = CreateThread(nullptr, 0, &RecordingLink::Run, this, 0, nullptr);
        ASSERT_NE(thread_, nullptr);
    }
    HANDLE Thread() const { return thread_; }

    std::atomic<bool> connected{true};
    bool breakWorks = false;
    std::function<void(const std::string&)> onSend;  // called after each send, on the sender's thread

  private:
    static DWORD Run(LPVOID self) {
        static_cast<RecordingLink*>(self)->body_();
        return 0;
    }
    LinkRecord* record_;
    std::function<void()> body_;
    HANDLE thread_ = nullptr;
};

// A key map of the usual VT sequences, with the keypad emulated.
inline constexpr char kVtKeyMap[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<PelicantermKeyMap>
  <NormalSet F1="\eOP" F2="\eOQ" F5="\e[15~" F12="\e[24~" Backspace="\x7f" Ins="\e[2~" Del="\e[3~"
    Home="\e[1~" End="\e[4~" PgUp="\e[5~" PgDn="\e[6~" ArrowUp="\e[A" ArrowDown="\e[B"
    ArrowLeft="\e[D" ArrowRight="\e[C" NumPad5="5" NumPadPlus="+" NumPadEnter="\r"/>
  <AlternativeSet F1="\e[23~" F2="\e[24~" ArrowUp="\eOA" ArrowDown="\eOB" ArrowLeft="\eOD"
    ArrowRight="\eOC" NumPad5="\eOu" NumPadPlus="\eOk" NumPadEnter="\eOM"/>
  <Options EmulTermKeypad="1"/>
</PelicantermKeyMap>
)";

class TerminalWindowTest : public ::testing::Test {
  protected:
    // What the host's class procedure received.
    struct PassedOn {
        UINT message;
        WPARAM wParam;
    };

    TerminalWindowTest() : device_([](const std::string& failure) { ADD_FAILURE() << failure; }) {}

    void SetUp() override {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = HostProc;
            wc.lpszClassName = u"TerminalWindowTestScreen";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        current_ = this;
        WriteDeviceFile(u"\\vt.inx", kVtKeyMap);
        window = CreateWindowExW(0, u"TerminalWindowTestScreen", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 268,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        SubclassTerminalWindow(session, window);
        SetFocus(window);
        SetUpScreen(1252);
        Pump();
        passedOn.clear();
    }

    void TearDown() override {
        delete session;
        session = nullptr;
        DestroyWindow(window);
        current_ = nullptr;
    }

    // A fresh screen and interpreter in the code page, with a connected link.
    void SetUpScreen(int32_t codePage) {
        IDvScreenSettings screenSettings;
        screenSettings.fontKind = FONT_KIND_BUILTIN;
        screenSettings.codePage = codePage;
        IDvTerminalSettings terminalSettings;
        terminalSettings.keyMap.Reset(u"\\vt.inx");
        if (session->link) {
            delete session->link;
            session->link = nullptr;
        }
        ASSERT_TRUE(session->SetUpScreen(screenSettings, terminalSettings));
        link = new RecordingLink(&record);
        link->sink = session->processor;
        session->link = link;
        session->linkType = LINK_TELNET;
        session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CONNECTED, false);
        ASSERT_EQ(session->connected, 1);
        record.Clear();
    }

    static void WriteDeviceFile(LPCWSTR path, const std::string& bytes) {
        HANDLE file =
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }

    IDvScreenData_TextTerm& Screen() { return *static_cast<IDvScreenData_TextTerm*>(session->screen); }
    void Feed(const std::string& bytes) { session->processor->OnReceive(bytes.data(), int(bytes.size())); }
    static void Pump() { ASSERT_TRUE(platform::testing::RunUntilIdle()); }

    // Every line of the screen, history included; read under the screen lock, since a link's
    // receive thread may be writing.
    std::vector<std::u16string> ScreenLines() {
        std::vector<std::u16string> lines;
        Screen().EnterLock();
        for (IDvScreenLine* line = Screen().firstLine; line; line = line->next)
            lines.emplace_back(line->text ? line->text : u"", size_t(line->length));
        LeaveCriticalSection(&Screen().lock);
        return lines;
    }

    bool WasPassedOn(UINT message, WPARAM wParam) const {
        for (const PassedOn& p : passedOn)
            if (p.message == message && p.wParam == wParam) return true;
        return false;
    }

    platform::testing::TestDevice device_;
    IDvTerminalSession* session = new IDvTerminalSession;
    HWND window = nullptr;
    LinkRecord record;
    RecordingLink* link = nullptr;  // owned by the session
    std::vector<PassedOn> passedOn;
    int32_t macroAnswer = 1;  // the host's answer to TERMREQ_CONFIRM_MACRO_ABORT
    int macroQuestions = 0;

  private:
    static LRESULT HostProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
        TerminalWindowTest* test = current_;
        if (test && w == test->window) {
            switch (message) {
                case WM_TERMINAL_REQUEST:
                    if (wParam == TERMREQ_CONFIRM_MACRO_ABORT) {
                        ++test->macroQuestions;
                        EXPECT_EQ(*reinterpret_cast<int32_t*>(lParam), 1);
                        *reinterpret_cast<int32_t*>(lParam) = test->macroAnswer;
                    }
                    [[fallthrough]];
                case WM_LINK_EVENT:
                case WM_KEYDOWN:
                case WM_SYSKEYDOWN:
                case WM_CHAR:
                case WM_RBUTTONDOWN:
                case WM_RBUTTONUP:
                    test->passedOn.push_back({message, wParam});
                    return 0;
                default:
                    break;
            }
        }
        return DefWindowProcW(w, message, wParam, lParam);
    }

    static inline TerminalWindowTest* current_ = nullptr;
};

}  // namespace terminal_window_test
