// The "EDIT" control: its text buffer and undo, line layout, messages, notifications, keys,
// clipboard and pen.
#include <cstring>

#include "platform/controls.h"
#include "platform/controls/edit_buffer.h"
#include "platform/controls/edit_lines.h"
#include "platform/shell.h"
#include "platform/testing/device_input.h"
#include "platform/testing/modal_script.h"
#include "platform/testing/screen_capture.h"
#include "tests/platform/user_test_fixture.h"

namespace {

using platform::controls::EditBuffer;
using platform::controls::EditLines;
using Edit = EditBuffer::Edit;

// Enters the text one character at a time, as a keyboard would. Edit::Typing is what lets the
// calls join into one undo step; the limit of 100 is far above what these tests type.
void Type(EditBuffer& buffer, std::u16string_view text) {
    for (char16_t c : text) buffer.Replace(std::u16string_view(&c, 1), true, Edit::Typing, 100);
}

TEST(EditBufferTest, TypingIsOneUndoStepThatUndoAgainRedoes) {
    EditBuffer buffer;
    buffer.SetText(u"say: ");
    buffer.Select(5, 5);
    Type(buffer, u"hello");
    buffer.DeleteBackward();  // backspace over typed text stays in the same step
    EXPECT_EQ(buffer.Text(), u"say: hell");
    // One Undo takes back the five letters and the backspace together.
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.Text(), u"say: ");
    // Undo swaps the text with the saved state, so calling it a second time works as a redo.
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.Text(), u"say: hell");
    EXPECT_EQ(buffer.SelectionStart(), 5u);  // the restored text is selected
    EXPECT_EQ(buffer.SelectionEnd(), 9u);

    // Typing over a selection, then moving away and typing again, makes a new step.
    buffer.Select(0, 3);
    // "S" replaces the selected "say" and the other two letters follow it in the same run.
    Type(buffer, u"SAY");
    // Moving the caret ends the run, so "!" becomes a step of its own and Undo leaves "SAY" in
    // place.
    buffer.Select(9, 9);
    Type(buffer, u"!");
    buffer.Undo();
    EXPECT_EQ(buffer.Text(), u"SAY: hell");
}

TEST(EditBufferTest, DeletesRunTogetherAndCrLfIsOneCharacter) {
    EditBuffer buffer;
    buffer.SetText(u"ab\r\ncd");
    // Position 4 is just after the CR LF, which takes up units 2 and 3. One backspace removes
    // both.
    buffer.Select(4, 4);
    EXPECT_TRUE(buffer.DeleteBackward());
    EXPECT_EQ(buffer.Text(), u"abcd");
    EXPECT_TRUE(buffer.DeleteBackward());
    EXPECT_EQ(buffer.Text(), u"acd");
    // The two backspaces form a single step, so one Undo restores the line break and the "b".
    buffer.Undo();
    EXPECT_EQ(buffer.Text(), u"ab\r\ncd");
    buffer.Select(2, 2);
    EXPECT_TRUE(buffer.DeleteForward());
    EXPECT_EQ(buffer.Text(), u"abcd");
    // A caret put between CR and LF goes before the pair.
    buffer.SetText(u"x\r\ny");
    // CR is unit 1 and LF unit 2, so position 2 would split the pair; the caret moves back to 1.
    buffer.Select(2, 2);
    EXPECT_EQ(buffer.Caret(), 1u);
    buffer.Select(0, 0);
    // Nothing precedes position 0, and false reports that nothing was deleted.
    EXPECT_FALSE(buffer.DeleteBackward());
}

TEST(EditBufferTest, ReplaceKeepsTheLimitAndNonUndoableEmptiesUndo) {
    EditBuffer buffer;
    buffer.SetText(u"1234");
    buffer.Select(4, 4);
    // The result is the number of characters inserted. The limit of 6 applies to the whole text,
    // so with 4 present two of the new ones fit.
    EXPECT_EQ(buffer.Replace(u"5678", true, Edit::Other, 6), 2);
    EXPECT_EQ(buffer.Text(), u"123456");
    // When not even one character fits the result is -1, and the text stays as it was.
    EXPECT_EQ(buffer.Replace(u"9", true, Edit::Other, 6), -1);
    // Selected characters do not count against the limit, since they are about to go: the full
    // buffer can take the "x".
    buffer.Select(0, 6);
    EXPECT_EQ(buffer.Replace(u"x", false, Edit::Other, 6), 1);
    EXPECT_FALSE(buffer.CanUndo());
}

