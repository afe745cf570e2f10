// Dialogs from in-memory templates: creation, dialog units, modal runs that nest a message
// box, keyboard navigation and the item helpers.
#include <thread>

#include "platform/kernel/wait.h"

#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_box.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

// Class name shared by the test controls and the owner windows.
constexpr const char16_t* kControlClass = u"DialogTestControl";
constexpr DWORD kDialogStyle = 0x96C00040;  // popup, visible, clipping, caption, DS_SETFONT

// Focus changes of the test controls, in order, as control ids.
std::vector<int> g_focusLog;

// A minimal control that records focus and keeps one value in GWLP_USERDATA. That slot serves both
// as the answer to WM_GETDLGCODE and as the check state, so a test can use a control for one
// purpose at a time.
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFOCUS:
            g_focusLog.push_back(GetDlgCtrlID(window));
            return 0;
        case WM_GETDLGCODE:
            return GetWindowLongPtrW(window, GWLP_USERDATA);  // what a test gave the control
        case BM_GETCHECK:
            // A nonzero value of any kind counts as checked, including dialog code flags stored by
            // a test.
            return GetWindowLongPtrW(window, GWLP_USERDATA) == 0 ? BST_UNCHECKED : BST_CHECKED;
        case BM_SETCHECK:
            SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(wParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterControl() {
    // Registered once per process, because the class outlasts a single test and a second
    // registration of the name would fail.
    static bool once = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ControlProc;
        wc.lpszClassName = kControlClass;
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(once);
}

// Prepares the control class and empties the focus log, which is global and would otherwise carry
// entries over from the previous test.
class DialogTest : public DeviceTest {
  protected:
    void SetUp() override {
        RegisterControl();
        g_focusLog.clear();
    }
    static HWND Owner() {
        return CreateWindowExW(0, kControlClass, u"owner", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                               nullptr, nullptr, nullptr);
    }
};

// What the nested run saw.
struct NestedRun {
    LPARAM initParameter = 0;
    int depthInsideBox = 0;
    // Starts as true, the opposite of what the test expects, so it can only become false if the
    // command handler really ran and looked.
    bool ownerEnabledInside = true;
    int boxAnswer = 0;
    HWND owner = nullptr;
};

// Runs the outer dialog. The pointer to the NestedRun arrives with WM_INITDIALOG and is kept in
// DWLP_USER. Messages before that read it as null, so it is used only in the command branch.
INT_PTR NestingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<NestedRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            reinterpret_cast<NestedRun*>(lParam)->initParameter = lParam;
            // Makes Enter send command 100, although the template has no item with that id.
            SendMessageW(dialog, DM_SETDEFID, 100, 0);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == 100) {
                run->ownerEnabledInside = IsWindowEnabled(run->owner) != FALSE;
                // The call runs its own modal loop inside this handler and returns only when the
                // box is answered, so the dialog stays open underneath.
                run->boxAnswer = MessageBoxW(dialog, u"Save the session?", u"Pelicanterm/Mobile",
                                             MB_YESNO | MB_ICONQUESTION);
                // The codes differ from the standard button ids, so the caller can tell that the
                // result came from this call.
                EndDialog(dialog, run->boxAnswer == IDYES ? 1001 : 1002);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// Follows one chain: the dialog opens, the script's callback presses Enter, command 100 opens the
// box, the box is answered with Yes, and the dialog ends with 1001. Script answers are used in the
// order in which the windows open, so the dialog's is queued before the box's.
TEST_F(DialogTest, TemplateDialogNestsAMessageBoxAndEndsWithItsCode) {
    NestedRun run;
    run.owner = Owner();
    ASSERT_NE(run.owner, nullptr);
    TemplateBuilder dialog(kDialogStyle, 200, 200, u"Options");
    dialog.Font(9, u"Tahoma").Item(kControlClass, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 60, 12);

    HWND seen = nullptr;
    // The scripted IDCANCEL does not become the result, because the dialog ends itself with 1001
    // through the key pressed here.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND d) {
        seen = d;
        EXPECT_EQ(platform::testing::TestDevice::ClassName(d), u"Dialog");
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 10));  // WM_INITDIALOG returned TRUE
        EXPECT_FALSE(IsWindowEnabled(run.owner));
        // Enter goes to the default command 100, which opens the box.
        platform::testing::PressKey(VK_RETURN);
    });
    device_.Script().AnswerMessageBox(IDYES, [&](HWND box) {
        // Two loops are running at this point, the dialog's and the box's inside it.
        run.depthInsideBox = platform::ModalLoopDepth();
        platform::user::MessageBoxView view;
        ASSERT_TRUE(platform::user::ReadMessageBox(box, &view));
        EXPECT_EQ(view.buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(view.caption, u"Pelicanterm/Mobile");
    });

    INT_PTR result = DialogBoxIndirectParamW(nullptr, dialog.Get(), run.owner, NestingProc,
                                             reinterpret_cast<LPARAM>(&run));
    EXPECT_EQ(result, 1001);
    EXPECT_EQ(run.initParameter, reinterpret_cast<LPARAM>(&run));
    EXPECT_EQ(run.boxAnswer, IDYES);
    EXPECT_EQ(run.depthInsideBox, 2);
    EXPECT_FALSE(run.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(run.owner));
    // A modal dialog is destroyed when its run ends, so the saved handle must no longer name a
    // window.
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(device_.Script().Asked(), (std::vector<std::u16string>{u"Options", u"Save the session?"}));
}

