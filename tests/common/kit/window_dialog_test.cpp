// Dialogs from the in-memory template: its layout and font rules, the dialog object's
// procedure, soft-key bars, and Tab in the kit's edits inside a dialog.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/kit/dialog.h"
#include "common/kit/dialog_menu_bar.h"
#include "common/kit/dialog_template.h"
#include "common/kit/window.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

// Checks how dialogs are built from a template in memory and run with an object behind them.
// BuildDialogTemplate is compared word by word, with Words copying the raw memory out; the caller
// must not ask for more words than the template holds. RunDialogTemplate passes the object as the
// dialog's parameter, IDvDialog::DialogProc hands messages to it, and ProbeDialog records them.
// The device's script ends the dialogs that do not end themselves, so its answer is queued before
// each run.
std::vector<WORD> Words(const DLGTEMPLATE* t, size_t count) {
    std::vector<WORD> words(count);
    std::memcpy(words.data(), t, count * sizeof(WORD));
    return words;
}

TEST(DialogTemplateTest, TheFontFollowsTheHeaderOnlyWithAFace) {
    // style, extended style, no items, 0, 0, 200 x 200, no menu, class or title.
    IDvDialogTemplate withFace = BuildDialogTemplate(u"Tahoma", 9, 0x96C00000, 0x80000000);
    ASSERT_TRUE(withFace);
    // The style is stored low word first, with 0x0040 added to announce a font: 0x96C00000 becomes
    // 0x0040, 0x96C0. The header takes 9 words, menu, class and title 3, the size 1 and "Tahoma"
    // with its terminator 7, which makes 20.
    EXPECT_EQ(Words(withFace.get(), 20),
              (std::vector<WORD>{0x0040, 0x96C0, 0x0000, 0x8000, 0,    0,    0,    200,  200,  0,
                                 0,      0,      9,      u'T',   u'a', u'h', u'o', u'm', u'a', 0}));
    IDvDialogTemplate noFace = BuildDialogTemplate(nullptr, 9, 0x96C00040, 0);
    ASSERT_TRUE(noFace);
    // Without a face the 0x40 bit is taken out even if the caller set it; left in, it would make
    // the system read a font behind the 12 words that are there.
    EXPECT_EQ(noFace->style, 0x96C00000u);
    EXPECT_EQ(Words(noFace.get(), 12), (std::vector<WORD>{0x0000, 0x96C0, 0, 0, 0, 0, 0, 200, 200, 0, 0, 0}));
    // A face longer than a font face can be makes no template.
    EXPECT_FALSE(BuildDialogTemplate(u"A face name far longer than thirty-one units", 8, 0x96C00040, 0));
}

// A dialog object that records its messages and runs a step on WM_INITDIALOG.
struct ProbeDialog : IDvDialog {
    // Optional; runs inside WM_INITDIALOG, after `hwnd` is set, so a test can create controls
    // before the dialog is shown.
    std::function<void(HWND)> init;
    std::vector<UINT> messages;
    HWND hwnd = nullptr;
    INT_PTR OnMessage(HWND dialog, UINT message, WPARAM, LPARAM) override {
        messages.push_back(message);
        if (message == WM_INITDIALOG) {
            hwnd = dialog;
            if (init) init(dialog);
            // TRUE lets the system set the first focus; FALSE below leaves the other messages to
            // the default handling.
            return TRUE;
        }
        return FALSE;
    }
};

class WindowDialogTest : public KitDeviceTest {
  protected:
    static LONG FontHeight(HWND dialog) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    }
};

TEST_F(WindowDialogTest, DialogObjectsRunModallyFromTheTemplate) {
    struct RunCase {
        const char16_t* face;
        WORD points;
        DWORD style;
        LONG fontHeight;  // at 96 dots per inch
    };
    // Points become pixels by 96 / 72: 9 points give 12, and 8 give 10.67, rounded to 11. The
    // negative sign asks for character height and not cell height.
    const RunCase cases[] = {
        {u"Tahoma", 9, kFullScreenDialogStyle, -12},
        {u"Tahoma", 8, kBottomSheetDialogStyle, -11},
        {nullptr, 0, kPlainPopupDialogStyle, 0},
    };
    for (const RunCase& c : cases) {
        ProbeDialog probe;
        // IDNO differs from the IDCANCEL that a failed start returns, so the result proves that
        // the dialog really ran.
        device_.Script().AnswerDialog(IDNO, [&](HWND dialog) {
            EXPECT_EQ(probe.hwnd, dialog);
            EXPECT_EQ(GetWindowLongPtrW(dialog, DWL_USER), reinterpret_cast<LONG_PTR>(&probe));
            if (c.face) {
                EXPECT_EQ(FontHeight(dialog), c.fontHeight);
            } else {
                // A template without a face sets no font, and the dialog reports none.
                EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), 0);
            }
        });
        EXPECT_EQ(RunDialogTemplate(owner_, IDvDialog::DialogProc, reinterpret_cast<LPARAM>(&probe), c.face,
                                    c.points, c.style),
                  IDNO);
        ASSERT_FALSE(probe.messages.empty());
        // The system sends WM_SETFONT before WM_INITDIALOG, but the object is not attached until
        // the latter, so that is the first message it records.
        EXPECT_EQ(probe.messages.front(), UINT(WM_INITDIALOG));
    }
}

