// The kit's child windows, edit factories, edit subclass procedures and window hooks.
#include <string>
#include <vector>

#include "common/kit/window.h"
#include "common/kit/window_edit_procs.h"
#include "common/kit/window_hook.h"
#include "common/kit/window_painting.h"
#include "platform/controls.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

// A parent window that records the commands and context-menu requests it gets.
struct ParentLog {
    // Holds the wParam of each WM_COMMAND whose lParam is 0. Notifications from controls carry the
    // control's handle in lParam, so an edit's change messages stay out of the list.
    std::vector<WPARAM> commands;
    int contextMenus = 0;
    LRESULT contextAnswer = 0;
    WPARAM font = 0;
};
// A window procedure gets no fixture pointer, so the running test's log is reached through this
// global. While it is null, LoggingParent behaves like DefWindowProcW.
ParentLog* g_log = nullptr;

LRESULT LoggingParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_log && message == WM_COMMAND && lParam == 0) g_log->commands.push_back(wParam);
    // Keeps its font, as dialogs do.
    if (g_log && message == WM_SETFONT) g_log->font = wParam;
    // Child edits are expected to end up with the parent's font, so the parent has to report the
    // one it was given.
    if (g_log && message == WM_GETFONT) return LRESULT(g_log->font);
    if (g_log && message == WM_CONTEXTMENU) {
        ++g_log->contextMenus;
        // The answer is set by the test: non-zero says the parent took the request, 0 that it did
        // not.
        return g_log->contextAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class WindowEditTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        // A window class can be registered only once under its name in a process. The static runs
        // the lambda for the first test and keeps its result for the later ones.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = LoggingParent;
            wc.lpszClassName = u"KitParent";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        parent_ = CreateWindowExW(0, u"KitParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent_);
        font_ = CreatePointFont(u"Tahoma", 80, FW_NORMAL);
        // Must come before WM_SETFONT, because LoggingParent stores the font only when a log is
        // set.
        g_log = &log_;
        SendMessageW(parent_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    void TearDown() override {
        // log_ ends with the fixture, so a message reaching the parent later must not find the
        // pointer still set.
        g_log = nullptr;
        DeleteObject(font_);
    }
    static DWORD Style(HWND window) { return DWORD(GetWindowLongW(window, GWL_STYLE)); }
    // Borrows the handle in a temporary IDvWindow to read its text. Without the Detach, the
    // destructor would destroy the window being read.
    static std::u16string Text(HWND window) {
        IDvWindow w;
        w.window = window;
        IDvWideString text;
        w.GetText(text);
        w.Detach();
        return text.Text();
    }

    HWND parent_ = nullptr;
    HFONT font_ = nullptr;
    ParentLog log_;
};

TEST_F(WindowEditTest, SingleLineEditsTakeTheirStyleAndAFontHeight) {
    struct StyleCase {
        bool numberOnly, border, visible;
        DWORD style;
    };
    // The base 0x40010080 is WS_CHILD, WS_TABSTOP and ES_AUTOHSCROLL. Number-only adds ES_NUMBER
    // (0x2000), a border WS_BORDER (0x800000) and visible WS_VISIBLE (0x10000000), so all three
    // give 0x50812080.
    const StyleCase cases[] = {
        {false, false, false, 0x40010080}, {true, false, false, 0x40012080}, {false, true, false, 0x40810080},
        {false, false, true, 0x50010080},  {true, true, true, 0x50812080},
    };
    for (const StyleCase& c : cases) {
        IDvWindow edit;
        IDvPlacement placement{2, 3, 100, 20};
        ASSERT_TRUE(edit.CreateSingleLineEdit(parent_, placement, 7, c.numberOnly, c.border, c.visible));
        EXPECT_EQ(Style(edit.window), c.style);
        EXPECT_EQ(GetDlgCtrlID(edit.window), 7);
        EXPECT_EQ(SendMessageW(edit.window, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font_));
        EXPECT_EQ(placement.height, 20);  // a given height stays
    }
    // Without a height, the text's height, and six borders more with a border.
    IDvPlacement plain{0, 0, 100, 0}, bordered{0, 0, 100, -3};
    IDvWindow a, b;
    ASSERT_TRUE(a.CreateSingleLineEdit(parent_, plain, 1, false, false, true));
    ASSERT_TRUE(b.CreateSingleLineEdit(parent_, bordered, 2, false, true, true));
    // The chosen height is written back to the placement. Both 0 and -3 count as no height given.
    EXPECT_EQ(plain.height, TextLineHeight(font_));
    EXPECT_EQ(bordered.height, plain.height + 6 * GetSystemMetrics(SM_CYBORDER));
    // Checks the real window too, not only the height reported in the placement.
    EXPECT_EQ(WindowRect(b.window).bottom - WindowRect(b.window).top, bordered.height);
}

TEST_F(WindowEditTest, WindowsAreDestroyedWithTheirObjectUnlessDetached) {
    HWND kept = nullptr, destroyed = nullptr;
    {
        IDvWindow a, b;
        ASSERT_TRUE(a.Create(parent_, u"STATIC", WS_CHILD, IDvPlacement{0, 0, 10, 10}, 1));
        ASSERT_TRUE(b.Create(parent_, u"STATIC", WS_CHILD, IDvPlacement{0, 0, 10, 10}, 2));
        destroyed = a.window;
        // Detach returns the handle and clears the member, so at the end of the scope only a's
        // window is destroyed.
        kept = b.Detach();
        EXPECT_EQ(b.window, nullptr);
        EXPECT_EQ(Text(kept), u"");
    }
    EXPECT_FALSE(IsWindow(destroyed));
    EXPECT_TRUE(IsWindow(kept));
    SetWindowTextW(kept, u"label");
    EXPECT_EQ(Text(kept), u"label");
    DestroyWindow(kept);
    EXPECT_EQ(Text(kept), u"");  // a window that is gone has no text

    IDvWindow missing;
    // An unregistered class makes the creation fail, and the object must then hold no handle.
    EXPECT_FALSE(missing.Create(parent_, u"NoSuchClass", WS_CHILD, IDvPlacement{}, 3));
    EXPECT_EQ(missing.window, nullptr);
}

TEST_F(WindowEditTest, ContextMenuGoesToTheParentAndTheSelectionSurvivesTheFocus) {
    // The dialog code and the menu routing must be the same whether or not Tab inserts a
    // character.
    for (bool tabInserts : {false, true}) {
        IDvWindow edit;
        ASSERT_TRUE(edit.CreateMultiLineEdit(parent_, IDvPlacement{0, 0, 200, 60}, 1, 0, tabInserts));
        // The edit's own answer keeps everything but DLGC_HASSETSEL.
        EXPECT_EQ(SendMessageW(edit.window, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, 0);
        // A dialog selects the whole text of a control that reports DLGC_HASSETSEL when Tab
        // reaches it. DLGC_WANTCHARS still being there shows that the rest of the edit's answer is
        // passed on.
        EXPECT_NE(SendMessageW(edit.window, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, 0);

        // log_ lives across both passes, so without the reset the second pass would count on from
        // 2.
        log_.contextMenus = 0;
        log_.contextAnswer = 1;
        EXPECT_EQ(SendMessageW(edit.window, WM_CONTEXTMENU, WPARAM(edit.window), MAKELPARAM(10, 10)), 1);
        EXPECT_EQ(log_.contextMenus, 1);
        // A parent that does not take it leaves it to the edit's own menu.
        log_.contextAnswer = 0;
        // Scripts the answer to the edit's own popup menu. Pending() falling to 0 below shows that
        // the menu really opened and used it.
        device_.Script().CancelPopupMenu();
        SendMessageW(edit.window, WM_CONTEXTMENU, WPARAM(edit.window), MAKELPARAM(10, 10));
        EXPECT_EQ(log_.contextMenus, 2);
        EXPECT_EQ(device_.Script().Pending(), 0u);
    }
}

TEST_F(WindowEditTest, EnterInAnOkEditSendsIdOkToTheParent) {
    IDvWindow edit;
    IDvPlacement placement{0, 0, 100, 0};
    ASSERT_TRUE(edit.CreateSingleLineEdit(parent_, placement, 5, false, true, true));
    ASSERT_TRUE(SubclassEdit(edit.window, EnterKeyOkProc));
    // Keys go to the window with the focus, so the edit needs it before anything is typed.
    SetFocus(edit.window);
    platform::testing::TypeText(u"x");
    PressKey(VK_RETURN);
    ASSERT_TRUE(RunUntilIdle());
    // Exactly one command is expected. What the edit reports while "x" is typed has a non-zero
    // lParam and is not logged.
    EXPECT_EQ(log_.commands, (std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}));
    EXPECT_EQ(Text(edit.window), u"x");
}

// Counts the messages of one kind and answers WM_USER itself.
struct CountingHook : IDvWindowHook {
    int seen = 0;
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        // The running count is the answer, so the first WM_USER returns 1 and an unhooked window's
        // 0 can be told apart from it.
        if (message == WM_USER) return ++seen;
        return IDvWindowHook::OnMessage(hwnd, message, wParam, lParam);
    }
};

TEST_F(WindowEditTest, HooksSeeTheWindowsMessagesUntilTheyLetGo) {
    // Read before the hook attaches, to compare with once the hook is gone.
    const LONG_PTR original = GetWindowLongPtrW(parent_, GWL_WNDPROC);
    {
        CountingHook hook;
        ASSERT_TRUE(hook.Attach(parent_));
        // A hook that already holds a window refuses a second Attach, and the first one stays in
        // force, as the next line shows.
        EXPECT_FALSE(hook.Attach(parent_));
        EXPECT_EQ(SendMessageW(parent_, WM_USER, 0, 0), 1);
        // Everything else reaches the previous procedure.
        SendMessageW(parent_, WM_COMMAND, 42, 0);
        EXPECT_EQ(log_.commands, (std::vector<WPARAM>{42}));
    }
    // The destructor restores the previous procedure.
    EXPECT_EQ(GetWindowLongPtrW(parent_, GWL_WNDPROC), original);
    EXPECT_EQ(SendMessageW(parent_, WM_USER, 0, 0), 0);

    // A window destroyed under its hook leaves the hook detached.
    HWND child =
        CreateWindowExW(0, u"KitParent", u"", WS_CHILD, 0, 0, 5, 5, parent_, nullptr, nullptr, nullptr);
    // Declared outside any inner scope so that the hook outlives the window destroyed below.
    CountingHook hook;
    ASSERT_TRUE(hook.Attach(child));
    DestroyWindow(child);
    EXPECT_EQ(hook.window, nullptr);
    // Without an object the hook procedure is the default one.
    HWND bare =
        CreateWindowExW(0, u"KitParent", u"", WS_CHILD, 0, 0, 5, 5, parent_, nullptr, nullptr, nullptr);
    // The procedure is installed by hand, without Attach, so it finds no hook object for this
    // window.
    SetWindowLongPtrW(bare, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvWindowHook::HookProc));
    EXPECT_EQ(SendMessageW(bare, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bare, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"t")), TRUE);
}

}  // namespace
