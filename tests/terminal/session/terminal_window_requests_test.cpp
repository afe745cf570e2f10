// The terminal window's requests: the three sending requests reach the link only while it is
// connected, without local echo, and never go on to the host; the screen's requests are served
// and passed on; right and middle buttons paste or go to the host.
#include <cstring>
#include <string>

#include "tests/terminal/session/terminal_window_fixture.h"

namespace terminal_window_test {
namespace {

// One sending request and the bytes the link should get from it. With withRecord false the request
// carries a zero LPARAM, which is normal for Enter but leaves the other two codes nothing to send.
struct SendCase {
    const char* name;
    WPARAM code;
    bool withRecord;
    bool connected;
    std::string sent;
};

TEST_F(TerminalWindowTest, SendingRequestsGoToAConnectedLinkOnlyAndStopHere) {
    const std::u16string text = u"h\u00e9";
    const SendCase cases[] = {
        {"bytes", TERMREQ_SEND_BYTES, true, true, std::string("\x1b[0n\0", 5)},
        {"text in the code page", TERMREQ_SEND_TEXT, true, true, "h\xe9"},
        {"Enter", TERMREQ_SEND_ENTER, false, true, "\r"},
        {"bytes, not connected", TERMREQ_SEND_BYTES, true, false, ""},
        {"text, not connected", TERMREQ_SEND_TEXT, true, false, ""},
        {"Enter, not connected", TERMREQ_SEND_ENTER, false, false, ""},
        {"bytes without a record", TERMREQ_SEND_BYTES, false, true, ""},
        {"text without a record", TERMREQ_SEND_TEXT, false, true, ""},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent() is compared whole for each case, so this setup has to start every case with
        // nothing recorded.
        SetUpScreen(1252);
        // Requests carry answers and macro text: never echoed.
        Screen().mode |= MODE_LOCAL_ECHO;
        link->connected = c.connected;
        // The length is explicit because the bytes end in a NUL: ESC, [, 0, n and NUL make 5,
        // where a string-length count would stop at 4.
        IDvSendBytesRecord bytes{"\x1b[0n\0", 5};
        IDvSendTextRecord textRecord{text.data(), int32_t(text.size())};
        // This local hides the fixture's record, hence this->record in the check below.
        LPARAM record = 0;
        if (c.withRecord && c.code == TERMREQ_SEND_BYTES) record = reinterpret_cast<LPARAM>(&bytes);
        if (c.withRecord && c.code == TERMREQ_SEND_TEXT) record = reinterpret_cast<LPARAM>(&textRecord);
        passedOn.clear();
        EXPECT_EQ(SendMessageW(window, WM_TERMINAL_REQUEST, c.code, record), 0);
        EXPECT_EQ(this->record.Sent(), c.sent);
        EXPECT_TRUE(passedOn.empty()) << "a sending request reached the host";
        // An echo of the text case would leave "hé" on this first line.
        EXPECT_EQ(ScreenLines().front(), u"");
    }
}

TEST_F(TerminalWindowTest, ASentRequestReleasesHeldOutput) {
    Screen().HoldOutput(true, false);
    // A zero timeout only polls: WAIT_TIMEOUT means output is held, WAIT_OBJECT_0 below that it
    // may run again.
    ASSERT_EQ(WaitForSingleObject(Screen().outputHold, 0), WAIT_TIMEOUT);
    IDvSendBytesRecord bytes{"y", 1};
    SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_BYTES, reinterpret_cast<LPARAM>(&bytes));
    EXPECT_EQ(WaitForSingleObject(Screen().outputHold, 0), WAIT_OBJECT_0);
    EXPECT_EQ(record.Sent(), "y");
}

TEST_F(TerminalWindowTest, OtherRequestsAreServedAndGoOnToTheHost) {
    const WPARAM codes[] = {TERMREQ_HIDE_CURSOR,    TERMREQ_REDRAW,        TERMREQ_TERMINAL_RESET,
                            TERMREQ_MACRO_FINISHED, TERMREQ_SET_TITLE,     TERMREQ_TRANSFER_FAILED,
                            TERMREQ_UPLOAD_REQUEST, TERMREQ_CAPTURE_FAILED};
    for (WPARAM code : codes) {
        SCOPED_TRACE(code);
        passedOn.clear();
        // Each code is sent with a zero LPARAM, so serving it must cope with having no record.
        SendMessageW(window, WM_TERMINAL_REQUEST, code, 0);
        EXPECT_TRUE(WasPassedOn(WM_TERMINAL_REQUEST, code));
    }
    // A reset passes the terminal size on to the link.
    EXPECT_EQ(record.windowSizes, 1);
}

struct ButtonCase {
    const char* name;
    UINT down;
    UINT up;
    WPARAM keys;
    bool select;
    std::string sent;  // what the paste sent
    bool toHost;       // the press and its release went on to the host
};

TEST_F(TerminalWindowTest, RightAndMiddleButtonsPasteOrGoToTheHost) {
    const ButtonCase cases[] = {
        {"middle pastes the clipboard", WM_MBUTTONDOWN, WM_MBUTTONUP, 0, false, "clip", false},
        {"middle copies the selection first", WM_MBUTTONDOWN, WM_MBUTTONUP, 0, true, "shown", false},
        {"right is the host's", WM_RBUTTONDOWN, WM_RBUTTONUP, 0, false, "", true},
        {"Ctrl right pastes", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_CONTROL, false, "clip", false},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpScreen(1252);
        Feed("shown");
        // The selection is made before the clipboard is filled with "clip". If "shown" is sent,
        // the click itself must have copied the selection over it.
        if (c.select) Screen().SelectAll();
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The size includes the terminator CF_UNICODETEXT needs: 5 units of 2 bytes, 10 in all.
        HLOCAL block = LocalAlloc(LMEM_MOVEABLE, sizeof(u"clip"));
        std::memcpy(LocalLock(block), u"clip", sizeof(u"clip"));
        LocalUnlock(block);
        // From here the clipboard owns the block, so the test must not free it.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
        passedOn.clear();
        PostMessageW(window, c.down, c.keys, MAKELPARAM(10, 10));
        // The release carries no modifier, even after a Ctrl press. Both right-button rows post
        // the same release, yet only the plain one may reach the host, so its handling has to
        // follow from the press before it.
        PostMessageW(window, c.up, 0, MAKELPARAM(10, 10));
        Pump();
        EXPECT_EQ(record.Sent(), c.sent);
        EXPECT_EQ(WasPassedOn(WM_RBUTTONDOWN, c.keys), c.toHost);
        EXPECT_EQ(WasPassedOn(WM_RBUTTONUP, 0), c.toHost);
        // No button may still count as pressed once its release is handled.
        EXPECT_EQ(session->mouseButtonState, 0);
    }
}

TEST_F(TerminalWindowTest, ATapOnAnUnfocusedWindowOnlyFocusesIt) {
    SetFocus(nullptr);
    // The selection is the probe: a click handled by the view would clear it, and a started drag
    // would show up as mouse capture.
    Screen().SelectAll();
    ASSERT_TRUE(Screen().HasSelection());
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    Pump();
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Screen().HasSelection()) << "the focusing tap reached the view";
}

}  // namespace
}  // namespace terminal_window_test
