// The order in which a thread's queue gives its messages, filters, timers and key translation.
#include "tests/platform/user_test_fixture.h"

#include "platform/testing/device_input.h"

namespace {

// Checks what a thread's queue yields and when, using posted marker messages, simulated input and
// a clock that the tests move by hand. Most tests first run the queue until idle, so that messages
// from creating windows do not mix with those under test. The fixture's log then records the
// watched messages, and its handler can step in: returning false leaves a message to default
// processing, returning true supplies the result.
constexpr UINT kFirst = WM_APP + 1;
constexpr UINT kSecond = WM_APP + 2;
constexpr UINT kThird = WM_APP + 3;

// Dispatching is part of the measurement: until a WM_PAINT is handled and the window validated, it
// would be given again and the loop would not end. There is no TranslateMessage, so keys would
// yield no characters here.
std::vector<UINT> Drain() {
    std::vector<UINT> order;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        DispatchMessageW(&m);
    }
    return order;
}

TEST_F(UserTest, PostedMessagesComeFirstInOrderThenPaintThenTimer) {
    HWND w = TopLevel(0, 0, 50, 50);
    ASSERT_TRUE(w);
    platform::testing::RunUntilIdle();
    SetTimer(w, 7, 100, nullptr);
    // The timer is due and the window invalid before anything is posted, so the expected order
    // comes from the queue's priorities and not from the order of these calls.
    platform::AdvanceManualClock(100);
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, kFirst, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), kSecond, 0, 0);
    PostMessageW(w, kThird, 0, 0);
    // The default WM_PAINT validates, so it comes once; the timer waits for everything else.
    EXPECT_EQ(Drain(), (std::vector<UINT>{kFirst, kSecond, kThird, WM_PAINT, WM_TIMER}));
}

TEST_F(UserTest, MessagesPostedDuringPaintStillComeBeforeTheTimer) {
    HWND w = TopLevel(0, 0, 50, 50);
    platform::testing::RunUntilIdle();
    Log().handler = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        // The post happens while WM_PAINT is being handled, with the timer already overdue (60
        // against 50). Returning false lets default processing validate the window, so the paint
        // does not repeat.
        if (message == WM_PAINT) PostMessageW(window, kFirst, 0, 0);
        return false;
    };
    SetTimer(w, 1, 50, nullptr);
    platform::AdvanceManualClock(60);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_PAINT, kFirst, WM_TIMER}));
}

TEST_F(UserTest, TimersFireInDueOrderAsTheManualClockMoves) {
    HWND w = TopLevel(0, 0, 50, 50);
    platform::testing::RunUntilIdle();
    Log().Watch({WM_TIMER});
    SetTimer(w, 1, 300, nullptr);
    SetTimer(w, 2, 100, nullptr);
    SetTimer(w, 3, 200, nullptr);
    // Runs everything that is due and returns the timer ids in firing order. Taking the log
    // empties it, so each call reports just the latest step.
    auto fired = [] {
        platform::testing::RunUntilIdle();
        std::vector<WPARAM> ids;
        for (const Received& r : Log().Take()) ids.push_back(r.wParam);
        return ids;
    };
    EXPECT_EQ(fired(), std::vector<WPARAM>{});
    platform::AdvanceManualClock(99);
    EXPECT_EQ(fired(), std::vector<WPARAM>{});
    platform::AdvanceManualClock(1);
    EXPECT_EQ(fired(), (std::vector<WPARAM>{2}));
    // Long overdue timers fire once each, earliest due first (2 and 3 were both due at 200,
    // 2 was set first); each period restarts when its message is taken.
    platform::AdvanceManualClock(1000);
    EXPECT_EQ(fired(), (std::vector<WPARAM>{2, 3, 1}));
    // All three restarted at 1100, so they are due at 1200 (2), 1300 (3) and 1400 (1). The clock
    // now reads 1300, which leaves out 1.
    platform::AdvanceManualClock(200);
    EXPECT_EQ(fired(), (std::vector<WPARAM>{2, 3}));
    // At 1400 timer 1 and the restarted 2 are due together, and 1 was set first.
    platform::AdvanceManualClock(100);
    EXPECT_EQ(fired(), (std::vector<WPARAM>{1, 2}));
    EXPECT_TRUE(KillTimer(w, 2));
    EXPECT_FALSE(KillTimer(w, 2));
    // With 2 gone, 3 has been due since 1500 and 1 since 1700; at 2400 they fire once each in that
    // order.
    platform::AdvanceManualClock(1000);
    EXPECT_EQ(fired(), (std::vector<WPARAM>{3, 1}));
}