TEST(EditLinesTest, HardBreaksAndWordWrap) {
    // Every character is 1 pixel wide.
    platform::controls::FitText fit = [](const char16_t*, size_t count, int width) {
        return std::min(count, size_t(width));
    };
    struct Case {
        std::u16string text;
        int width;
        std::vector<std::pair<size_t, size_t>> lines;  // start, length
    };
    // A line's length includes the blanks it ends with but not its CR LF. At width 6 "aaa bbb"
    // needs 7, so the break comes after "aaa " and the length is 4; at width 7 it fits and the
    // next blank hangs, giving 8. A word wider than the line is cut: "cdefghij" at width 4 becomes
    // two lines of 4, and "x" starts at 13, after the CR LF at 11 and 12.
    const Case cases[] = {
        {u"", 0, {{0, 0}}},
        {u"ab\r\n\r\ncd", 0, {{0, 2}, {4, 0}, {6, 2}}},
        {u"aaa bbb ccc", 6, {{0, 4}, {4, 4}, {8, 3}}},
        {u"aaa bbb ccc", 7, {{0, 8}, {8, 3}}},
        {u"aaa   bbb", 4, {{0, 6}, {6, 3}}},  // blanks hang at the end of the line
        {u"abcdefghij", 4, {{0, 4}, {4, 4}, {8, 2}}},
        {u"ab cdefghij\r\nx", 4, {{0, 3}, {3, 4}, {7, 4}, {13, 1}}},
    };
    for (const Case& c : cases) {
        EditLines lines;
        // Width 0 stands for no wrapping in this table: no fit function is passed and just the
        // hard breaks count.
        lines.Layout(c.text, c.width ? fit : nullptr, c.width);
        std::vector<std::pair<size_t, size_t>> got;
        for (size_t i = 0; i < lines.Count(); ++i)
            got.emplace_back(lines.Line(i).start, lines.Line(i).length);
        EXPECT_EQ(got, c.lines) << std::string(c.text.begin(), c.text.end());
    }
    EditLines lines;
    lines.Layout(u"aaa bbb ccc", fit, 6);
    // The blank at 3 belongs to the line it ends. Position 11, the end of the text, belongs to the
    // last line.
    EXPECT_EQ(lines.LineOf(3), 0u);
    EXPECT_EQ(lines.LineOf(4), 1u);  // a position at a wrap starts the next line
    EXPECT_EQ(lines.LineOf(11), 2u);
}

