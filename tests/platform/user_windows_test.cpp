// Windows: creation and destruction order, slots and subclassing, text, placement, focus and
// activation, capture, scroll bars and pen routing.
#include "tests/platform/user_test_fixture.h"

#include "platform/registry.h"
#include "platform/testing/device_input.h"
#include "platform/testing/screen_capture.h"

namespace {

// Checks the window layer mainly through the messages its windows record. A typical test builds
// its windows, runs the queue until idle so that creation traffic is over, names the messages to
// watch, acts, and compares what arrived in order. Taking the log empties it, so every step sees
// only its own messages. This pair leaves out the parameters, which lets a sequence be compared as
// a plain list; tests that need wParam or lParam read the entries themselves. Pen input is handled
// once the queue runs, and the manual clock decides timers and double taps. The last tests cover
// metrics, clipboard, beeps and cursor.
struct Event {
    HWND window;
    UINT message;
    bool operator==(const Event&) const = default;
};

// Empties the log through Take, so a second call returns only what has arrived since. Call it once
// for each step and compare the whole result.
std::vector<Event> Events() {
    std::vector<Event> events;
    for (const Received& r : Log().Take()) events.push_back(Event{r.window, r.message});
    return events;
}

TEST_F(UserTest, CreationSendsItsMessagesWithTheCreateParameters) {
    // Watching has to start before the creation, since these messages are sent inside
    // CreateWindowExW and not queued.
    Log().Watch({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS});
    int parameter = 0;
    const CREATESTRUCTW* seen = nullptr;
    std::u16string name;
    Log().handler = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        if (message == WM_CREATE) {
            seen = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            EXPECT_EQ(seen->lpCreateParams, &parameter);
            EXPECT_EQ(seen->cx, 100);
            EXPECT_EQ(seen->y, 20);
            // Copied at once, because the create structure is only good while WM_CREATE is being
            // handled.
            name = seen->lpszName;
        }
        return false;
    };
    HWND w = CreateWindowExW(0, kRecordingClass, u"Title", WS_POPUP | WS_VISIBLE, 10, 20, 100, 50, nullptr,
                             nullptr, nullptr, &parameter);
    ASSERT_TRUE(w);
    EXPECT_EQ(name, u"Title");
    // No message loop has run yet. A visible top-level window is therefore shown, activated and
    // given the focus before the creation call returns.
    auto messages = Log().TakeMessages();
    EXPECT_EQ(messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                           WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetForegroundWindow(), w);