// The password prompt of a session started while an error box is still open: both stay usable
// whichever is answered first, and the later one stands above the earlier.
INT_PTR PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The lParam points to the caller's string, which must live until the dialog has ended,
    // because the command branch writes the typed text through it.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    // OK and Cancel both store the text before ending the dialog, while the item can still be
    // read. The result tells them apart.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        WCHAR text[32] = {};
        GetDlgItemTextW(dialog, 10, text, 32);
        *reinterpret_cast<std::u16string*>(GetWindowLongPtrW(dialog, DWLP_USER)) = text;
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The desktop's first child is the topmost window, and each next one lies lower. Whichever of the
// two turns up first is the higher. The answer is false when neither is found.
bool Above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper) return true;
        if (w == lower) return false;
    }
    return false;
}

TEST_F(DialogTest, ABoxAndADialogOpenedOverItAnswerInEitherOrder) {
    HWND owner = Owner();
    ASSERT_NE(owner, nullptr);
    TemplateBuilder prompt(0x96000040, 120, 40);
    prompt.Font(8, u"Tahoma").Item(u"Edit", 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 4, 4, 100, 12);
    // Both orders run through the same nesting, with the prompt's loop inside the box's callback.
    // Only the moment at which the box is answered changes.
    for (const bool boxFirst : {true, false}) {
        SCOPED_TRACE(boxFirst ? "the box first" : "the prompt first");
        std::u16string typed;
        INT_PTR promptResult = 0;
        bool boxHidden = false;
        // The answer 0 leaves the closing to the input sent in this callback: a tap on OK while
        // the prompt is open, or Enter after the prompt has returned.
        device_.Script().AnswerMessageBox(0, [&](HWND box) {
            // The hand-over opens the prompt inside the box's loop.
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
                EXPECT_TRUE(Above(dialog, box));
                if (boxFirst) {
                    RECT ok{};
                    ASSERT_TRUE(platform::user::MessageBoxButtonRect(box, IDOK, &ok));
                    const POINT centre{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2};
                    // The button must not be covered by the prompt, or the tap would land in the
                    // wrong window.
                    ASSERT_EQ(GetAncestor(WindowFromPoint(centre), GA_ROOT), box);
                    platform::testing::Tap(centre.x, centre.y);
                    // The tap is processed while the prompt is still open. The box can only be
                    // hidden then, because its MessageBoxW call cannot return before the prompt's
                    // loop inside it has finished.
                    ASSERT_TRUE(platform::testing::RunUntilIdle());
                    boxHidden = !IsWindowVisible(box);
                    EXPECT_EQ(GetForegroundWindow(), dialog);
                }
                // The edit field has the focus from the start, since PromptProc returned TRUE for
                // WM_INITDIALOG and it is the only tab stop.
                platform::testing::TypeText(u"secret");
                platform::testing::PressKey(VK_RETURN);
            });
            // This call blocks until the prompt is answered, so the Enter below can reach only the
            // box.
            promptResult = DialogBoxIndirectParamW(nullptr, prompt.Get(), owner, PromptProc,
                                                   reinterpret_cast<LPARAM>(&typed));
            if (!boxFirst) platform::testing::PressKey(VK_RETURN);
        });
        EXPECT_EQ(MessageBoxW(owner, u"No valid session configuration data found.", u"Pelicanterm/Mobile",
                              MB_OK | MB_ICONERROR),
                  IDOK);
        EXPECT_EQ(promptResult, IDOK);
        EXPECT_EQ(typed, u"secret");
        // The flag is set only in the run that taps the box first. In the other run it must keep
        // its initial false.
        EXPECT_EQ(boxHidden, boxFirst);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(device_.Script().Pending(), 0u);
    }
}