// As for a real dialog, the edit is a child whose parent receives its notifications. The log
// collects them from creation on, and Notifications() empties it, so each expected list covers the
// time since the previous take.
class EditTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent_ = TopLevel(0, 0, 240, 320);
        ASSERT_TRUE(parent_);
        // WM_NEXTDLGCTL is watched as well, because an edit in a dialog hands the Tab key to its
        // parent that way.
        Log().Watch({WM_COMMAND, WM_NEXTDLGCTL});
    }

    // The default size suits a single line; multi-line tests pass a height. Notifications from
    // creation are dropped before the handle is returned.
    HWND MakeEdit(DWORD style, const char16_t* text = u"", int width = 200, int height = 20) {
        HWND edit = CreateWindowExW(0, u"edit", text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, height,
                                    parent_, reinterpret_cast<HMENU>(uintptr_t(kId)), nullptr, nullptr);
        EXPECT_TRUE(edit);
        Log().Take();
        return edit;
    }

    // The notification codes the parent received from the control, in order.
    std::vector<WORD> Notifications() {
        std::vector<WORD> codes;
        for (const Received& r : Log().Take()) {
            // The message is checked as well as the ID, since the log may also hold WM_NEXTDLGCTL,
            // whose wParam has no control ID.
            if (r.message == WM_COMMAND && LOWORD(r.wParam) == kId) codes.push_back(HIWORD(r.wParam));
        }
        return codes;
    }

    // Texts of more than 511 characters come back cut, so long contents are checked through line
    // queries instead.
    static std::u16string Text(HWND window) {
        WCHAR text[512];
        GetWindowTextW(window, text, 512);
        return text;
    }

    static std::pair<DWORD, DWORD> Selection(HWND edit) {
        DWORD start = 0, end = 0;
        // The two pointers receive full 32-bit positions, whereas the message's own result packs
        // them into 16 bits each. The lower position comes first, whichever end the caret is at.
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    static std::u16string Clipboard() {
        std::u16string text;
        // An empty string results both when the clipboard cannot be opened and when it holds no
        // Unicode text.
        if (!OpenClipboard(nullptr)) return text;
        if (HGLOBAL data = GetClipboardData(CF_UNICODETEXT)) {
            // The text is copied while the clipboard is open. The handle belongs to the clipboard,
            // so it is unlocked but not freed.
            text = static_cast<const WCHAR*>(LocalLock(data));
            LocalUnlock(data);
        }
        CloseClipboard();
        return text;
    }

    static void PutOnClipboard(const std::u16string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // One extra unit for the NUL, which readers of CF_UNICODETEXT rely on to find the end.
        HGLOBAL data = LocalAlloc(LMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
        std::memcpy(LocalLock(data), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        LocalUnlock(data);
        // After a successful call the clipboard owns the memory, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, data);
        CloseClipboard();
    }

    static constexpr int kId = 42;
    HWND parent_ = nullptr;
};

TEST_F(EditTest, ProgrammaticChangesNotifyInOrder) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"start");
    EXPECT_EQ(Text(edit), u"start");
    EXPECT_EQ(GetWindowTextLengthW(edit), 5);

    // The flag is set first, so that finding it clear below proves that SetWindowTextW resets it.
    SendMessageW(edit, EM_SETMODIFY, TRUE, 0);
    SetWindowTextW(edit, u"abc");
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 0}));

    SendMessageW(edit, EM_SETSEL, 1, 2);
    EXPECT_TRUE(Notifications().empty());
    // "XY" replaces the "b" and the caret ends up after it, at 1 + 2 = 3. Unlike SetWindowTextW,
    // this sets the modify flag. TRUE in wParam makes the change undoable.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XY"));
    EXPECT_EQ(Text(edit), u"aXYc");
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{3, 3}));
    ASSERT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(edit), u"abc");
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageW(edit, EM_UNDO, 0, 0));
    // Drops what the undo sent, so the list at the end holds the limited replacement alone.
    Notifications();

    // EM_SETSEL: -1 as the end selects to the end, -1 as the start drops the selection, and
    // the start may lie after the end.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 3}));
    // Without pointers the selection comes packed in the result: start in the low word, end in the
    // high word.
    EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELONG(0, 3));
    // The selection was 0 to 3 and collapses to its end, not to its start.
    SendMessageW(edit, EM_SETSEL, WPARAM(-1), 0);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{3, 3}));
    // The caret is now at 1, but EM_GETSEL still reports the lower position first.
    SendMessageW(edit, EM_SETSEL, 3, 1);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{1, 3}));

    // The limit cuts a replacement and says so.
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 4);
    SendMessageW(edit, EM_SETSEL, 3, 3);
    // Three characters are present and the limit is 4, so just the "d" goes in. EN_MAXTEXT follows
    // the notifications of the part that fitted.
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"defg"));
    EXPECT_EQ(Text(edit), u"abcd");
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
}