// A timer procedure is a plain function and cannot capture, so it reports through this global,
// which the test clears first.
std::vector<UINT_PTR> g_timerCalls;
void OnTimer(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER) g_timerCalls.push_back(id);
}

TEST_F(UserTest, ThreadTimersCallTheirProcedure) {
    g_timerCalls.clear();
    // Without a window the id passed in is ignored and SetTimer makes one up; the returned value
    // is what KillTimer needs.
    UINT_PTR id = SetTimer(nullptr, 0, 50, OnTimer);
    UINT_PTR other = SetTimer(nullptr, 0, 80, OnTimer);
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, other);
    // At 80 both timers are due, the first since 50, so they are called in that order.
    platform::AdvanceManualClock(80);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(g_timerCalls, (std::vector<UINT_PTR>{id, other}));
    KillTimer(nullptr, id);
    KillTimer(nullptr, other);
}

TEST_F(UserTest, FiltersSelectWithoutReordering) {
    HWND parent = TopLevel(0, 0, 100, 100);
    HWND child = Child(parent, 1, 0, 0, 10, 10);
    HWND other = TopLevel(0, 0, 10, 10);
    platform::testing::RunUntilIdle();
    // The wParam numbers the messages 1 to 4 in posting order, so each check below can tell which
    // one it got.
    PostMessageW(other, kFirst, 1, 0);
    PostMessageW(child, kSecond, 2, 0);
    PostThreadMessageW(GetCurrentThreadId(), kThird, 3, 0);
    PostMessageW(parent, kFirst, 4, 0);
    MSG m;
    // A window filter takes the window and its children.
    ASSERT_TRUE(PeekMessageW(&m, parent, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    // The range skips the child's message, so 4 is taken from behind 2 and 3.
    ASSERT_TRUE(PeekMessageW(&m, parent, kFirst, kFirst, PM_REMOVE));
    EXPECT_EQ(m.wParam, 4u);
    // A window of -1 selects messages posted to the thread itself, which only 3 was.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&m, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
    PostQuitMessage(5);
    // Messages 1 and 2 are left and still come in their old order, ahead of the quit.
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 2u);
    // WM_QUIT comes after what was posted before it, whatever the filter asks for.
    EXPECT_FALSE(GetMessageW(&m, nullptr, kSecond, kSecond));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(UserTest, SendToOwnWindowCallsItDirectly) {
    HWND w = TopLevel(0, 0, 10, 10);
    // Starts true so that the false seen afterwards proves the handler ran. Within one thread a
    // send is a plain call, for which InSendMessage reports false.
    bool inSend = true;
    Log().handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message != kFirst) return false;
        inSend = InSendMessage();
        *result = LRESULT(wParam * 2);
        return true;
    };
    EXPECT_EQ(SendMessageW(w, kFirst, 21, 0), 42);
    EXPECT_FALSE(inSend);
    MSG m;
    // Nothing was queued by the send.
    EXPECT_FALSE(PeekMessageW(&m, w, kFirst, kFirst, PM_NOREMOVE));
    // A send to a handle that names no window returns 0.
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(uintptr_t(0x7FFFFFF0)), kFirst, 1, 0), 0);
}