TEST_F(DialogTest, AnotherThreadEndsAModalDialogThatWaitsForInput) {
    TemplateBuilder t(kDialogStyle, 100, 60, u"Waiting");
    t.Font(8, u"Tahoma");
    // Unscripted, the loop waits for messages until the worker's EndDialog wakes it.
    platform::SetModalAnswerSource(nullptr);
    // The thread object is passed in through lParam and started from WM_INITDIALOG, because the
    // dialog's handle does not exist before then.
    std::thread worker;
    INT_PTR result = DialogBoxIndirectParamW(
        nullptr, t.Get(), nullptr,
        [](HWND dialog, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
            if (message != WM_INITDIALOG) return FALSE;
            auto* started = reinterpret_cast<std::thread*>(lParam);
            *started = std::thread([dialog] {
                while (platform::SettledWaiterCount() < 1) std::this_thread::yield();
                // The loop above spins until a waiter has settled, so this call meets a dialog
                // that is already asleep and has to wake it, not one still on its way into the
                // wait.
                EndDialog(dialog, 77);
            });
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&worker));
    worker.join();
    // The fixture's script becomes the answer source again for whatever follows.
    platform::SetModalAnswerSource(&device_.Script());
    EXPECT_EQ(result, 77);
}

TEST_F(DialogTest, DialogUnitsComeFromTheTemplateFont) {
    for (WORD points : {8, 9}) {
        TemplateBuilder dialog(0x96000040, 200, 100);
        dialog.Font(points, u"Tahoma").Item(kControlClass, 10, WS_CHILD | WS_VISIBLE, 8, 16, 40, 24);
        HWND d = CreateDialogIndirectParamW(nullptr, dialog.Get(), nullptr, nullptr, 0);
        ASSERT_NE(d, nullptr);
        // Base units as the platform takes them: the average of the alphabet's widths and the height.
        LOGFONTW font{};
        // Converts points to pixels at 96 dots per inch, with 36 added to round to the nearest: 8
        // points give 804 / 72 = 11 and 9 points give 900 / 72 = 12. The minus sign asks for the
        // character height.
        font.lfHeight = -((points * 96 + 36) / 72);
        std::copy_n(u"Tahoma", 7, font.lfFaceName);
        HFONT handle = CreateFontIndirectW(&font);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, handle);
        SIZE alphabet;
        GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
        TEXTMETRICW metrics;
        GetTextMetricsW(dc, &metrics);
        // Deleting the DC first releases the font, which can then be deleted as well.
        DeleteDC(dc);
        DeleteObject(handle);
        // Averages the 52 letters with rounding: a total width of 312 gives 312 / 26 = 12, and (12
        // + 1) / 2 = 6.
        const int baseX = (alphabet.cx / 26 + 1) / 2, baseY = metrics.tmHeight;
        // A horizontal unit is a quarter of the base width and a vertical one an eighth of the
        // base height, rounded to the nearest. With a base width of 6, 200 units give (1200 + 2) /
        // 4 = 300 pixels.
        auto scale = [](int v, int base, int div) { return (v * base + div / 2) / div; };

        RECT client;
        // The template's size describes the client area, so the window's frame is left out of the
        // comparison.
        GetClientRect(d, &client);
        EXPECT_EQ(client.right, scale(200, baseX, 4)) << points;
        EXPECT_EQ(client.bottom, scale(100, baseY, 8)) << points;
        RECT item;
        GetWindowRect(GetDlgItem(d, 10), &item);
        // GetWindowRect answers in screen coordinates, so the client area's origin is subtracted
        // to get the item's place within the dialog.
        POINT origin{0, 0};
        ClientToScreen(d, &origin);
        EXPECT_EQ(item.left - origin.x, scale(8, baseX, 4)) << points;
        EXPECT_EQ(item.top - origin.y, scale(16, baseY, 8)) << points;
        EXPECT_EQ(item.bottom - item.top, scale(24, baseY, 8)) << points;
        // The dialog's font went to the control too.
        EXPECT_EQ(SendMessageW(d, WM_GETFONT, 0, 0) != 0, true);
        DestroyWindow(d);
    }
}

