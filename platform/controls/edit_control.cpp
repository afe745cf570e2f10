/*
 * Turns window messages into edits of an EditBuffer and keeps the line layout, the scrolling and
 * the parent in step with it. OnMessage first refreshes a stale layout for messages that may need
 * it, then dispatches. Edits by key, clipboard or message go through the buffer and end in
 * Changed, which marks the layout stale and notifies the parent but leaves the layout itself to a
 * later message. Positions are UTF-16 indices, with a CR LF pair taking two.
 */
#include "platform/controls/edit_control.h"

#include <algorithm>
#include <cstring>

#include "platform/shell.h"

namespace platform::controls {
namespace {

// EM_LIMITTEXT 0 asks for the largest limit.
constexpr size_t kLargestEditLimit = 0x7FFFFFFE;
// The control characters that Ctrl with X, C, V, Z and Backspace give.
constexpr WCHAR kCut = 0x18, kCopy = 0x03, kPaste = 0x16, kUndo = 0x1A, kBackspace = 0x08;

// GetKeyState sets the top bit of its signed result while the key is down, which makes it
// negative. It reports the state as of the message being handled, not the present moment.
bool KeyHeld(int key) {
    return GetKeyState(key) < 0;
}

// The word boundary for Ctrl with the arrows and for the double tap. Line breaks count as blanks,
// so word moves cross from one line to the next.
bool IsBlank(WCHAR c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlWindowProc<EditControl>(window, message, wParam, lParam);
}

void EditControl::SetStyleBit(DWORD bit, bool on) {
    DWORD style = Style();
    // SetWindowLongW replaces the whole style word, so the other bits have to be written back with
    // the changed one.
    SetWindowLongW(window_, GWL_STYLE, LONG(on ? style | bit : style & ~bit));
}

// Null or a resource number gives an empty text. The limit is not applied, and the undo step, the
// modified flag and the scroll position start afresh. The parent still gets EN_UPDATE and
// EN_CHANGE, so one that sets the text from its EN_CHANGE handler is called again.
void EditControl::SetText(const WCHAR* text) {
    std::u16string value;
    if (text && !IS_INTRESOURCE(text)) value = text;
    buffer_.SetText(value);
    modified_ = false;
    firstLine_ = 0;
    scrollX_ = 0;
    Changed();
}

void EditControl::Changed() {
    // The lines are laid out again when they are next needed, so that a run of replacements
    // (a file read in line by line) costs one layout.
    layoutStale_ = true;
    caretScrollPending_ = true;
    InvalidateRect(window_, nullptr, TRUE);
    // Both flags are set before the parent hears of the change: its handler may ask for lines or
    // positions at once, and that message then lays out the new text.
    NotifyParent(window_, EN_UPDATE);
    NotifyParent(window_, EN_CHANGE);
}

void EditControl::ReplaceSelection(std::u16string_view text, bool undoable) {
    // Worked out before Replace changes the sizes. With limit 10, 8 characters held and 3 of them
    // selected, pasting 7 finds room for 5: five go in, and EN_MAXTEXT follows EN_CHANGE.
    const size_t kept = buffer_.Size() - (buffer_.SelectionEnd() - buffer_.SelectionStart());
    const bool truncated = text.size() > (limit_ > kept ? limit_ - kept : 0);
    // 0 is a real change, a selection deleted with nothing put in; only -1 means that the text
    // stayed as it was.
    if (buffer_.Replace(text, undoable, EditBuffer::Edit::Other, limit_) >= 0) {
        modified_ = true;
        goalX_ = -1;
        Changed();
    }
    if (truncated) NotifyParent(window_, EN_MAXTEXT);
}

// Takes the text whole or not at all, so an Enter that finds room for one unit does not leave a
// lone CR. Past the check the text is known to fit, which is why the result of Replace is not
// looked at.
void EditControl::InsertTyped(std::u16string_view text) {
    const size_t kept = buffer_.Size() - (buffer_.SelectionEnd() - buffer_.SelectionStart());
    if (text.size() > (limit_ > kept ? limit_ - kept : 0)) {
        // A full edit refuses the key rather than dropping part of it.
        NotifyParent(window_, EN_MAXTEXT);
        return;
    }
    buffer_.Replace(text, true, EditBuffer::Edit::Typing, limit_);
    modified_ = true;
    goalX_ = -1;
    Changed();
}

void EditControl::OnChar(WCHAR c) {
    switch (c) {
        // Ctrl with a letter arrives as a control character, so these shortcuts are handled here,
        // while Ctrl+Insert, Shift+Insert and Shift+Delete come through OnKeyDown.
        case kCopy:
            Copy();
            return;
        case kCut:
            Cut();
            return;
        case kPaste:
            Paste();
            return;
        case kUndo:
            Undo();
            return;
        case kBackspace:
            if (ReadOnly()) return;
            if (buffer_.DeleteBackward()) {
                modified_ = true;
                goalX_ = -1;
                Changed();
            }
            return;
        case u'\r':
            // In a dialog, Enter belongs to the default button unless the edit wants it.
            if (Multiline() && !ReadOnly() && (!inDialog_ || (Style() & ES_WANTRETURN))) InsertTyped(u"\r\n");
            return;
        case u'\t':
            // In a dialog, Tab moves the focus (a subclass may insert it itself).
            if (Multiline() && !ReadOnly() && !inDialog_) InsertTyped(u"\t");
            return;
        default:
            break;
    }
    // Drops the control characters without a case above, such as 0x1B from Esc, which would
    // otherwise be inserted as text.
    if (c < 0x20 || ReadOnly()) return;
    if ((Style() & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
        // The platform refuses anything but digits with a beep.
        MessageBeep(MB_OK);
        return;
    }
    // Only ASCII letters are converted; an accented letter goes in as typed.
    if ((Style() & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = WCHAR(c - u'a' + u'A');
    if ((Style() & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = WCHAR(c - u'A' + u'a');
    InsertTyped(std::u16string_view(&c, 1));
}

// With `extend` the anchor stays and the caret moves; otherwise both go to `position` and the
// selection is dropped. It scrolls at once and so needs a fresh layout, which OnMessage has
// ensured for the key and mouse messages that lead here.
void EditControl::MoveCaret(size_t position, bool extend) {
    buffer_.Select(extend ? buffer_.Anchor() : position, position);
    ScrollCaretIntoView();
    InvalidateRect(window_, nullptr, FALSE);
}

void EditControl::OnKeyDown(int key) {
    const bool shift = KeyHeld(VK_SHIFT);
    const bool control = KeyHeld(VK_CONTROL);
    const std::u16string& text = buffer_.Text();
    const size_t caret = buffer_.Caret();
    const size_t line = Multiline() ? lines_.LineOf(caret) : 0;
    // `text` and `current` refer to live data, so a branch that edits the buffer must not use them
    // afterwards.
    const EditLine& current = lines_.Line(line);
    // This has to come before Up and Down are turned into Left and Right below, or the list would
    // not see them.
    if ((Style() & ES_COMBOBOX) && (key == VK_UP || key == VK_DOWN || key == VK_F4 || key == VK_PRIOR ||
                                    key == VK_NEXT || key == VK_RETURN || key == VK_ESCAPE)) {
        // The combo box's list takes these keys of its edit field.
        SendMessageW(GetParent(window_), WM_KEYDOWN, WPARAM(key), 0);
        return;
    }
    if (!Multiline() && key == VK_UP) key = VK_LEFT;
    if (!Multiline() && key == VK_DOWN) key = VK_RIGHT;
    switch (key) {
        case VK_LEFT: {
            // -1 means that no column is remembered. Sideways moves and edits forget it, while a
            // run of vertical moves keeps it, so passing through a short line does not lose the
            // column.
            goalX_ = -1;
            // Without Shift, an arrow collapses the selection to its edge on that side instead of
            // stepping on from the caret.
            if (buffer_.HasSelection() && !shift) return MoveCaret(buffer_.SelectionStart(), false);
            size_t to = caret;
            // Blanks are skipped first, then the word: in "one two" the caret goes from 7 to 4,
            // then to 0. Ctrl+Right skips the word first and then the blanks, so it also lands on
            // a word's start.
            if (control) {
                while (to > 0 && IsBlank(text[to - 1])) --to;
                while (to > 0 && !IsBlank(text[to - 1])) --to;
            } else if (to > 0) {
                to -= (to >= 2 && text[to - 2] == u'\r' && text[to - 1] == u'\n') ? 2 : 1;
            }
            return MoveCaret(to, shift);
        }
        case VK_RIGHT: {
            goalX_ = -1;
            if (buffer_.HasSelection() && !shift) return MoveCaret(buffer_.SelectionEnd(), false);
            size_t to = caret;
            if (control) {
                while (to < text.size() && !IsBlank(text[to])) ++to;
                while (to < text.size() && IsBlank(text[to])) ++to;
            } else if (to < text.size()) {
                // A CR LF pair is passed in one step. Moving by 1 would end inside the pair, where
                // Select snaps back to its front, and the caret would be stuck at the end of the
                // line.
                to += (text[to] == u'\r' && to + 1 < text.size() && text[to + 1] == u'\n') ? 2 : 1;
            }
            return MoveCaret(to, shift);
        }
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            const long step =
                (key == VK_PRIOR || key == VK_NEXT) ? long(std::max<size_t>(VisibleLines(), 1)) : 1;
            const bool up = key == VK_UP || key == VK_PRIOR;
            // The column is kept in text coordinates, so that horizontal scrolling does not move it.
            if (goalX_ < 0) goalX_ = PositionOf(caret).x + scrollX_;
            const long target = std::clamp(long(line) + (up ? -step : step), 0L, long(lines_.Count()) - 1);
            const POINT at = PositionOf(lines_.Line(size_t(target)).start);
            // PositionAt takes window coordinates, so the scroll offset comes off again: a goal of
            // 50 with scrollX_ 20 is looked up at x 30.
            return MoveCaret(PositionAt(POINT{LONG(goalX_ - scrollX_), at.y}), shift);
        }
        case VK_HOME:
            goalX_ = -1;
            return MoveCaret(control ? 0 : current.start, shift);
        case VK_END:
            goalX_ = -1;
            return MoveCaret(control ? text.size() : current.start + current.length, shift);
        case VK_DELETE:
            if (shift) return Cut();
            if (ReadOnly()) return;
            if (buffer_.DeleteForward()) {
                modified_ = true;
                goalX_ = -1;
                Changed();
            }
            return;
        case VK_INSERT:
            if (control) Copy();
            if (shift) Paste();
            return;
        case VK_TAB:
            // A multi-line edit that takes every key hands Tab back to its dialog.
            if (Multiline() && inDialog_) SendMessageW(GetParent(window_), WM_NEXTDLGCTL, shift ? 1 : 0, 0);
            return;
        case VK_RETURN:
            // WM_GETDLGCODE asks for all keys in a multi-line edit, so the dialog does not act on
            // Enter itself, and the edit presses the default button for it. IDOK stands in when
            // the dialog names no default.
            if (Multiline() && inDialog_ && !(Style() & ES_WANTRETURN)) {
                HWND dialog = GetParent(window_);
                LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
                const WORD id =
                    HIWORD(DWORD(defaultId)) == DC_HASDEFID ? LOWORD(DWORD(defaultId)) : WORD(IDOK);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
            }
            return;
        case VK_ESCAPE:
            // Posted rather than sent, so the dialog does not start closing while this handler is
            // still running.
            if (Multiline() && inDialog_) PostMessageW(GetParent(window_), WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
}

void EditControl::Copy() {
    // The text of a password edit never leaves it.
    if (!buffer_.HasSelection() || (Style() & ES_PASSWORD)) return;
    const std::u16string selected = buffer_.SelectedText();
    // Opening fails while another window has the clipboard open; its contents then stay as they
    // are.
    if (!OpenClipboard(window_)) return;
    EmptyClipboard();
    // One unit more than the selection, for the terminating zero that CF_UNICODETEXT requires and
    // c_str() supplies.
    HGLOBAL data = LocalAlloc(LMEM_MOVEABLE, (selected.size() + 1) * sizeof(WCHAR));
    if (auto* out = static_cast<WCHAR*>(data ? LocalLock(data) : nullptr)) {
        std::memcpy(out, selected.c_str(), (selected.size() + 1) * sizeof(WCHAR));
        LocalUnlock(data);
        // Once the clipboard accepts the block, the system owns it and it must not be freed here.
        // The branch below frees a block that could not be locked and so was not handed over.
        SetClipboardData(CF_UNICODETEXT, data);
    } else if (data) {
        LocalFree(data);
    }
    CloseClipboard();
}

void EditControl::Cut() {
    // The password test is needed here as well: Copy would refuse, but Clear would still delete
    // the selection.
    if (ReadOnly() || (Style() & ES_PASSWORD)) return;
    Copy();
    Clear();
}

void EditControl::Clear() {
    if (ReadOnly() || !buffer_.HasSelection()) return;
    // Goes through ReplaceSelection so that the deletion can be undone and the parent is notified.
    ReplaceSelection(u"", true);
}

void EditControl::Paste() {
    if (ReadOnly() || !OpenClipboard(window_)) return;
    std::u16string text;
    if (HGLOBAL data = GetClipboardData(CF_UNICODETEXT)) {
        const size_t units = LocalSize(data) / sizeof(WCHAR);
        if (const auto* in = static_cast<const WCHAR*>(LocalLock(data))) {
            // The block can be larger than its string, so the text ends at the first zero, or at
            // the end of the block if there is none.
            text.assign(in, std::find(in, in + units, WCHAR(0)));
            LocalUnlock(data);
        }
    }
    // Closed before the insertion, because that notifies the parent, whose handler may want the
    // clipboard itself.
    CloseClipboard();
    // A single-line edit takes the clipboard's first line.
    if (!Multiline()) text.resize(std::min(text.size(), text.find_first_of(u"\r\n")));
    if (!text.empty()) ReplaceSelection(text, true);
}

void EditControl::Undo() {
    if (ReadOnly() || !buffer_.Undo()) return;
    modified_ = true;
    goalX_ = -1;
    Changed();
}

void EditControl::ShowContextMenu(LPARAM where) {
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (where == -1) {
        // From the keyboard: at the caret.
        at = PositionOf(buffer_.Caret());
        ClientToScreen(window_, &at);
    }
    const bool password = (Style() & ES_PASSWORD) != 0;
    const bool selection = buffer_.HasSelection();
    auto state = [](bool enabled) { return MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED); };
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Each entry's command is the message that carries it out.
    AppendMenuW(menu, state(buffer_.CanUndo() && !ReadOnly()), WM_UNDO, u"Undo");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, state(selection && !ReadOnly() && !password), WM_CUT, u"Cut");
    AppendMenuW(menu, state(selection && !password), WM_COPY, u"Copy");
    AppendMenuW(menu, state(!ReadOnly() && IsClipboardFormatAvailable(CF_UNICODETEXT)), WM_PASTE, u"Paste");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, state(buffer_.Size() > 0), EM_SETSEL, u"Select All");
    // TPM_RETURNCMD makes the call return the chosen entry's id instead of sending WM_COMMAND; 0
    // means that the menu was dismissed.
    const UINT command = UINT(TrackPopupMenuEx(menu, TPM_RETURNCMD, at.x, at.y, window_, nullptr));
    DestroyMenu(menu);
    // Select All needs the range 0 to -1 as parameters, while the other commands take none.
    if (command == EM_SETSEL) {
        SendMessageW(window_, EM_SETSEL, 0, -1);
    } else if (command) {
        SendMessageW(window_, command, 0, 0);
    }
}

LRESULT EditControl::LineIndex(WPARAM line) const {
    // The cast to int also recognises a -1 that was widened from 32 bits without its sign. -1 asks
    // for the caret's line, and a line past the last gives -1 as the answer.
    const size_t wanted = int(line) == -1 ? lines_.LineOf(buffer_.Caret()) : size_t(line);
    return wanted < lines_.Count() ? LRESULT(lines_.Line(wanted).start) : -1;
}

LRESULT EditControl::LineLength(WPARAM position) const {
    if (int(position) == -1) {
        // The unselected characters on the lines that the selection touches.
        const EditLine& first = lines_.Line(lines_.LineOf(buffer_.SelectionStart()));
        const EditLine& last = lines_.Line(lines_.LineOf(buffer_.SelectionEnd()));
        // With "hello" at 0 and "world" at 7 and the selection from 2 to 9, this is 2 before it
        // and 12 - 9 = 3 after it, so 5. The max keeps the second part from wrapping if the
        // selection ends beyond the line's counted length.
        return LRESULT(buffer_.SelectionStart() - first.start) +
               LRESULT(std::max(last.start + last.length, buffer_.SelectionEnd()) - buffer_.SelectionEnd());
    }
    if (size_t(position) > buffer_.Size()) return 0;
    return LRESULT(lines_.Line(lines_.LineOf(size_t(position))).length);
}

LRESULT EditControl::LineFromChar(WPARAM position) const {
    if (int(position) == -1) return LRESULT(lines_.LineOf(buffer_.SelectionStart()));
    // A position past the end counts as the end of the text.
    return LRESULT(lines_.LineOf(std::min(size_t(position), buffer_.Size())));
}

LRESULT EditControl::GetLine(WPARAM line, WCHAR* out) const {
    if (!out || size_t(line) >= lines_.Count()) return 0;
    WORD room;
    std::memcpy(&room, out, sizeof(room));  // the buffer's size travels in its first unit
    const EditLine& l = lines_.Line(Multiline() ? size_t(line) : 0);
    const size_t n = std::min<size_t>(room, l.length);
    // No terminating zero is written, so the caller has to rely on the returned count.
    std::copy_n(buffer_.Text().data() + l.start, n, out);
    return LRESULT(n);
}

LRESULT EditControl::GetSelection(DWORD* start, DWORD* end) const {
    if (start) *start = DWORD(buffer_.SelectionStart());
    if (end) *end = DWORD(buffer_.SelectionEnd());
    // The packed result stops at 65535 in each half; the two pointers receive the full positions.
    // A selection from 70000 to 70010 returns 65535 twice.
    return LRESULT(MAKELONG(WORD(std::min<size_t>(buffer_.SelectionStart(), 0xFFFF)),
                            WORD(std::min<size_t>(buffer_.SelectionEnd(), 0xFFFF))));
}

// A start of -1 drops the selection at the caret, and a negative end means the end of the text, so
// 0 and -1 select everything.
void EditControl::SetSelection(WPARAM start, LPARAM end) {
    if (int(start) == -1) {
        buffer_.Select(buffer_.Caret(), buffer_.Caret());
    } else {
        const size_t to = int(end) < 0 ? buffer_.Size() : size_t(int(end));
        buffer_.Select(size_t(int(start) < 0 ? 0 : int(start)), to);
    }
    goalX_ = -1;
    // EM_SETSEL skips EnsureLayout, so the lines may be stale here and the scrolling has to wait.
    caretScrollPending_ = true;
    InvalidateRect(window_, nullptr, FALSE);
}

// For changes that move the lines but not the text, such as a new size, font or margin; unlike
// Changed, it does not notify the parent.
void EditControl::MarkLayoutStale() {
    layoutStale_ = true;
    caretScrollPending_ = true;
}

// Layout comes first because scrolling to the caret depends on the new lines. Each flag is cleared
// before its work, so a message that re-enters OnMessage meanwhile does not start the same work
// again.
void EditControl::EnsureLayout() {
    if (layoutStale_) {
        layoutStale_ = false;
        Layout();
    }
    if (caretScrollPending_) {
        caretScrollPending_ = false;
        ScrollCaretIntoView();
    }
}

// Messages listed here are handled without a fresh layout, so their cases must not read lines_ or
// convert between positions and points. Typing and EM_REPLACESEL are among them, which lets a
// burst of edits share one layout.
bool EditControl::ChangesOnlyText(UINT message) {
    switch (message) {
        case WM_NCCREATE:
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case EM_REPLACESEL:
        case EM_SETSEL:
        case EM_GETSEL:
        case EM_GETMODIFY:
        case EM_SETMODIFY:
        case EM_CANUNDO:
        case EM_EMPTYUNDOBUFFER:
        case EM_LIMITTEXT:
        case EM_GETLIMITTEXT:
        case WM_CHAR:
        case WM_NCDESTROY:
        case WM_DESTROY:
            return true;
        default:
            return false;
    }
}

LRESULT EditControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!ChangesOnlyText(message)) EnsureLayout();
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // Goes straight to the buffer, so the initial text sends no notifications to a parent
            // that may still be creating its controls.
            if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
                buffer_.SetText(create->lpszName);
            // With a null `create` the left side is 0, so create->style on the right is not
            // reached.
            if ((DWORD(create ? create->style : 0) & ES_PASSWORD) && !(create->style & ES_MULTILINE))
                passwordChar_ = u'*';
            UpdateMetrics();
            return DefWindowProcW(window_, message, wParam, lParam);
        }
        case WM_SIZE:
            // A rectangle given by EM_SETRECT outlives resizing; otherwise it follows the window.
            if (!formatSet_) DefaultFormatRect();
            MarkLayoutStale();
            return 0;
        case WM_SETTEXT:
            SetText(reinterpret_cast<const WCHAR*>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<WCHAR*>(lParam);
            if (!out || wParam == 0) return 0;
            // wParam counts the terminating zero: a buffer of 4 gets 3 characters and the zero.
            // The test above rules out 0, which would wrap.
            const size_t n = std::min(buffer_.Size(), size_t(wParam) - 1);
            std::copy_n(buffer_.Text().data(), n, out);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(buffer_.Size());
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            UpdateMetrics();
            if (!formatSet_) DefaultFormatRect();
            MarkLayoutStale();
            if (focused_) {
                // The caret's height is fixed when it is made, so a new font needs a new caret,
                // and that one starts hidden.
                CreateCaret(window_, nullptr, 1, lineHeight_);
                PlaceCaret();
                ShowCaret(window_);
            }
            if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_GETDLGCODE: {
            // The dialog's message handling sends this, so its arrival tells the edit that it
            // lives in a dialog. OnChar and OnKeyDown then leave Tab, Enter and Esc to the
            // dialog's rules.
            inDialog_ = true;
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if (Multiline()) code |= DLGC_WANTALLKEYS;
            // A combo box's field takes Enter and Esc while the list is dropped, to close it.
            if ((Style() & ES_COMBOBOX) && SendMessageW(GetParent(window_), CB_GETDROPPEDSTATE, 0, 0))
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_SETFOCUS:
            focused_ = true;
            // The system has one caret per message queue, so it is created on gaining the focus
            // and destroyed on losing it.
            CreateCaret(window_, nullptr, 1, lineHeight_);
            PlaceCaret();
            ShowCaret(window_);
            InvalidateRect(window_, nullptr, FALSE);
            NotifyParent(window_, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            DestroyCaret();
            InvalidateRect(window_, nullptr, FALSE);
            NotifyParent(window_, EN_KILLFOCUS);
            return 0;
        case WM_CHAR:
            OnChar(WCHAR(wParam));
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(int(wParam));
            return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != window_) SetFocus(window_);
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Holding the pen still is the handheld's right click: the context menu, for the
            // selection as it is.
            SHRGINFO gesture{sizeof(SHRGINFO), window_, at, SHRG_RETURNCMD};
            if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) {
                POINT screen = at;
                ClientToScreen(window_, &screen);
                // Screen coordinates can be negative, so they pass through SHORT, and
                // ShowContextMenu reads them back as signed.
                SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_),
                             MAKELPARAM(WORD(SHORT(screen.x)), WORD(SHORT(screen.y))));
                return 0;
            }
            goalX_ = -1;
            MoveCaret(PositionAt(at), (wParam & MK_SHIFT) != 0);
            // With the capture, moves and the release still arrive when the pen leaves the window,
            // so the selection can be dragged past its edge.
            SetCapture(window_);
            dragging_ = true;
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) MoveCaret(PositionAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), true);
            return 0;
        case WM_LBUTTONUP:
            if (dragging_) {
                dragging_ = false;
                ReleaseCapture();
            }
            return 0;
        // Another window can take the capture in mid-drag. Without this, later moves would go on
        // extending the selection with no button held.
        case WM_CAPTURECHANGED:
            dragging_ = false;
            return 0;
        case WM_LBUTTONDBLCLK: {
            // A double tap selects the word under the pen.
            const std::u16string& text = buffer_.Text();
            // In "one two" a tap at 5 grows to 4 and 7. A tap with blanks on both sides selects
            // nothing.
            size_t start = PositionAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            size_t end = start;
            while (start > 0 && !IsBlank(text[start - 1])) --start;
            while (end < text.size() && !IsBlank(text[end])) ++end;
            buffer_.Select(start, end);
            ScrollCaretIntoView();
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        }
        case WM_CONTEXTMENU:
            ShowContextMenu(lParam);
            return 0;
        case WM_COPY:
            Copy();
            return 0;
        case WM_CUT:
            Cut();
            return 0;
        case WM_PASTE:
            Paste();
            return 0;
        case WM_CLEAR:
            Clear();
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            if (!buffer_.CanUndo()) return FALSE;
            Undo();
            return TRUE;
        case EM_CANUNDO:
            return buffer_.CanUndo() ? TRUE : FALSE;
        case EM_EMPTYUNDOBUFFER:
            buffer_.EmptyUndo();
            return 0;
        case EM_GETSEL:
            return GetSelection(reinterpret_cast<DWORD*>(wParam), reinterpret_cast<DWORD*>(lParam));
        case EM_SETSEL:
            SetSelection(wParam, lParam);
            return 0;
        case EM_REPLACESEL: {
            const auto* text = reinterpret_cast<const WCHAR*>(lParam);
            // Null text deletes the selection. The read-only style is not consulted, as it
            // restrains the user and not the program. A wParam of 0 makes the change final and
            // also discards the earlier undo step.
            ReplaceSelection(text ? std::u16string_view(text) : std::u16string_view(), wParam != 0);
            return 0;
        }
        case EM_GETMODIFY:
            return modified_ ? TRUE : FALSE;
        case EM_SETMODIFY:
            modified_ = wParam != 0;
            return 0;
        case EM_GETLINECOUNT:
            return LRESULT(lines_.Count());
        case EM_LINEINDEX:
            return LineIndex(wParam);
        case EM_LINELENGTH:
            return LineLength(wParam);
        case EM_LINEFROMCHAR:
            return LineFromChar(wParam);
        case EM_GETLINE:
            return GetLine(wParam, reinterpret_cast<WCHAR*>(lParam));
        case EM_LIMITTEXT:
            // Text already longer than a new limit is kept; it just leaves no room for more.
            limit_ = wParam == 0 ? kLargestEditLimit : size_t(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return LRESULT(limit_);
        case EM_SETPASSWORDCHAR:
            if (Multiline()) return 0;
            passwordChar_ = WCHAR(wParam);
            // A character of 0 clears the style, and with it the block on Copy and Cut.
            SetStyleBit(ES_PASSWORD, passwordChar_ != 0);
            MarkLayoutStale();
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case EM_GETPASSWORDCHAR:
            return LRESULT(passwordChar_);
        case EM_SETREADONLY:
            SetStyleBit(ES_READONLY, wParam != 0);
            InvalidateRect(window_, nullptr, TRUE);
            return TRUE;
        case EM_GETRECT:
            if (auto* out = reinterpret_cast<RECT*>(lParam)) *out = format_;
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (const auto* rect = reinterpret_cast<const RECT*>(lParam)) {
                format_ = *rect;
                // Keeps WM_SIZE, WM_SETFONT and EM_SETMARGINS from replacing the rectangle, until
                // a null one brings back the default.
                formatSet_ = true;
            } else {
                formatSet_ = false;
                DefaultFormatRect();
            }
            MarkLayoutStale();
            if (message == EM_SETRECT) InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case EM_SETMARGINS:
            // The flags in wParam choose the sides to set; the left margin travels in the low word
            // and the right one in the high word.
            if (wParam & EC_LEFTMARGIN) leftMargin_ = LOWORD(DWORD(lParam));
            if (wParam & EC_RIGHTMARGIN) rightMargin_ = HIWORD(DWORD(lParam));
            if (!formatSet_) DefaultFormatRect();
            MarkLayoutStale();
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case EM_GETMARGINS:
            return LRESULT(MAKELONG(WORD(leftMargin_), WORD(rightMargin_)));
        case EM_GETFIRSTVISIBLELINE:
            if (Multiline()) return LRESULT(firstLine_);
            // For a single line the answer is the index of the first visible character, not a line
            // number.
            return LRESULT(PositionAt(POINT{format_.left, format_.top}));
        case EM_SCROLLCARET:
            ScrollCaretIntoView();
            return TRUE;
        case EM_LINESCROLL:
            if (!Multiline()) return FALSE;
            // wParam counts characters, not pixels: 3 at an average width of 6 scrolls by 18. A
            // negative count scrolls back, but not beyond 0.
            scrollX_ = std::max(0, scrollX_ + int(wParam) * averageWidth_);
            ScrollLines(long(lParam));
            InvalidateRect(window_, nullptr, TRUE);
            return TRUE;
        case EM_SCROLL:
            if (!Multiline()) return FALSE;
            return Scroll(wParam, true);
        case WM_VSCROLL:
        case WM_HSCROLL:
            // Scroll bar messages notify the parent afterwards; EM_SCROLL above returns the result
            // of Scroll and sends no notification from here.
            Scroll(wParam, message == WM_VSCROLL);
            NotifyParent(window_, message == WM_VSCROLL ? EN_VSCROLL : EN_HSCROLL);
            return 0;
        case EM_POSFROMCHAR: {
            // The platform answers -1 from the end of the text on.
            if (size_t(wParam) >= buffer_.Size()) return -1;
            const POINT at = PositionOf(size_t(wParam));
            // A character scrolled out of view can have negative coordinates, so the caller must
            // read both halves as signed.
            return LRESULT(MAKELONG(WORD(SHORT(at.x)), WORD(SHORT(at.y))));
        }
        case EM_CHARFROMPOS: {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const size_t position = PositionAt(at);
            // The character is in the low word and its line in the high word, each capped at
            // 65535.
            return LRESULT(MAKELONG(WORD(std::min<size_t>(position, 0xFFFF)),
                                    WORD(std::min<size_t>(lines_.LineOf(position), 0xFFFF))));
        }
        case WM_ENABLE:
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painting fills the background with the parent's brush
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace platform::controls