TEST_F(EditTest, LineQueriesOfAMultiLineEdit) {
    HWND edit =
        MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, u"first\r\n\r\nthird line", 200, 100);
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
    // "first" occupies 0 to 4 and its CR LF 5 and 6, so the empty line starts at 7 and "third
    // line" at 9. A line number past the end gives -1.
    struct {
        WPARAM line;
        LRESULT index;
    } const indexes[] = {{0, 0}, {1, 7}, {2, 9}, {3, -1}};
    for (const auto& c : indexes) EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, c.line, 0), c.index) << c.line;
    struct {
        WPARAM position;
        LRESULT length;
        LRESULT line;
    } const lengths[] = {{0, 5, 0}, {5, 5, 0}, {7, 0, 1}, {12, 10, 2}, {19, 10, 2}};
    for (const auto& c : lengths) {
        EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, c.position, 0), c.length) << c.position;
        EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, c.position, 0), c.line) << c.position;
    }
    // EM_GETLINE: the buffer's size in its first unit, no terminating NUL.
    WCHAR line[16];
    std::fill(std::begin(line), std::end(line), u'#');
    // The caller states the room in the buffer itself: 4 units hold "thir". The untouched "#"
    // after it shows that neither more text nor a NUL was written.
    line[0] = 4;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line)), 4);
    EXPECT_EQ(std::u16string(line, 5), u"thir#");
    // The text has overwritten the size, so it must be set again before the next call.
    line[0] = 16;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 5, reinterpret_cast<LPARAM>(line)), 0);

    // -1: the caret's line; EM_LINELENGTH -1 counts the unselected characters of the lines
    // that the selection touches.
    SendMessageW(edit, EM_SETSEL, 2, 12);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, WPARAM(-1), 0), 9);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, WPARAM(-1), 0), 0);
    // Two characters of "first" lie before the selection, and 19 - 12 = 7 of "third line" after
    // it.
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, WPARAM(-1), 0), 2 + 7);

    // A single-line edit is one line, whatever it holds.
    HWND single = MakeEdit(ES_AUTOHSCROLL, u"a\r\nb");
    EXPECT_EQ(SendMessageW(single, EM_GETLINECOUNT, 0, 0), 1);
    // The CR and the LF count as ordinary characters here: 1 + 2 + 1.
    EXPECT_EQ(SendMessageW(single, EM_LINELENGTH, 0, 0), 4);
}

TEST_F(EditTest, WrapsWithoutHorizontalScrollingAndScrollsToTheCaret) {
    const std::u16string words = u"one two three four five six seven eight nine ten eleven twelve";
    // Wrapping follows from the missing ES_AUTOHSCROLL; the second edit has that style and keeps
    // the same text on one line.
    HWND wrapped = MakeEdit(ES_MULTILINE, words.c_str(), 60, 100);
    HWND unwrapped = MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL, words.c_str(), 60, 100);
    const LRESULT count = SendMessageW(wrapped, EM_GETLINECOUNT, 0, 0);
    // The exact count depends on the font, so the test asks just for several lines and then checks
    // how they join.
    EXPECT_GT(count, 3);
    EXPECT_EQ(SendMessageW(unwrapped, EM_GETLINECOUNT, 0, 0), 1);
    // The wrapped lines cover the text without gaps, each ending at a blank or at the end.
    LRESULT next = 0;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT start = SendMessageW(wrapped, EM_LINEINDEX, WPARAM(i), 0);
        EXPECT_EQ(start, next);
        // A wrapped line counts its trailing blank in its length, so start plus length is where
        // the next line must begin.
        next = start + SendMessageW(wrapped, EM_LINELENGTH, WPARAM(start), 0);
        if (i + 1 < count) {
            // The last character of each line but the final one is the blank it was broken at.
            EXPECT_EQ(words[size_t(next - 1)], u' ');
        }
    }
    EXPECT_EQ(next, LRESULT(words.size()));

    // Many lines in a short multi-line edit with a scroll bar: the caret at the end brings the
    // last line into view, and the scroll bar follows.
    std::u16string many;
    // Thirty lines and the closing "end" make 31, numbered 0 to 30, which is why the scroll bar's
    // maximum is 30 below.
    for (int i = 0; i < 30; ++i) many += u"line\r\n";
    many += u"end";
    HWND tall = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, many.c_str(), 150, 60);
    EXPECT_EQ(SendMessageW(tall, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Setting the selection also scrolls the caret into view here; no EM_SCROLLCARET is sent.
    SendMessageW(tall, EM_SETSEL, WPARAM(many.size()), LPARAM(many.size()));
    const LRESULT first = SendMessageW(tall, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 20);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(tall, SB_VERT, &info));
    EXPECT_EQ(info.nMax, 30);
    EXPECT_EQ(info.nPos, int(first));
    SendMessageW(tall, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(tall, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // One code for the scroll bar message, and none for the scrolling that EM_SETSEL caused before
    // it.
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_VSCROLL}));
    // lParam is a number of lines relative to the current position, here from 0 to 3.
    SendMessageW(tall, EM_LINESCROLL, 0, 3);
    EXPECT_EQ(SendMessageW(tall, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
    // The low word of the result is the number of lines moved, negative for up; the high word is
    // TRUE for a successful scroll.
    EXPECT_EQ(SendMessageW(tall, EM_SCROLL, SB_LINEUP, 0), MAKELONG(WORD(-1), TRUE));
}

TEST_F(EditTest, AFileReadInLineByLine) {
    // As the memo reads a file: every line inserted at the caret, then a CR LF.
    HWND memo =
        MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL, u"", 200, 100);
    constexpr int kLines = 1500;  // about 25,000 characters, under the default limit
    for (int i = 0; i < kLines; ++i) {
        // The lengths cycle from 5 to 24 characters, so a line mistaken for its neighbour shows up
        // in the length check.
        const std::u16string line = u"line " + std::u16string(size_t(i % 20), u'x');
        SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
        SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"\r\n"));
    }
    // The CR LF after the last inserted line opens one more line, which is empty and holds the
    // caret.
    EXPECT_EQ(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), kLines + 1);
    EXPECT_EQ(SendMessageW(memo, EM_LINELENGTH, WPARAM(SendMessageW(memo, EM_LINEINDEX, kLines - 1, 0)), 0),
              5 + (kLines - 1) % 20);
    EXPECT_GE(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), kLines - 10);  // the caret is at the end
    // Two replacements per line, each sending EN_UPDATE and EN_CHANGE. The exact total also shows
    // that the limit was not reached and that following the caret notified nothing.
    EXPECT_EQ(Notifications().size(), size_t(4 * kLines));
}