    // A WM_CREATE answer of -1 fails the creation; the window is destroyed again.
    Log().Watch({WM_DESTROY, WM_NCDESTROY});
    Log().handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    // The handler refuses every WM_CREATE, so this child is taken down again and the caller gets
    // null. The parent's empty child list below shows that nothing of it stays linked.
    EXPECT_EQ(Child(w, 1, 0, 0, 5, 5), nullptr);
    EXPECT_EQ(Log().TakeMessages(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(GetWindow(w, GW_CHILD), nullptr);
    Log().handler = nullptr;
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // A child style without a parent cannot be created.
    EXPECT_EQ(Child(nullptr, 1, 0, 0, 1, 1), nullptr);
}

TEST_F(UserTest, DestroyGoesOwnedWindowsFirstThenDestroyDownAndFinalMessagesUp) {
    HWND parent = TopLevel(0, 0, 100, 100);
    HWND first = Child(parent, 1, 0, 0, 50, 50);
    HWND grandchild = Child(first, 3, 0, 0, 10, 10);
    HWND second = Child(parent, 2, 50, 0, 50, 50);
    // The owner passed is the child window first, to show that the layer replaces it with the
    // top-level window above it.
    HWND owned = CreateWindowExW(0, kRecordingClass, u"owned", WS_POPUP, 0, 0, 10, 10, first, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(owned);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), parent);  // the owner is always a top-level window
    bool childrenAliveDuringDestroy = false;
    Log().handler = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        // The order of messages alone would not show whether the children's handles still work
        // while the parent handles WM_DESTROY, so they are tested at that moment.
        if (message == WM_DESTROY && window == parent) {
            childrenAliveDuringDestroy = IsWindow(first) && IsWindow(grandchild) && IsWindow(second);
        }
        return false;
    };
    // Lets the messages left from creation run out first, then watches only the two that make up
    // the order.
    platform::testing::RunUntilIdle();
    Log().Watch({WM_DESTROY, WM_NCDESTROY});
    ASSERT_TRUE(DestroyWindow(parent));
    // The newest sibling is on top, so it is first among the children.
    EXPECT_EQ(Events(), (std::vector<Event>{{owned, WM_DESTROY},
                                            {owned, WM_NCDESTROY},
                                            {parent, WM_DESTROY},
                                            {second, WM_DESTROY},
                                            {first, WM_DESTROY},
                                            {grandchild, WM_DESTROY},
                                            {second, WM_NCDESTROY},
                                            {grandchild, WM_NCDESTROY},
                                            {first, WM_NCDESTROY},
                                            {parent, WM_NCDESTROY}}));
    EXPECT_TRUE(childrenAliveDuringDestroy);
    for (HWND w : {parent, first, grandchild, second, owned}) EXPECT_FALSE(IsWindow(w));
    // The handle is dead by now, so a second destruction fails.
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(UserTest, PendingMessagesAndTimersOfADestroyedWindowGoWithIt) {
    HWND w = TopLevel(0, 0, 10, 10);
    platform::testing::RunUntilIdle();
    // Leaves three kinds of pending work: a posted message, a timer of 10 and an area to repaint.
    // The clock then moves by 100, so a timer that outlived its window would be due and the
    // unfiltered peek would return it.
    PostMessageW(w, WM_APP, 0, 0);
    SetTimer(w, 1, 10, nullptr);
    InvalidateRect(w, nullptr, TRUE);
    DestroyWindow(w);
    platform::AdvanceManualClock(100);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

// The procedure that SubclassProc forwards to. A window procedure is a plain function pointer and
// cannot capture, so this has to be a global. It must be set before the subclassed window gets a
// message.
WNDPROC g_previous = nullptr;
LRESULT SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Adding 100 makes the path visible: the handler's 5 comes back as 105 only if both procedures
    // ran.
    if (message == WM_APP) return 100 + CallWindowProcW(g_previous, window, message, wParam, lParam);
    return CallWindowProcW(g_previous, window, message, wParam, lParam);
}

TEST_F(UserTest, SubclassingAndWindowSlots) {
    HWND w = TopLevel(0, 0, 10, 10, WS_POPUP);
    Log().handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_APP) return false;
        *result = 5;
        return true;
    };
    // Installs the new procedure and returns the one it replaces, which is also needed later to
    // undo the subclassing.
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    EXPECT_EQ(g_previous, RecordingProc);
    EXPECT_EQ(SendMessageW(w, WM_APP, 0, 0), 105);
    // Posted messages reach the procedure in place at dispatch time.
    PostMessageW(w, WM_APP, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, w, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(DispatchMessageW(&m), 105);
    // With the old procedure back in place, the same message answers 5 without the added 100.
    SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    EXPECT_EQ(SendMessageW(w, WM_APP, 0, 0), 5);

    int object = 0;
    // The return value is the slot's former content, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongPtrW(w, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    // The dialog slots are pointer-sized extra bytes.
    SetWindowLongPtrW(w, DWL_USER, reinterpret_cast<LONG_PTR>(&object));
    SetWindowLongPtrW(w, DWL_MSGRESULT, 77);
    // Read back after both slots were written, so an overlap between them would show.
    EXPECT_EQ(GetWindowLongPtrW(w, DWL_USER), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtrW(w, DWL_MSGRESULT), 77);
    // Zero is also a valid slot value, so the error is cleared first and only the error code tells
    // a failed read from an empty slot.
    SetLastError(0);
    // Only four bytes remain from this offset, too few for a pointer-sized read.
    EXPECT_EQ(GetWindowLongPtrW(w, DLGWINDOWEXTRA - 4), 0);  // past the end
    EXPECT_EQ(GetLastError(), 1413u);
    // A pointer does not fit the 32-bit getter, which answers 0 here and not a shortened address.
    EXPECT_EQ(GetWindowLongW(w, GWL_WNDPROC), 0);
    // Only WS_POPUP was asked for; creation added WS_CLIPSIBLINGS.
    EXPECT_EQ(GetWindowLongW(w, GWL_STYLE), LONG(WS_POPUP | WS_CLIPSIBLINGS));
    SetWindowLongW(w, GWL_EXSTYLE, LONG(WS_EX_TOPMOST));
    EXPECT_EQ(DWORD(GetWindowLongW(w, GWL_EXSTYLE)), WS_EX_TOPMOST);
    // For a child window the menu argument of the creation carries its id, which is why 42 can be
    // read back in three ways.
    HWND child = Child(w, 42, 0, 0, 1, 1);
    EXPECT_EQ(GetWindowLongW(child, GWL_ID), 42);
    EXPECT_EQ(GetDlgItem(w, 42), child);
    EXPECT_EQ(GetDlgCtrlID(child), 42);
}