TEST_F(WindowDialogTest, ADialogWithoutAnObjectOrTemplateEndsAsCancelled) {
    // The dialog ends itself on WM_INITDIALOG: the script has nothing to answer.
    device_.Script().AnswerDialog(IDOK);
    // The parameter is 0, so there is no object. IDCANCEL in spite of the scripted IDOK shows that
    // the dialog ended itself.
    EXPECT_EQ(RunDialogTemplate(owner_, IDvDialog::DialogProc, 0, kDialogFace, 8, kBottomSheetDialogStyle),
              IDCANCEL);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    ProbeDialog probe;
    EXPECT_EQ(RunDialogTemplate(owner_, IDvDialog::DialogProc, reinterpret_cast<LPARAM>(&probe),
                                u"A face name far longer than thirty-one units", 8, kFullScreenDialogStyle),
              IDCANCEL);
    // The face is too long for a template, so no window was made and the object heard nothing.
    EXPECT_TRUE(probe.messages.empty());
}

TEST_F(WindowDialogTest, MenuBarsComeFromTheProgramsMenusOrAreEmpty) {
    struct BarCase {
        UINT id;
        std::vector<std::u16string> keys;
    };
    const BarCase cases[] = {
        {100, {u"OK"}},
        {101, {u"OK", u"Cancel"}},
        {102, {u"Done", u"Cancel"}},
        {103, {u"Save", u"Cancel"}},
        {104, {u"Next", u"Cancel"}},
        {105, {u"Yes", u"No"}},
        {106, {u"Retry", u"Cancel"}},
        {0, {}},
    };
    for (const BarCase& c : cases) {
        // Each bar gets a window of its own, so SHFindMenuBar cannot find one left over from the
        // case before.
        HWND window = CreateWindowExW(0, u"KitOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294, nullptr,
                                      nullptr, nullptr, nullptr);
        HWND bar = CreateMenuBar(window, c.id);
        ASSERT_TRUE(bar) << c.id;
        EXPECT_EQ(SHFindMenuBar(window), bar);
        EXPECT_EQ(platform::SoftKeyTexts(bar), c.keys) << c.id;
        DestroyWindow(bar);
        DestroyWindow(window);
    }
    // An unknown menu id gives no bar at all, unlike id 0, which gives a bar without keys.
    EXPECT_EQ(CreateMenuBar(owner_, 9999), nullptr);
}

TEST_F(WindowDialogTest, TabInsertsIntoEditableEditsAndMovesTheFocusOutOfOthers) {
    struct TabCase {
        bool tabInserts;
        DWORD extraStyle;
        bool inserted;
    };
    // Tab is inserted only if the edit was created for it and can be edited; a read-only one
    // passes the focus on even with tabInserts set.
    const TabCase cases[] = {
        {true, 0, true},
        {true, ES_READONLY, false},
        {false, 0, false},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabInserts << " " << c.extraStyle);
        ProbeDialog probe;
        HWND edit = nullptr, next = nullptr;
        probe.init = [&](HWND dialog) {
            IDvWindow a, b;
            ASSERT_TRUE(
                a.CreateMultiLineEdit(dialog, IDvPlacement{0, 0, 200, 60}, 10, c.extraStyle, c.tabInserts));
            IDvPlacement below{0, 70, 200, 0};
            ASSERT_TRUE(b.CreateSingleLineEdit(dialog, below, 11, false, true, true));
            // The wrappers are local to this function while the edits must live as long as the
            // dialog, so the handles are detached from them.
            edit = a.Detach();
            next = b.Detach();
            SetWindowTextW(edit, u"ab");
        };
        device_.Script().AnswerDialog(IDOK, [&](HWND) {
            SetFocus(edit);
            // The caret stands between a and b, so an inserted tab gives "a\tb" and cannot be
            // mistaken for one added at an end.
            SendMessageW(edit, EM_SETSEL, 1, 1);
            PressKey(VK_TAB);
            ASSERT_TRUE(RunUntilIdle());
            std::u16string text(8, u'\0');
            text.resize(size_t(GetWindowTextW(edit, text.data(), 8)));
            EXPECT_EQ(text, c.inserted ? u"a\tb" : u"ab");
            EXPECT_EQ(GetFocus(), c.inserted ? edit : next);
        });
        RunDialogTemplate(owner_, IDvDialog::DialogProc, reinterpret_cast<LPARAM>(&probe), kDialogFace, 8,
                          kFullScreenDialogStyle);
    }
}

}  // namespace
