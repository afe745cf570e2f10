// A text screen shown in a window on a test device: a stand-in terminal window that passes its
// messages to the screen's view (as the terminal window does) and records the requests the
// view sends it, an interpreter to feed text, and the built-in 8 x 16 font.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_capture.h"
#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/screen_processor_xterm.h"
#include "terminal/screen/terminal_requests.h"

// One recorded request. Just the string that matches the code is filled; for other codes both stay
// empty. The contents are copied out of the sender's record, so they can be read after the message
// has returned.
struct ViewRequest {
    WPARAM code;
    std::string bytes;    // TERMREQ_SEND_BYTES
    std::u16string text;  // TERMREQ_SEND_TEXT
};

class ScreenViewTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 320;

    // Whatever the device reports through this callback becomes a non-fatal test failure, so the
    // test goes on and still tears down.
    ScreenViewTest() : device_([](const std::string& message) { ADD_FAILURE() << message; }) {}

    void SetUp() override {
        // A window class name can be registered once per process, and SetUp runs for each test, so
        // the static initialiser does it on the first run and keeps the result.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = WindowProc;
            wc.lpszClassName = u"ScreenViewStandIn";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // A popup without a border has a client area as large as the window, so client pixels run
        // over the full kWidth by kHeight.
        window = CreateWindowExW(0, u"ScreenViewStandIn", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        SetFocus(window);
        screen = new IDvScreenData_TextTerm(window);
        processor = new IDvScreenProcessor_XTERM(screen);
        // Set after the screen and the processor exist. Messages from creating and focusing the
        // window arrive earlier and go to DefWindowProcW.
        current_ = this;
        screen->decoder.SelectRules(65001);
        UseBuiltInFont(0);
        screen->OnResize(0, 0);
        screen->SetConnected(true);
        // Handles the messages that start-up left behind, then drops the requests and beeps they
        // caused, so a test sees only its own.
        Pump();
        requests.clear();
        platform::testing::ClearBeeps();
    }

    void TearDown() override {
        // Cleared first, so messages sent during the deletions and DestroyWindow no longer reach
        // the screen. The processor was built on the screen and goes before it.
        current_ = nullptr;
        delete processor;
        delete screen;
        screen = nullptr;
        DestroyWindow(window);
    }

    void UseBuiltInFont(int32_t index) {
        IDvScreenSettings settings;
        settings.fontKind = FONT_KIND_BUILTIN;
        settings.builtInFont = index;
        settings.codePage = 65001;
        settings.textColor = RGB(0, 0, 0);
        IDvBackgroundRecord background;
        background.color = RGB(255, 255, 255);
        screen->ApplyScreenSettings(settings, background);
        screen->decoder.SelectRules(65001);
    }

    // Runs the interpreter directly and does not pump; posted messages such as those from view
    // requests wait for the next Pump.
    void Feed(const std::string& bytes) { processor->OnReceive(bytes.data(), int(bytes.size())); }
    // A failed assertion here returns from Pump alone; the calling helper or test carries on.
    void Pump() { ASSERT_TRUE(platform::testing::RunUntilIdle()); }

    // Pen messages to the window in client pixels, handled at once. A tap and a drag are queued
    // whole first: the tap-and-hold check at pen-down then sees that the pen was lifted.
    void Post(UINT message, int x, int y, WPARAM keys) {
        // The coordinates are cut to 16 bits, x in the low word and y in the high word. A negative
        // one keeps its sign when read back as a signed word: -5 is sent as 0xFFFB.
        PostMessageW(window, message, keys, MAKELPARAM(WORD(x), WORD(y)));
    }
    void Pen(UINT message, int x, int y, WPARAM keys = 0) {
        Post(message, x, y, keys);
        Pump();
    }
    void Tap(int x, int y) {
        Post(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Post(WM_LBUTTONUP, x, y, 0);
        Pump();
    }
    void Drag(int x0, int y0, int x1, int y1) {
        Post(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
        Post(WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
        Post(WM_LBUTTONUP, x1, y1, 0);
        Pump();
    }
    // The pixel centre of a cell of the view.
    int CellX(int column) const { return column * screen->cellWidth + screen->cellWidth / 2; }
    // With cells 16 pixels high, row 2 gives 2 * 16 + 8 = 40.
    int CellY(int row) const { return row * screen->cellHeight + screen->cellHeight / 2; }

    bool OutputHeld() const {
        // A zero timeout polls without blocking. An unsignalled object means output is held; no
        // object at all means it is not.
        return screen->outputHold != nullptr && WaitForSingleObject(screen->outputHold, 0) == WAIT_TIMEOUT;
    }
    IDvScreenLine* ViewLine(int32_t row) const {
        // Counts from the top of the view, not of the terminal area, so the result follows
        // scrolling back. Past the end of the list it is null.
        IDvScreenLine* line = screen->viewTop;
        for (int32_t r = 0; r < row && line != nullptr; ++r) line = line->next;
        return line;
    }
    std::u16string ViewRow(int32_t row) const {
        IDvScreenLine* line = ViewLine(row);
        return line == nullptr ? std::u16string() : std::u16string(line->text, size_t(line->length));
    }
    std::u16string Clipboard() const {
        std::u16string text;
        if (!OpenClipboard(nullptr)) return text;
        if (HGLOBAL memory = GetClipboardData(CF_UNICODETEXT); memory != nullptr) {
            // The text is copied before the unlock and the close, since the memory belongs to the
            // clipboard. The copy ends at the first NUL.
            text = static_cast<const char16_t*>(GlobalLock(memory));
            GlobalUnlock(memory);
        }
        CloseClipboard();
        return text;
    }
    std::string SentBytes() const {
        std::string all;
        for (const ViewRequest& r : requests) {
            // Joins the byte requests in the order they came, so a test need not care how the view
            // split them.
            if (r.code == TERMREQ_SEND_BYTES) all += r.bytes;
        }
        return all;
    }

    platform::testing::TestDevice device_;
    HWND window = nullptr;
    IDvScreenData_TextTerm* screen = nullptr;
    IDvScreenProcessor_XTERM* processor = nullptr;
    std::vector<ViewRequest> requests;

  private:
    static LRESULT WindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
        ScreenViewTest* test = current_;
        // Covers start-up, teardown and windows left over from another test: without a current
        // screen the default handling applies.
        if (test == nullptr || test->screen == nullptr || w != test->window)
            return DefWindowProcW(w, message, wParam, lParam);
        IDvScreenData_TextTerm* s = test->screen;
        if (message == WM_TERMINAL_REQUEST) {
            ViewRequest r{wParam, {}, {}};
            if (wParam == TERMREQ_SEND_BYTES) {
                auto* record = reinterpret_cast<const IDvSendBytesRecord*>(lParam);
                r.bytes.assign(record->data, size_t(record->length));
            } else if (wParam == TERMREQ_SEND_TEXT) {
                auto* record = reinterpret_cast<const IDvSendTextRecord*>(lParam);
                r.text.assign(record->text, size_t(record->length));
            } else if (wParam == TERMREQ_HIDE_CURSOR) {
                // Beyond being recorded, this request and the redraw below are carried out,
                // because the view's later painting depends on them.
                s->HideCursor();
            } else if (wParam == TERMREQ_REDRAW) {
                InvalidateRect(w, nullptr, FALSE);
            }
            test->requests.push_back(std::move(r));
            return 0;
        }
        // When Paint declines, the message goes on down to DefWindowProcW, which validates the
        // window; otherwise WM_PAINT would keep coming back.
        if (message == WM_PAINT && s->Paint(w, s->connected != 0)) return 0;
        if (message == WM_SIZE) {
            s->OnResize(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            return 0;
        }
        if (s->OnWindowMessage(message, wParam, lParam)) return 0;
        return DefWindowProcW(w, message, wParam, lParam);
    }

    // WindowProc is a plain callback without an object, so it finds the running test here. This
    // allows one fixture at a time.
    static inline ScreenViewTest* current_ = nullptr;
};