TEST_F(UserTest, TextClassNameAndSearch) {
    HWND w = TopLevel(0, 0, 10, 10, WS_POPUP, u"First Title");
    WCHAR text[8];
    // A buffer of 8 takes 7 characters and the terminator, so "First Title" is cut to "First T".
    // The length call still reports all 11.
    EXPECT_EQ(GetWindowTextW(w, text, 8), 7);
    EXPECT_EQ(std::u16string(text), u"First T");
    EXPECT_EQ(GetWindowTextLengthW(w), 11);
    EXPECT_TRUE(SetWindowTextW(w, u"Pelicanterm/Mobile"));
    EXPECT_EQ(GetWindowTextLengthW(w), 18);
    WCHAR name[64];
    EXPECT_EQ(GetClassNameW(w, name, 64), 14);
    EXPECT_EQ(std::u16string(name), kRecordingClass);
    // Class and title both match without regard to case. A null title matches any, but a title one
    // letter short does not, so the comparison is of whole strings and not of beginnings.
    EXPECT_EQ(FindWindowW(u"usertestwindow", u"pelicanterm/mobile"), w);
    EXPECT_EQ(FindWindowW(kRecordingClass, nullptr), w);
    EXPECT_EQ(FindWindowW(kRecordingClass, u"Pelicanterm/Mobil"), nullptr);
    // WM_CLOSE's default destroys.
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(UserTest, PlacementMessagesAndGeometry) {
    HWND top = TopLevel(20, 30, 200, 150);
    HWND child = Child(top, 1, 10, 10, 100, 80, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    platform::testing::RunUntilIdle();
    Log().Watch({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    // The null insert-after argument is ignored because of SWP_NOZORDER. Position and size both
    // change, so both WM_MOVE and WM_SIZE have to follow the two position messages.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 15, 12, 90, 60, SWP_NOZORDER | SWP_NOACTIVATE));
    auto got = Log().Take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, UINT(WM_WINDOWPOSCHANGING));
    EXPECT_EQ(got[1].message, UINT(WM_WINDOWPOSCHANGED));
    EXPECT_EQ(got[2].message, UINT(WM_MOVE));
    EXPECT_EQ(got[2].lParam, MAKELPARAM(16, 13));  // the client area's position in the parent
    EXPECT_EQ(got[3].message, UINT(WM_SIZE));
    EXPECT_EQ(got[3].lParam, MAKELPARAM(90 - 2 - 13, 60 - 2));  // inside the border and the bar

    RECT client, window;
    GetClientRect(child, &client);
    // The width 90 loses 2 for the border and 13 for the scroll bar, which gives 75. The height 60
    // loses only the border, which gives 58.
    EXPECT_EQ(client.right, 75);
    EXPECT_EQ(client.bottom, 58);
    GetWindowRect(child, &window);
    // The parent stands at 20, 30 and has no border, so the child's 15, 12 becomes 35, 42 on the
    // screen.
    EXPECT_EQ(window.left, 35);
    EXPECT_EQ(window.top, 42);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // One further in than the window's corner, because the client area begins inside the border.
    // Going back through the parent gives 36 - 20 = 16.
    EXPECT_EQ(p.x, 36);
    EXPECT_EQ(p.y, 43);
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 16);
    POINT points[1] = {{0, 0}};
    // Maps straight from child to parent and must agree with the two steps through screen
    // coordinates above.
    MapWindowPoints(child, top, points, 1);
    EXPECT_EQ(points[0].x, 16);
    EXPECT_EQ(points[0].y, 13);
    // A moved window that did not change size hears only WM_MOVE.
    Log().Take();
    MoveWindow(child, 0, 0, 90, 60, TRUE);
    EXPECT_EQ(Log().TakeMessages(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));

    // A new child is placed on top of its siblings, so it becomes the parent's first child until
    // it is sent to the bottom.
    HWND other = Child(top, 2, 0, 0, 5, 5);
    EXPECT_EQ(GetWindow(top, GW_CHILD), other);
    // The zero position and size are ignored because of the flags; only the order changes.
    SetWindowPos(other, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), other);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
    // The child now covers 20 to 110 across and 30 to 90 down, so the point lies in it. The small
    // sibling ends at 25, 35 and does not interfere. Once the child is hidden, the same point
    // belongs to the parent.
    EXPECT_EQ(WindowFromPoint(POINT{36, 43}), child);
    ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_EQ(WindowFromPoint(POINT{36, 43}), top);
}

TEST_F(UserTest, FocusAndActivationMessagesInOrder) {
    HWND a = TopLevel(0, 0, 50, 50);
    // Made without WS_VISIBLE, so its creation does not activate it and the focus is still with a
    // when the test begins.
    HWND b = TopLevel(50, 50, 50, 50, WS_POPUP);
    HWND edit = Child(b, 1, 0, 0, 20, 20);
    platform::testing::RunUntilIdle();
    ASSERT_EQ(GetFocus(), a);
    Log().Watch({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    // Focusing a child of an inactive window activates its top-level window first. That gives six
    // messages: two for the activation, two for the focus going from a to b, and two from b to
    // edit. The return value is the window that had the focus before all this.
    EXPECT_EQ(SetFocus(edit), a);
    auto got = Log().Take();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ((Event{got[0].window, got[0].message}), (Event{a, WM_ACTIVATE}));
    EXPECT_EQ(LOWORD(got[0].wParam), WA_INACTIVE);
    // Activation messages carry the other window involved, here the one that takes over from a.
    EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(b));
    EXPECT_EQ((Event{got[1].window, got[1].message}), (Event{b, WM_ACTIVATE}));
    EXPECT_EQ(LOWORD(got[1].wParam), WA_ACTIVE);
    // The default WM_ACTIVATE gives b the focus, which then moves to its child.
    EXPECT_EQ((Event{got[2].window, got[2].message}), (Event{a, WM_KILLFOCUS}));
    EXPECT_EQ((Event{got[3].window, got[3].message}), (Event{b, WM_SETFOCUS}));
    EXPECT_EQ((Event{got[4].window, got[4].message}), (Event{b, WM_KILLFOCUS}));
    // The window losing the focus is told which one receives it.
    EXPECT_EQ(got[4].wParam, reinterpret_cast<WPARAM>(edit));
    EXPECT_EQ((Event{got[5].window, got[5].message}), (Event{edit, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetForegroundWindow(), b);

    // Hiding the focused child gives the focus to its parent; destroying the active window
    // activates another one of the thread.
    ShowWindow(edit, SW_HIDE);
    EXPECT_EQ(GetFocus(), b);
    Log().Take();
    // The activation passes on before the focus does, and b still hears that it loses both.
    DestroyWindow(b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(Events(),
              (std::vector<Event>{{b, WM_ACTIVATE}, {a, WM_ACTIVATE}, {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}}));
    // A destroyed child with the focus hands it to its parent before it goes.
    HWND field = Child(a, 2, 0, 0, 10, 10);
    SetFocus(field);
    Log().Take();
    DestroyWindow(field);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(Events(), (std::vector<Event>{{field, WM_KILLFOCUS}, {a, WM_SETFOCUS}}));
}

TEST_F(UserTest, ForegroundWithBitZeroBringsTheLastActivePopup) {
    HWND main = TopLevel(0, 0, 100, 100);
    // Owned by main, which makes it the popup that main can bring forward later.
    HWND popup = CreateWindowExW(0, kRecordingClass, u"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, main,
                                 nullptr, nullptr, nullptr);
    HWND other = TopLevel(0, 0, 100, 100);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), other);
    // SetForegroundWindow reads bit zero of the handle as a request for the window's last active
    // popup. The plain handle further down activates main itself, although the popup still exists.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(main) | 1));
    EXPECT_EQ(GetForegroundWindow(), popup);
    EXPECT_EQ(GetActiveWindow(), popup);
    SetForegroundWindow(main);
    EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(UserTest, CaptureTakesThePenAndIsCancelledByDisabling) {
    HWND w = TopLevel(0, 0, 50, 50);
    HWND other = TopLevel(100, 100, 50, 50);
    platform::testing::RunUntilIdle();
    Log().Watch({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED, WM_CANCELMODE});
    // Null, because no window of this thread held the capture before.
    EXPECT_EQ(SetCapture(w), nullptr);
    EXPECT_EQ(GetCapture(), w);
    // Without the capture this point would belong to the other window. As w stands at 0, 0, its
    // client coordinates equal screen coordinates and the message carries 120, 120 unchanged.
    platform::testing::PenDown(120, 120);  // over the other window
    platform::testing::PenMove(200, 200);
    platform::testing::RunUntilIdle();
    auto got = Log().Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ((Event{got[0].window, got[0].message}), (Event{w, WM_LBUTTONDOWN}));
    EXPECT_EQ(got[0].lParam, MAKELPARAM(120, 120));
    EXPECT_EQ(got[1].lParam, MAKELPARAM(200, 200));
    // Disabling the window cancels what it tracks; the default releases the capture.
    EnableWindow(w, FALSE);
    // Cancelling comes first and its default handling releases the capture, so the capture message
    // follows from it.
    EXPECT_EQ(Events(), (std::vector<Event>{{w, WM_CANCELMODE}, {w, WM_CAPTURECHANGED}}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(w));
    platform::testing::PenUp(10, 10);  // a disabled window takes no pen input
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(Log().Take().empty());
    EnableWindow(w, TRUE);
    platform::testing::Tap(110, 110);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Events(), (std::vector<Event>{{other, WM_LBUTTONDOWN}, {other, WM_LBUTTONUP}}));
    EXPECT_EQ(GetActiveWindow(), other);  // a tap activates its window
    // ... unless it declines, as a keyboard strip does that must not take activation.
    Log().handler = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT* result) {
        // Only w declines; the other window's WM_MOUSEACTIVATE still goes to the default.
        // MA_NOACTIVATE refuses the activation but not the tap, so w gets both button messages
        // while other stays active.
        if (message != WM_MOUSEACTIVATE || window != w) return false;
        *result = MA_NOACTIVATE;
        return true;
    };
    platform::testing::Tap(10, 10);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(Events(), (std::vector<Event>{{w, WM_LBUTTONDOWN}, {w, WM_LBUTTONUP}}));
}

TEST_F(UserTest, DoubleTapsOnlyForClassesThatAskAndWithinTheTime) {
    // Of the two windows only this one's class has CS_DBLCLKS. Both classes share one procedure,
    // so their messages land in the same log.
    HWND taps = CreateWindowExW(0, kDoubleTapClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                nullptr, nullptr, nullptr);
    HWND plain = TopLevel(100, 0, 50, 50);
    platform::testing::RunUntilIdle();
    Log().Watch({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    platform::testing::Tap(10, 10);
    // The second tap follows after 400 and lies only 2, 1 away, which makes it a double tap. The
    // third comes 600 after that, too late to pair, and counts as a new first tap.
    platform::AdvanceManualClock(400);
    platform::testing::Tap(12, 11);
    platform::AdvanceManualClock(600);
    platform::testing::Tap(12, 11);
    // Two taps on one spot with no time between them would pair at once in the other class; here
    // they stay two plain presses.
    platform::testing::Tap(110, 10);
    platform::testing::Tap(110, 10);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Events(), (std::vector<Event>{{taps, WM_LBUTTONDOWN},
                                            {taps, WM_LBUTTONDBLCLK},
                                            {taps, WM_LBUTTONDOWN},
                                            {plain, WM_LBUTTONDOWN},
                                            {plain, WM_LBUTTONDOWN}}));
}

TEST_F(UserTest, ScrollBarsClampHideWhenNotNeededAndAnswerThePen) {
    HWND w = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_VSCROLL);
    platform::testing::RunUntilIdle();
    RECT client;
    GetClientRect(w, &client);
    // The bar takes the right 13 columns, from 87 to 99, so pen positions at x = 95 fall on it.
    EXPECT_EQ(client.right, 100 - 13);
    // The range 0 to 99 with a page of 10 allows positions up to 99 - 10 + 1 = 90, so the
    // requested 500 is cut to 90.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &info, TRUE), 90);  // the last page starts at 90
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 90);
    // Returns the position before the call, 90, while the new value of -5 is raised to the minimum
    // of 0.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, TRUE), 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);

    // The recording procedure logs WM_VSCROLL without setting a new position. The thumb therefore
    // stays at 0 through all three taps and is still at the top when the drag begins.
    Log().Watch({WM_VSCROLL});
    platform::testing::Tap(95, 3);   // the upper arrow
    platform::testing::Tap(95, 97);  // the lower arrow
    platform::testing::Tap(95, 60);  // the track below the thumb
    platform::testing::RunUntilIdle();
    std::vector<WORD> codes;
    for (const Received& r : Log().Take()) codes.push_back(LOWORD(r.wParam));
    // Every tap gives one code for the part that was hit and then SB_ENDSCROLL when the pen lifts.
    EXPECT_EQ(codes, (std::vector<WORD>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN,
                                        SB_ENDSCROLL}));

    // Dragging the thumb tracks positions along the bar and ends where the pen lifts.
    platform::testing::PenDown(95, 16);  // the thumb sits right below the upper arrow
    platform::testing::PenMove(95, 50);
    // The window is only 100 high, so the pen lifts well below it. The drag still ends properly,
    // and its position is held to the largest allowed value.
    platform::testing::PenUp(95, 200);
    platform::testing::RunUntilIdle();
    auto drag = Log().Take();
    ASSERT_EQ(drag.size(), 3u);
    EXPECT_EQ(LOWORD(drag[0].wParam), SB_THUMBTRACK);
    // Halfway down the track the exact value depends on the thumb's size, so only the limits are
    // checked.
    EXPECT_GT(HIWORD(drag[0].wParam), 0);
    EXPECT_LT(HIWORD(drag[0].wParam), 90);
    EXPECT_EQ(LOWORD(drag[1].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(drag[1].wParam), 90);  // clamped to the last page
    EXPECT_EQ(LOWORD(drag[2].wParam), SB_ENDSCROLL);

    // A range that fits the page leaves nothing to scroll: the bar goes, the client grows.
    Log().Watch({WM_SIZE});
    // 0 to 9 is ten units, exactly one page, so no other position is possible.
    SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &fits, TRUE);
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    auto sizes = Log().Take();
    ASSERT_FALSE(sizes.empty());
    // The client width grows from 87 back to the full 100. The last WM_SIZE is the one that
    // counts.
    EXPECT_EQ(LOWORD(sizes.back().lParam), 100);
    // Only the range is changed. It no longer fits the page of 10 set before, so the bar and its
    // style bit return.
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(UserTest, MetricsColoursAndRotation) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    // A colour index may come with or without the flag bit and has to name the same colour.
    EXPECT_EQ(GetSysColor(COLOR_STATIC), GetSysColor(COLOR_STATIC | SYS_COLOR_INDEX_FLAG));
    EXPECT_NE(GetSysColorBrush(COLOR_STATIC), nullptr);
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The work area starts 26 below the screen's top at 96 dots per inch; at 192 the same space is
    // 52.
    EXPECT_EQ(work.top, 26);
    EXPECT_EQ(work.bottom, 320);
    HWND w = TopLevel(0, 0, 10, 10);
    HWND child = Child(w, 1, 0, 0, 5, 5);
    Log().Watch({WM_SETTINGCHANGE});
    platform::RotateScreen();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    // Rotating swaps 240 by 320, and the notice goes to the top-level window alone. The child is
    // there to show that it hears nothing.
    EXPECT_EQ(Events(), (std::vector<Event>{{w, WM_SETTINGCHANGE}}));
    // The registry chooses the screen: a VGA device at 192 dots per inch doubles the metrics.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, platform::kDeviceConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              LONG(ERROR_SUCCESS));
    // The first pair fixes the element type, so the other two can be written as plain braces. The
    // values are stored as DWORDs.
    for (auto [name, value] : {std::pair{u"ScreenWidth", 480}, {u"ScreenHeight", 640}, {u"ScreenDpi", 192}}) {
        DWORD dword = DWORD(value);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
    }
    RegCloseKey(key);
    // Makes the layer read the screen values again, now that all three are written and the key is
    // closed.
    platform::ReloadScreen();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 32);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.top, 52);
    (void)child;
}