TEST_F(UserTest, KeysAreTranslatedWithTheUsLayout) {
    HWND w = TopLevel(0, 0, 50, 50);
    platform::testing::RunUntilIdle();
    ASSERT_EQ(GetFocus(), w);
    // kFirst is watched as a marker for where the character lands in the queue.
    Log().Watch({WM_CHAR, kFirst});
    struct Case {
        int key;
        bool shift;
        bool control;
        WCHAR expected;
    } cases[] = {
        {'A', false, false, u'a'},     {'A', true, false, u'A'},         {'C', false, true, 3},
        {'2', true, false, u'@'},      {VK_OEM_4, false, true, 0x1B},    {VK_OEM_2, true, false, u'?'},
        {VK_RETURN, false, false, 13}, {VK_ESCAPE, false, false, 27},    {VK_TAB, false, false, 9},
        {VK_BACK, false, true, 0x7F},  {VK_OEM_MINUS, true, true, 0x1F}, {VK_SPACE, false, true, u' '},
    };
    for (const Case& c : cases) {
        platform::testing::PressKey(c.key, c.shift, c.control);
        // Already queued when the key is translated: a character merely appended to the end would
        // arrive after it.
        PostMessageW(w, kFirst, 0, 0);
        platform::testing::RunUntilIdle();
        auto got = Log().Take();
        // The character comes right after its key, before what was posted after the key.
        ASSERT_EQ(got.size(), 2u) << c.key;
        EXPECT_EQ(got[0].message, WM_CHAR);
        EXPECT_EQ(got[0].wParam, c.expected) << c.key;
        EXPECT_EQ(got[1].message, kFirst);
    }
    // Arrow and modifier keys produce no character, so the log stays empty.
    platform::testing::PressKey(VK_LEFT);
    platform::testing::PressKey(VK_SHIFT);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(Log().Take().empty());
    EXPECT_EQ(MapVirtualKeyW(VK_CANCEL, MAPVK_VK_TO_CHAR), 3u);
    // The mapping ignores the keyboard state and gives the unshifted key's capital, not the 'q'
    // that typing would yield.
    EXPECT_EQ(MapVirtualKeyW('Q', MAPVK_VK_TO_CHAR), UINT('Q'));
    EXPECT_EQ(MapVirtualKeyW(MapVirtualKeyW('Q', MAPVK_VK_TO_VSC), MAPVK_VSC_TO_VK), UINT('Q'));
}

TEST_F(UserTest, KeyStateFollowsTheMessagesTaken) {
    HWND w = TopLevel(0, 0, 50, 50);
    platform::testing::RunUntilIdle();
    SHORT during = 0;
    Log().handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
        // Sampled while X is being handled, after the Shift key-down has been taken from the queue
        // but before its release.
        if (message == WM_KEYDOWN && wParam == 'X') during = GetKeyState(VK_SHIFT);
        if (message == WM_KEYDOWN) {
            // Bits 16 to 23 of lParam carry the scan code, which must agree with the mapping from
            // virtual key to scan code (type 0).
            EXPECT_EQ((lParam >> 16) & 0xFF, LPARAM(MapVirtualKeyW(UINT(wParam), 0)));
        }
        return false;
    };
    platform::testing::KeyDown(VK_SHIFT);
    platform::testing::KeyDown('X');
    // The device knows at once; the thread only once it takes the messages.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    platform::testing::RunUntilIdle();
    EXPECT_LT(during, 0);
    platform::testing::KeyUp('X');
    platform::testing::KeyUp(VK_SHIFT);
    platform::testing::RunUntilIdle();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    (void)w;
}

TEST_F(UserTest, KeysTypedRightAfterATapGoWhereTheTapMovedTheFocus) {
    HWND w = TopLevel(0, 0, 100, 50);
    HWND left = Child(w, 1, 0, 0, 50, 50);
    HWND right = Child(w, 2, 50, 0, 50, 50);
    Log().handler = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_LBUTTONDOWN) SetFocus(window);
        return false;
    };
    SetFocus(left);
    platform::testing::RunUntilIdle();
    Log().Watch({WM_KEYDOWN, WM_CHAR, WM_SYSKEYDOWN});
    // The keys come before the thread has handled the tap, as a quick typist's do.
    platform::testing::Tap(75, 25);
    platform::testing::PressKey('A');
    platform::testing::TypeText(u"b");
    platform::testing::RunUntilIdle();
    std::vector<Received> got = Log().Take();
    // The pressed A gives a key-down and a character, while TypeText gives the character alone:
    // three in all.
    ASSERT_EQ(got.size(), 3u);
    for (const Received& r : got) EXPECT_EQ(r.window, right) << r.message;
    EXPECT_EQ(got[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(got[1].wParam, WPARAM(u'a'));
    EXPECT_EQ(got[2].wParam, WPARAM(u'b'));
    // Where nothing has the focus by then, the active window takes them as system keys.
    Log().handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_LBUTTONDOWN) SetFocus(nullptr);
        return false;
    };
    // This tap hits the left child, whose handler now drops the focus altogether.
    platform::testing::Tap(25, 25);
    platform::testing::KeyDown('C');
    platform::testing::RunUntilIdle();
    got = Log().Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, w);
    EXPECT_EQ(got[0].message, UINT(WM_SYSKEYDOWN));
    platform::testing::KeyUp('C');
    platform::testing::RunUntilIdle();
}