TEST_F(EditTest, TypingWithFocusNotificationsAndNumberOnly) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_NUMBER);
    SetFocus(edit);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_SETFOCUS}));
    // Beeps accumulate between tests and steps, so earlier ones are cleared before counting.
    platform::testing::ClearBeeps();
    // The "a" is refused with a beep and sends no notification: three accepted digits give six
    // codes.
    platform::testing::TypeText(u"12a3");
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"123");
    EXPECT_EQ(platform::testing::Beeps(), (std::vector<UINT>{MB_OK}));
    EXPECT_EQ(Notifications(),
              (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    // The typed run is one undo step (Ctrl+Z); undoing again brings it back.
    platform::testing::PressKey('Z', false, true);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"");
    // The refused letter did not split the run either, as one more Ctrl+Z brings back all three
    // digits.
    platform::testing::PressKey('Z', false, true);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"123");
    // A message may still set any text.
    SetWindowTextW(edit, u"12abc");
    EXPECT_EQ(Text(edit), u"12abc");
    Notifications();
    SetFocus(parent_);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_KILLFOCUS}));
}

TEST_F(EditTest, TheParentMayReplaceTheTextInsideEnChange) {
    // As a colour component field does: a number above 255 is replaced by 255 at once.
    HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_NUMBER);
    int changes = 0;
    // The handler runs while the edit is still inside its own EN_CHANGE, so the edit must cope
    // with its text being replaced before that send returns.
    Log().handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE) return false;
        ++changes;
        HWND from = reinterpret_cast<HWND>(lParam);
        const std::u16string text = Text(from);
        int value = 0;
        for (char16_t c : text) value = value * 10 + (c - u'0');
        // This sends a nested EN_CHANGE, which enters the handler again. It stops there, because
        // 255 is not above 255.
        if (value > 255) SetWindowTextW(from, u"255");
        return true;
    };
    SetFocus(edit);
    platform::testing::TypeText(u"300");
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"255");
    // The handler sees 3, 30, 300 and then 255.
    EXPECT_EQ(changes, 4);                                        // three typed, one replaced
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 0}));  // a new text puts the caret first
    platform::testing::PressKey(VK_END);
    // The caret is moved to the end first; the backspace leaves "25" and the "1" makes 251, which
    // is within range and stays.
    platform::testing::TypeText(u"\b1");
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"251");
    // The handler refers to `changes` on this function's stack, so it has to be removed before the
    // function returns.
    Log().handler = nullptr;
}