TEST_F(UserTest, ClipboardHoldsMovableMemory) {
    const std::u16string text = u"copied";
    // Six characters and the terminator, two bytes each, make 14 bytes. The size check further
    // down expects the same number.
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE, (text.size() + 1) * 2);
    auto* units = static_cast<WCHAR*>(LocalLock(memory));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, units);
    LocalUnlock(memory);
    // This attempt fails, so the memory still belongs to the test and can be offered again once
    // the clipboard is open.
    EXPECT_FALSE(SetClipboardData(CF_UNICODETEXT, memory));  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // On success the clipboard owns the memory, which is why the test does not free it.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    std::thread([] {
        EXPECT_TRUE(OpenClipboard(nullptr)) << "closed, so another thread may open it";
        CloseClipboard();
    }).join();
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle remains the clipboard's property. It may be locked and read here, but not freed.
    HGLOBAL data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::u16string(static_cast<WCHAR*>(LocalLock(data))), text);
    LocalUnlock(data);
    EXPECT_EQ(LocalSize(data), (text.size() + 1) * 2);
    // The clipboard can be open on only one thread at a time. The join keeps this attempt inside
    // the period in which the main thread has it open.
    std::thread([] { EXPECT_FALSE(OpenClipboard(nullptr)) << "open on another thread"; }).join();
    // Drops the stored data, so the format is no longer available afterwards.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // LocalFree returns null on success and the handle itself on failure. A value that was never
    // allocated must come back unchanged.
    EXPECT_EQ(LocalFree(reinterpret_cast<HLOCAL>(uintptr_t(0x1234))),
              reinterpret_cast<HLOCAL>(uintptr_t(0x1234)));
}

TEST_F(UserTest, BeepsAndCursorAreRecorded) {
    // Drops what was recorded before, so the list below holds exactly these two beeps in their
    // order.
    platform::testing::ClearBeeps();
    MessageBeep(MB_ICONHAND);
    MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(platform::testing::Beeps(), (std::vector<UINT>{MB_ICONHAND, MB_ICONEXCLAMATION}));
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_TRUE(wait);
    // SetCursor returns the cursor it replaces, which is put back at the end so that the wait
    // shape does not stay set.
    HCURSOR previous = SetCursor(wait);
    EXPECT_EQ(platform::testing::CursorShape(), reinterpret_cast<uintptr_t>(IDC_WAIT));
    SetCursor(previous);
}

}  // namespace