TEST_F(UserTest, TextAndCompositionReachTheFocusWindow) {
    HWND w = TopLevel(0, 0, 50, 50);
    platform::testing::RunUntilIdle();
    Log().Watch({WM_CHAR, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION});
    platform::testing::TypeText(u"hi");
    std::u16string composed;
    Log().handler = [&](HWND window, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        // The result string has to be read while this message is being handled. The handler still
        // returns false, because default processing makes the characters from it.
        if (message == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR)) {
            HIMC context = ImmGetContext(window);
            LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
            // The size comes back in bytes, two to a character: 4 bytes here make a string of 2.
            composed.resize(size_t(bytes) / 2);
            ImmGetCompositionStringW(context, GCS_RESULTSTR, composed.data(), DWORD(bytes));
            ImmReleaseContext(window, context);
        }
        return false;
    };
    platform::testing::ComposeText(u"\u65e5\u672c");
    platform::testing::RunUntilIdle();
    std::vector<WPARAM> chars;
    std::vector<UINT> messages;
    for (const Received& r : Log().Take()) {
        messages.push_back(r.message);
        if (r.message == WM_CHAR) chars.push_back(r.wParam);
    }
    EXPECT_EQ(composed, u"\u65e5\u672c");
    // Default processing turns the result into characters.
    EXPECT_EQ(chars, (std::vector<WPARAM>{u'h', u'i', 0x65e5, 0x672c}));
    EXPECT_EQ(messages.front(), UINT(WM_CHAR));
    EXPECT_EQ(messages.back(), UINT(WM_IME_ENDCOMPOSITION));
    (void)w;
}

TEST_F(UserTest, MsgWaitReturnsForQueuedInputAndTimeOutsFollowTheClock) {
    HWND w = TopLevel(0, 0, 10, 10);
    platform::testing::RunUntilIdle();
    PostMessageW(w, kFirst, 0, 0);
    // With no handles, input is reported as WAIT_OBJECT_0 + 0. The next call shows that a posted
    // message does not satisfy a wait for keys.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY), WAIT_TIMEOUT);
    platform::testing::RunUntilIdle();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // This thread is blocked in the wait below, so another one has to move the clock to its 500
    // limit.
    std::thread clock([] {
        WaitUntilSettled(1);
        platform::AdvanceManualClock(500);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 500, QS_ALLINPUT), WAIT_TIMEOUT);
    clock.join();
    SetEvent(event);
    // The event is index 0; queued input would give WAIT_OBJECT_0 + 1, so the two cannot be
    // confused.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST_F(UserTest, MsgWaitReportsASignalledObjectWhileTheCaretTimerIsDue) {
    // A wait that serves only sent messages, with the caret's blink overdue: the object that is
    // already signalled ends it (it used to report input for ever, and callers spun).
    HWND w = TopLevel(0, 0, 10, 10);
    SetFocus(w);
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
    ShowCaret(w);
    platform::AdvanceManualClock(5000);
    // Created signalled. Nobody moves the clock during the wait, so the event is what has to end
    // it.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 500, QS_SENDMESSAGE), WAIT_OBJECT_0);
    CloseHandle(event);
    DestroyCaret();
    platform::testing::RunUntilIdle();
}

}  // namespace