TEST_F(EditTest, KeysMoveSelectAndDelete) {
    HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL, u"abc\r\ndefg", 200, 60);
    SetFocus(edit);
    using platform::testing::PressKey;
    // One key press and the state it must leave. `start` and `end` are in ascending order, so they
    // do not show which end the caret is at.
    struct Step {
        int key;
        bool shift;
        bool control;
        DWORD start, end;  // selection after the key
        std::u16string text;
    };
    // The steps build on each other and cannot be reordered. "defg" starts at 5 and ends at 9.
    // Down from 3 keeps column 3 and lands at 5 + 3 = 8; Shift+Up returns to 3 with 8 as the
    // anchor. Deleting 3 to 8 then removes the CR LF and "def", which joins the lines to "abcg".
    const Step steps[] = {
        {VK_END, false, true, 9, 9, u"abc\r\ndefg"},    {VK_HOME, false, false, 5, 5, u"abc\r\ndefg"},
        {VK_LEFT, false, false, 3, 3, u"abc\r\ndefg"},  // over CR LF in one step
        {VK_LEFT, true, false, 2, 3, u"abc\r\ndefg"},   {VK_HOME, true, false, 0, 3, u"abc\r\ndefg"},
        {VK_RIGHT, false, false, 3, 3, u"abc\r\ndefg"},  // collapses to the selection's end
        {VK_DOWN, false, false, 8, 8, u"abc\r\ndefg"},   // same column on the next line
        {VK_UP, true, false, 3, 8, u"abc\r\ndefg"},     {VK_DELETE, false, false, 3, 3, u"abcg"},
        {VK_BACK, false, false, 2, 2, u"abg"},          {VK_HOME, false, true, 0, 0, u"abg"},
        {VK_DELETE, false, false, 0, 0, u"bg"},
    };
    for (const Step& s : steps) {
        PressKey(s.key, s.shift, s.control);
        // Each key is processed before the next, so that every step is checked against its own
        // result.
        platform::testing::RunUntilIdle();
        EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{s.start, s.end})) << s.key;
        EXPECT_EQ(Text(edit), s.text) << s.key;
    }
}

TEST_F(EditTest, ClipboardPasswordAndReadOnly) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"secret");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, 3);
    platform::testing::PressKey('C', false, true);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Clipboard(), u"sec");
    SendMessageW(edit, EM_SETSEL, 6, 6);
    platform::testing::PressKey('V', false, true);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"secretsec");
    // Selects the original "secret" and leaves the pasted "sec" after it.
    SendMessageW(edit, EM_SETSEL, 0, 6);
    platform::testing::PressKey('X', false, true);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"sec");
    EXPECT_EQ(Clipboard(), u"secret");

    // A single-line edit pastes the first line only.
    PutOnClipboard(u"one\r\ntwo");
    SendMessageW(edit, EM_SETSEL, 3, 3);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), u"secone");

    // A password edit shows its character but never gives its text to the clipboard.
    SendMessageW(edit, EM_SETPASSWORDCHAR, u'*', 0);
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_COPY, 0, 0);
    // The clipboard still holds the text put there above, so neither message copied. The cut
    // removes nothing either, as the unchanged text shows.
    SendMessageW(edit, WM_CUT, 0, 0);
    EXPECT_EQ(Clipboard(), u"one\r\ntwo");
    EXPECT_EQ(Text(edit), u"secone");
    // Character 0 turns the password display off and clears the style bit with it.
    SendMessageW(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
    // An edit created with ES_PASSWORD starts with "*" without being told a character.
    HWND password = MakeEdit(ES_AUTOHSCROLL | ES_PASSWORD);
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'*');

    // Read-only: the user cannot change it, messages still can.
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // A letter, a backspace, Delete and Ctrl+V each take a different route into the text; all must
    // be refused with everything selected.
    platform::testing::TypeText(u"x\b");
    platform::testing::PressKey(VK_DELETE);
    platform::testing::PressKey('V', false, true);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Text(edit), u"secone");
    // The refused keys left the selection in place, so this replaces the whole text.
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"new"));
    EXPECT_EQ(Text(edit), u"new");
}