TEST_F(DialogTest, DamagedTemplatesAndMissingClassesFail) {
    TemplateBuilder unknown(0x96000040, 100, 100);
    unknown.Font(8, u"Tahoma").Item(u"NoSuchControlClass", 1, WS_CHILD, 0, 0, 10, 10);
    // A control whose class is not registered makes the creation fail. The modal call then returns
    // -1 without running a loop, so no answer is scripted for it.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, unknown.Get(), nullptr, nullptr, 0), -1);
    // A template cut anywhere is refused by the reader (an in-memory template has no size;
    // resources hand theirs in), and the whole one is read.
    TemplateBuilder whole(0x96C00040, 100, 80, u"Cut");
    whole.Font(9, u"Tahoma")
        .Item(kControlClass, 3, WS_CHILD | WS_TABSTOP, 1, 2, 30, 12, u"first")
        .Item(kControlClass, 4, WS_CHILD, 1, 20, 30, 12, u"second");
    const BYTE* bytes = reinterpret_cast<const BYTE*>(whole.Get());
    const size_t size = whole.Size();
    platform::user::DialogTemplate read;
    // The cut moves byte by byte, so it also falls in the middle of words and strings. Even losing
    // part of the last item's closing count must be refused.
    for (size_t cut = 0; cut < size; ++cut)
        EXPECT_FALSE(platform::user::ReadDialogTemplate(bytes, cut, &read)) << cut;
    ASSERT_TRUE(platform::user::ReadDialogTemplate(bytes, size, &read));
    EXPECT_EQ(read.title, u"Cut");
    EXPECT_EQ(read.face, u"Tahoma");
    EXPECT_EQ(read.pointSize, 9);
    // Stops the test before items[1] is read if the count is wrong.
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[1].text, u"second");
    EXPECT_EQ(read.items[1].id, 4);
    // The reader returns the position in dialog units, as written in the template, without scaling
    // it to pixels.
    EXPECT_EQ(read.items[1].y, 20);

    // The resource compiler's dialog 900 reads the same way.
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(900), RT_DIALOG);
    ASSERT_NE(resource, nullptr);
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource)));
    ASSERT_TRUE(platform::user::ReadDialogTemplate(data, SizeofResource(nullptr, resource), &read));
    EXPECT_EQ(read.title, u"Keys");
    EXPECT_EQ(read.exStyle, 0x80000000u);
    // The structure still held two items from the template before, so a count of 2 also shows that
    // reading replaces the old items and does not append to them.
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[0].className, u"STATIC");
    EXPECT_EQ(read.items[0].text, u"F1");
    EXPECT_EQ(read.items[1].className, u"SysListView32");
    // Sizes are signed 16-bit values, so 0xFFFF in the template must come back as -1.
    EXPECT_EQ(read.items[1].cx, -1);
}

// A modeless dialog run the way a program's main loop runs it.
class NavigationTest : public DialogTest {
  protected:
    // Builds a dialog whose items differ in tab stop, group and enabled state, so that a skipped
    // or visited id shows which rule applied. The base SetUp must run first because it registers
    // the class the items use.
    void SetUp() override {
        DialogTest::SetUp();
        TemplateBuilder t(0x96000040, 200, 200, u"Nav");
        const DWORD tab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        t.Font(8, u"Tahoma")
            .Item(kControlClass, 10, tab | WS_GROUP, 0, 0, 50, 10)
            .Item(kControlClass, 11, WS_CHILD | WS_VISIBLE, 0, 12, 50, 10)  // no tab stop
            .Item(kControlClass, 12, tab | WS_DISABLED, 0, 24, 50, 10)
            .Item(kControlClass, 13, tab, 0, 36, 50, 10)
            .Item(kControlClass, 14, tab | WS_GROUP, 0, 48, 50, 10)
            .Item(kControlClass, IDCANCEL, WS_CHILD | WS_VISIBLE, 0, 60, 50, 10);
        dialog_ = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, CommandProc, 0);
        ASSERT_NE(dialog_, nullptr);
        // Creating the dialog already moves the focus to item 10, so both logs are emptied to
        // leave only what the test causes.
        commands_.clear();
        g_focusLog.clear();
    }
    static constexpr UINT kQuestion = WM_USER + 5;
    // Records each command id and ends nothing, so the dialog stays open through Enter, Escape and
    // WM_CLOSE.
    static INT_PTR CommandProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) return TRUE;
        if (message == kQuestion) {
            // The return value of a dialog procedure only says whether the message was handled.
            // The real result goes through DWLP_MSGRESULT, and TRUE tells the dialog to hand it to
            // the sender.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
            return TRUE;
        }
        if (message == WM_COMMAND) {
            commands_.push_back(LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    }
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A message that IsDialogMessageW takes has been dealt with completely. Dispatching it
            // again would handle the same key twice.
            if (!IsDialogMessageW(dialog_, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    // Pumping after each key lets the focus settle before the next one, since where Tab or an
    // arrow leads depends on the current focus.
    void Press(int key, bool shift = false) {
        platform::testing::PressKey(key, shift);
        Pump();
    }
    HWND dialog_ = nullptr;
    // Static because CommandProc has no object to reach it through, and therefore cleared in SetUp
    // for each test.
    static inline std::vector<int> commands_;
};

// From 10, Tab skips 11, which is no tab stop, and the disabled 12, and reaches 13, then 14. The
// next one passes the Cancel item, also no tab stop, and wraps to 10. With Shift the way leads
// back to 14 and 13.
TEST_F(NavigationTest, TabVisitsEnabledTabStopsInOrderAndWraps) {
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
    Press(VK_TAB);
    Press(VK_TAB);
    Press(VK_TAB);  // wraps past the last tab stop
    Press(VK_TAB, true);
    Press(VK_TAB, true);
    EXPECT_EQ(g_focusLog, (std::vector<int>{13, 14, 10, 14, 13}));
}

// Arrows need no tab stop, so 11 is visited here although Tab skips it. From 11 the disabled 12 is
// passed over for 13, then Down wraps to 10 and Up wraps back to 13.
TEST_F(NavigationTest, ArrowsStayInsideTheGroup) {
    // The group of 10 holds 10 to 13 (12 disabled); 14 starts the next one.
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_UP);
    EXPECT_EQ(g_focusLog, (std::vector<int>{11, 13, 10, 13}));
}

TEST_F(NavigationTest, EnterEscapeAndControlsThatWantKeys) {
    Press(VK_RETURN);  // no default set: IDOK
    SendMessageW(dialog_, DM_SETDEFID, 77, 0);
    // The low word holds the id and the high word the flag saying that a default has been set.
    EXPECT_EQ(SendMessageW(dialog_, DM_GETDEFID, 0, 0), MAKELONG(77, DC_HASDEFID));
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    EXPECT_EQ(commands_, (std::vector<int>{IDOK, 77, IDCANCEL}));

    // A control that takes Tab and Enter keeps them.
    SetWindowLongPtrW(GetDlgItem(dialog_, 10), GWLP_USERDATA, DLGC_WANTTAB | DLGC_WANTALLKEYS);
    g_focusLog.clear();
    commands_.clear();
    // The dialog code now claims these keys, so they go to the control. ControlProc passes them to
    // DefWindowProcW, and neither a focus change nor a command follows.
    Press(VK_TAB);
    Press(VK_RETURN);
    EXPECT_TRUE(g_focusLog.empty());
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
}

// Closing the dialog only sends the Cancel command. As CommandProc does not act on it, the window
// must still exist afterwards.
TEST_F(NavigationTest, WmCloseBecomesCancelAndResultsGoThroughMsgResult) {
    SendMessageW(dialog_, WM_CLOSE, 0, 0);
    EXPECT_EQ(commands_, (std::vector<int>{IDCANCEL}));
    EXPECT_TRUE(IsWindow(dialog_));
    EXPECT_EQ(SendMessageW(dialog_, kQuestion, 0, 0), 1234);
    // A modeless dialog that ends is only hidden.
    ShowWindow(dialog_, SW_SHOW);
    // EndDialog is called outside a modal run here. It hides the window but does not destroy it,
    // so the handle stays valid.
    EXPECT_TRUE(EndDialog(dialog_, IDOK));
    EXPECT_FALSE(IsWindowVisible(dialog_));
    EXPECT_TRUE(IsWindow(dialog_));
}

TEST_F(DialogTest, ItemHelpersReadAndWriteControls) {
    TemplateBuilder t(0x90000000, 100, 100);  // no DS_SETFONT: the system font
    t.Item(kControlClass, 5, WS_CHILD, 0, 0, 10, 10).Item(kControlClass, 6, WS_CHILD, 0, 0, 10, 10);
    HWND d = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, nullptr, 0);
    ASSERT_NE(d, nullptr);
    struct Case {
        std::u16string text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    // The whole text must be a number apart from blanks around it, so "12x" fails and does not
    // give 12. The limits are tested on both sides: 4294967295 still fits unsigned and 4294967296
    // does not, while 2147483648 is one too many when signed.
    const Case cases[] = {
        {u"42", FALSE, 42, TRUE},
        {u" 7 ", FALSE, 7, TRUE},
        {u"-5", TRUE, UINT(-5), TRUE},
        {u"-5", FALSE, 0, FALSE},
        {u"12x", FALSE, 0, FALSE},
        {u"", FALSE, 0, FALSE},
        {u"4294967295", FALSE, 0xFFFFFFFF, TRUE},
        {u"4294967296", FALSE, 0, FALSE},
        {u"2147483648", TRUE, 0, FALSE},
        {u"-2147483648", TRUE, 0x80000000, TRUE},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetDlgItemTextW(d, 5, c.text.c_str()));
        // 2 is neither TRUE nor FALSE, so a call that left the flag untouched would be noticed.
        BOOL translated = 2;
        EXPECT_EQ(GetDlgItemInt(d, 5, &translated, c.isSigned), c.value)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(translated, c.translated) << std::string(c.text.begin(), c.text.end());
    }
    // The value is passed as unsigned, and the last argument makes it be written as -12 instead of
    // a large positive number.
    SetDlgItemInt(d, 5, UINT(-12), TRUE);
    EXPECT_EQ(platform::testing::TestDevice::ItemText(d, 5), u"-12");
    WCHAR small[3];
    // The buffer's 3 units include the terminator, so two characters are copied and the returned
    // count leaves the terminator out.
    EXPECT_EQ(GetDlgItemTextW(d, 5, small, 3), 2u);
    EXPECT_EQ(std::u16string(small), u"-1");
    // The state travels through BM_SETCHECK and BM_GETCHECK to ControlProc, which keeps it in the
    // control's user data.
    CheckDlgButton(d, 6, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 6), BST_CHECKED);
    // The dialog has no item 99, so the message reaches no control and the result is 0.
    EXPECT_EQ(SendDlgItemMessageW(d, 99, WM_GETTEXTLENGTH, 0, 0), 0);
    // A procedure that answers FALSE to WM_INITDIALOG keeps the focus where it put it.
    TemplateBuilder focused(0x90000000, 100, 100);
    focused.Item(kControlClass, 8, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10)
        .Item(kControlClass, 9, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 20, 10, 10);
    HWND quiet = CreateDialogIndirectParamW(
        nullptr, focused.Get(), nullptr,
        [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
            if (message != WM_INITDIALOG) return FALSE;
            // By default the focus would go to 8, the first tab stop, so finding it on 9 shows
            // that the dialog manager left it alone.
            SetFocus(GetDlgItem(dialog, 9));
            return FALSE;
        },
        0);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 9);
    DestroyWindow(quiet);
    // The buffer still holds "-1" from above. For a missing item the call must return 0 and also
    // empty the buffer, so that no old text is taken for the item's.
    EXPECT_EQ(GetDlgItemTextW(d, 99, small, 3), 0u);
    EXPECT_EQ(small[0], 0);
    DestroyWindow(d);
}

}  // namespace