TEST_F(EditTest, DialogKeysOfAMultiLineEdit) {
    HWND plain = MakeEdit(ES_MULTILINE);
    HWND wantsReturn = MakeEdit(ES_MULTILINE | ES_WANTRETURN);
    HWND single = MakeEdit(ES_AUTOHSCROLL);
    // A dialog passes the key message it is about to handle in lParam; given one, the multi-line
    // edit also asks for all keys.
    MSG tab{plain, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_EQ(SendMessageW(single, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)),
              DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
    // Both multi-line edits have now been asked for their dialog code, as a dialog does before it
    // passes keys on.
    SendMessageW(wantsReturn, WM_GETDLGCODE, 0, 0);

    // In a dialog, Tab goes back to the dialog and Enter to its default button, unless the
    // edit wants Enter.
    SetFocus(plain);
    // Removes the focus notification, since the test below expects exactly two messages.
    Log().Take();
    platform::testing::PressKey(VK_TAB, true);
    platform::testing::PressKey(VK_RETURN);
    platform::testing::RunUntilIdle();
    auto received = Log().Take();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, UINT(WM_NEXTDLGCTL));
    // wParam 1 asks for the previous control, because Shift was held.
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[1].message, UINT(WM_COMMAND));
    // Enter reaches the parent in the form of a click on the button with the ID IDOK.
    EXPECT_EQ(received[1].wParam, MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_EQ(Text(plain), u"");

    SetFocus(wantsReturn);
    platform::testing::TypeText(u"a");
    platform::testing::PressKey(VK_RETURN);
    platform::testing::TypeText(u"b");
    platform::testing::RunUntilIdle();
    // With ES_WANTRETURN Enter inserts a CR LF pair, not a single character.
    EXPECT_EQ(Text(wantsReturn), u"a\r\nb");
    EXPECT_EQ(SendMessageW(wantsReturn, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(EditTest, PenPlacesTheCaretAndDragSelects) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"hello world");
    // EM_POSFROMCHAR packs signed 16-bit client coordinates, so the words go through SHORT to keep
    // negative values. Two pixels are added to land inside the line rather than on its upper edge.
    auto screenOf = [&](WPARAM position) {
        const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, position, 0);
        POINT p{SHORT(LOWORD(DWORD(at))), SHORT(HIWORD(DWORD(at))) + 2};
        ClientToScreen(edit, &p);
        return p;
    };
    const POINT six = screenOf(6), nine = screenOf(9);
    // The drag below runs from nine to six and means nothing unless they are apart.
    ASSERT_GT(nine.x, six.x);
    platform::testing::Tap(six.x, six.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{6, 6}));
    // The pen comes down at 9, which stays the anchor while the other end follows the pen.
    platform::testing::PenDown(nine.x, nine.y);
    platform::testing::PenMove(six.x, six.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetCapture(), edit);
    // Capture keeps the moves coming from outside the window; the selection then extends to the
    // first character, giving 0 to 9.
    platform::testing::PenMove(-50, six.y);  // past the left edge, still captured
    platform::testing::PenUp(-50, six.y);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 9}));
    EXPECT_EQ(SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(WORD(-5), 0)), MAKELONG(0, 0));
}

TEST_F(EditTest, TapAndHoldOpensTheContextMenuOnTheSelection) {
    // The script answers modal questions in place of a user and turns its own complaints into test
    // failures.
    platform::testing::ModalScript script([](const std::string& failure) { ADD_FAILURE() << failure; });
    platform::SetModalAnswerSource(&script);
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"hello world");
    SendMessageW(edit, EM_SETSEL, 0, 5);
    // The answer is queued before the menu opens, as the menu asks for it while the input is being
    // processed.
    script.AnswerPopupMenu(WM_COPY);
    RECT r;
    GetWindowRect(edit, &r);
    const POINT inside{r.left + 60, (r.top + r.bottom) / 2};
    platform::testing::PenDown(inside.x, inside.y);
    // The clock is moved on by the hold time instead of waiting, with the pen still down;
    // processing the input then recognises the hold.
    platform::AdvanceManualClock(platform::kTapAndHoldMs);
    platform::testing::RunUntilIdle();
    platform::testing::PenUp(inside.x, inside.y);
    platform::testing::RunUntilIdle();
    // Nothing pending means that the menu did open and took its answer.
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(Clipboard(), u"hello");
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 5}));  // the hold keeps the selection
    ASSERT_EQ(script.Asked().size(), 1u);
    EXPECT_NE(script.Asked()[0].find(u"Paste"), std::u16string::npos);

    // From the keyboard (-1) the menu opens at the caret; a read-only edit still copies.
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    SendMessageW(edit, EM_SETSEL, 6, 11);
    script.AnswerPopupMenu(WM_COPY);
    // Sent directly, so the menu has been answered by the time the call returns and no input needs
    // processing.
    SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), -1);
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(Clipboard(), u"world");
    // The script is a local object, so its pointer is withdrawn before it is destroyed.
    platform::SetModalAnswerSource(nullptr);
}

}  // namespace
