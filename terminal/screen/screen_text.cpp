// Text and cursor operations of the text screen: writing characters with wrapping at the
// margin, cursor motion in display columns, tab stops, the saved cursor and the scroll region.
#include <algorithm>

#include "platform/codepage.h"
#include "terminal/screen/data_capture.h"
#include "terminal/screen/macro_runner.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/text_scan.h"

namespace {

// The longest piece WriteText widens into wideScratch_ in one go, so that buffer must hold at
// least this many units.
constexpr int32_t kScratchUnits = 512;

}  // namespace

// The answer is cached under the code page it was worked out for, so the conversion below runs
// again only after decoder.codePage has changed.
bool IDvScreenData_TextTerm::SelectAsciiFastPath() {
    if (asciiCodePage_ != decoder.codePage) {
        // Decide once per code page whether printable ASCII bytes decode to themselves.
        asciiCodePage_ = decoder.codePage;
        char bytes[0x5F];
        WCHAR wide[0x5F];
        for (int i = 0; i < 0x5F; ++i) bytes[i] = char(0x20 + i);
        // UTF-7 is ruled out without a test because a '+' there opens an encoded run, so a byte's
        // meaning depends on its neighbours. Elsewhere the call must yield exactly one unit per
        // byte; a failed call returns 0 and turns the fast path off too.
        asciiIdentity_ = decoder.codePage != int32_t(CP_UTF7) &&
                         MultiByteToWideChar(UINT(decoder.codePage), 0, bytes, 0x5F, wide, 0x5F) == 0x5F;
        for (int i = 0; asciiIdentity_ && i < 0x5F; ++i) asciiIdentity_ = wide[i] == WCHAR(0x20 + i);
    }
    return asciiIdentity_;
}

// Returns whether any text reached the screen. With 600 bytes and the first non-ASCII byte at
// offset 550, the first 512 go through the fast path and the other 88 through the decoder. If the
// decoder then yields nothing, the result is still true because of the first piece.
bool IDvScreenData_TextTerm::WriteText(const char* bytes, int32_t n) {
    if (n <= 0) return false;
    if (IDvDataCapture* capture = Capture()) capture->AppendText(bytes, n);
    // New text may land inside a selection: the view drops it at its next paint.
    if (HasSelectionLines()) clearSelectionPending = 1;
    bool insert = (mode & MODE_INSERT) != 0;
    bool wrap = (mode & MODE_AUTOWRAP) != 0;
    bool wrote = false;
    // While the decoder holds the start of an unfinished character, the next byte may belong to
    // it, so even plain ASCII has to go through the decoder then.
    if (!decoder.HasPending() && SelectAsciiFastPath()) {
        // ASCII text is widened directly, piece by piece; the first piece with a byte of 0x80 or
        // above hands the rest to the decoder.
        int32_t done = 0;
        while (done < n) {
            int32_t piece = std::min(n - done, kScratchUnits);
            if (!WidenAscii(reinterpret_cast<const uint8_t*>(bytes + done), piece, wideScratch_)) break;
            if (IDvMacroRunner* runner = MacroRunner()) runner->MatchReceivedText(wideScratch_, piece);
            WriteCells(wideScratch_, piece, attr, insert, wrap, true);
            done += piece;
        }
        if (done == n) return true;
        bytes += done;
        n -= done;
        wrote = done > 0;
    }
    const WCHAR* wide = nullptr;
    int32_t count = decoder.Decode(&wide, bytes, n);
    if (count <= 0 || wide == nullptr) return wrote;
    if (IDvMacroRunner* runner = MacroRunner()) runner->MatchReceivedText(wide, count);
    WriteCells(wide, count, attr, insert, wrap, true);
    return true;
}

// The whole run is first written into the cursor's line, past the margin if need be, and the loop
// then moves the excess down line by line. With 80 columns, autowrap and 100 one-cell characters
// written at the end of a 70-character line, the line grows to 170; 90 move to the next line, 10
// of those to the one after, and cursorIndex goes 170, 90, 10.
void IDvScreenData_TextTerm::WriteCells(const WCHAR* chars, int32_t n, const IDvCellAttribute& attribute,
                                        bool insert, bool wrap, bool advance) {
    if (n <= 0) return;
    IDvScreenLine* line = cursorLine;
    uint8_t index = line->LookupAttribute(attribute);
    line->Write(cursorIndex, chars, n, index, nullptr, insert);
    if (advance) {
        // Saturates at INT32_MAX, since a signed overflow would be undefined.
        cursorIndex = n > INT32_MAX - cursorIndex ? INT32_MAX : cursorIndex + n;
        halfCell = 0;
    }
    line->flags &= uint8_t(~LINE_AT_MARGIN);
    for (;;) {
        line = cursorLine;
        int32_t cells = 0;
        int32_t k = line->FitCount(columns, tabStops, &cells);
        if (line->length <= k) {
            // Everything fits; a line that fills the margin with the cursor after it waits for
            // the next character to wrap.
            if (cells >= columns && cursorIndex >= line->length && line->length > 0) {
                if (wrap) {
                    line->flags |= LINE_AT_MARGIN;
                } else {
                    cursorIndex = line->length - 1;
                    halfCell = 0;
                }
            }
            return;
        }
        // With wrapping on, this is the case of a cursor still within the part that fits: inserted
        // text has pushed the old tail out, and that tail is cut, not wrapped.
        if (!wrap || cursorIndex <= k) {
            // Text pushed past the margin is lost; without wrapping the last column is
            // overwritten by further text.
            bool overflowed = cursorIndex > k;
            line->Cut(k);
            if (cursorIndex >= k) {
                if (wrap) {
                    line->flags |= LINE_AT_MARGIN;
                } else {
                    // The last column shows the last character written, however the text was
                    // split into runs.
                    if (overflowed && advance && CharacterCells(chars[n - 1]) == 1) {
                        // The index came from this line's LookupAttribute and is still valid here,
                        // because without wrapping the loop never moves on to another line. A
                        // character wider than one cell is left out, as it would not fit in the
                        // last column.
                        line->Write(k - 1, chars + n - 1, 1, index, nullptr, false);
                    }
                    cursorIndex = k - 1;
                    halfCell = 0;
                }
            }
            return;
        }
        bool onlyTabs = true;
        for (int32_t j = k; onlyTabs && j < line->length; ++j) onlyTabs = line->text[j] == CHAR_TAB;
        if (onlyTabs) {
            // Tabs that straddle the margin are dropped rather than carried to the next line.
            line->Cut(k);
            cursorIndex = k;
            line->flags |= LINE_AT_MARGIN;
            return;
        }
        int32_t top, bottom;
        RegionRows(&top, &bottom);
        if (top == bottom && cursorRow == bottom) {
            // A one-row region scrolls the line itself away: its overflow is carried over on a
            // detached line.
            IDvScreenLine* carried = IDvScreenLine::Create(nullptr);
            if (carried == nullptr) {
                line->Cut(k);
                cursorIndex = k;
                line->flags |= LINE_AT_MARGIN;
                return;
            }
            // The tail has to leave the line before LineFeed scrolls it away. After that the old
            // line is not touched again; the next pass fetches cursorLine anew.
            line->MoveTail(k, carried);
            LineFeed(1, true, false);
            carried->MoveTail(0, cursorLine);
            IDvScreenLine::Free(carried);
            cursorIndex -= k;
            continue;
        }
        LineFeed(1, true, false);
        // The line feed left the cursor on the same line, so there is nowhere to carry the excess:
        // it is cut and the loop ends.
        if (cursorLine == line) {
            line->Cut(k);
            cursorIndex = k;
            line->flags |= LINE_AT_MARGIN;
            return;
        }
        line->MoveTail(k, cursorLine);
        line->flags &= uint8_t(~LINE_AT_MARGIN);
        // The cursor keeps its place in the moved text, whose first character was at index k and
        // is now at 0.
        cursorIndex -= k;
    }
}

// A display column, which differs from cursorIndex once the line holds tabs or wide characters.
// halfCell adds the offset for a cursor that is not at its character's first cell.
int32_t IDvScreenData_TextTerm::CursorColumn() const {
    return cursorLine->ColumnOf(cursorIndex) + halfCell;
}

void IDvScreenData_TextTerm::CursorRight(int32_t n) {
    int32_t column = CursorColumn();
    if (column >= columns - 1) return;
    // Compares n with the room left instead of adding first, so a huge count cannot overflow. With
    // 80 columns, 10 steps from column 75 end at 79.
    int32_t target = n > columns - 1 - column ? columns - 1 : column + n;
    cursorIndex = cursorLine->IndexAtColumn(target, &halfCell);
}

// A negative count means the start of the line.
void IDvScreenData_TextTerm::CursorLeft(int32_t n) {
    if (n < 0) {
        cursorIndex = 0;
        halfCell = 0;
        return;
    }
    int32_t column = CursorColumn();
    int32_t target = n > column ? 0 : column - n;
    cursorIndex = cursorLine->IndexAtColumn(target, &halfCell);
}

void IDvScreenData_TextTerm::Backspace() {
    IDvScreenLine* line = cursorLine;
    if ((line->flags & LINE_AT_MARGIN) != 0) {
        // A cursor waiting past the margin counts as being on the last column. With 80 columns it
        // is first put at column 79, then moved one left to 78 if the characters there are one
        // cell wide.
        if (CursorColumn() >= columns) {
            int32_t half = 0;
            cursorIndex = line->IndexAtColumn(columns - 1, &half);
            halfCell = 0;
        }
        line->flags &= uint8_t(~LINE_AT_MARGIN);
        CursorLeft(1);
    } else if (cursorIndex == 0 && halfCell == 0 && cursorRow > 0 && line->prev != nullptr &&
               (line->prev->flags & LINE_WRAPPED) != 0) {
        MoveUp(1);
        cursorIndex = cursorLine->length > 0 ? cursorLine->length - 1 : 0;
        halfCell = 0;
    } else {
        CursorLeft(1);
    }
}

void IDvScreenData_TextTerm::HorizontalTab() {
    // Past the end of the text a tab character is stored in the line; within the text the cursor
    // only moves, so existing characters stay.
    if (cursorIndex >= cursorLine->length) {
        const WCHAR tab = CHAR_TAB;
        WriteCells(&tab, 1, attr, (mode & MODE_INSERT) != 0, (mode & MODE_AUTOWRAP) != 0, true);
        return;
    }
    int32_t column = CursorColumn();
    int32_t target = tabStops.Next(column);
    if (target > columns - 1) target = columns - 1;
    if (target <= column) return;
    cursorIndex = cursorLine->IndexAtColumn(target, &halfCell);
}

// Needs at least one row and one column, as std::clamp is undefined when its upper bound is below
// the lower. The row is settled first because the column is looked up in the line the cursor ends
// on.
void IDvScreenData_TextTerm::MoveCursor(int32_t column, int32_t row) {
    row = std::clamp(row, 0, rows - 1);
    if (row > cursorRow) {
        MoveDown(row - cursorRow);
    } else if (row < cursorRow) {
        MoveUp(cursorRow - row);
    }
    column = std::clamp(column, 0, columns - 1);
    cursorIndex = cursorLine->IndexAtColumn(column, &halfCell);
}

void IDvScreenData_TextTerm::SetTabStop() {
    tabStops.Set(CursorColumn());
    // Tabs stay in the lines as characters and are laid out by the current stops, so a change can
    // shift text on any row.
    mode |= MODE_REPAINT_ALL;
}

void IDvScreenData_TextTerm::ClearTabStop() {
    tabStops.Clear(CursorColumn());
    mode |= MODE_REPAINT_ALL;
}

void IDvScreenData_TextTerm::ClearAllTabStops() {
    tabStops.ClearAll();
    mode |= MODE_REPAINT_ALL;
}

void IDvScreenData_TextTerm::SaveCursor() {
    savedCursor.column = CursorColumn();
    savedCursor.row = cursorRow;
    savedCursor.activeSet = activeSet;
    savedCursor.g0 = g0;
    savedCursor.g1 = g1;
    savedCursor.charset = attr.charset;
    savedCursor.attributes = attr.attributes;
    savedCursor.mode = mode;
    savedCursor.valid = true;
}

void IDvScreenData_TextTerm::RestoreCursor() {
    if (!savedCursor.valid) return;
    // MoveCursor clamps, so a position saved on a larger screen ends up at the edge of a smaller
    // one. The saved state stays valid and can be restored again.
    MoveCursor(savedCursor.column, savedCursor.row);
    activeSet = savedCursor.activeSet;
    g0 = savedCursor.g0;
    g1 = savedCursor.g1;
    attr.charset = savedCursor.charset;
    attr.attributes = savedCursor.attributes;
    constexpr uint16_t kRestored = MODE_AUTOWRAP | MODE_ORIGIN;
    // The whole mode word was saved, but only autowrap and origin mode are taken back; the other
    // bits keep their current values.
    mode = uint16_t((mode & ~kRestored) | (savedCursor.mode & kRestored));
}

// Gives the stored values as they are, with -1 for an unset edge; RegionRows turns them into
// usable rows.
bool IDvScreenData_TextTerm::GetScrollRegion(int32_t* top, int32_t* bottom) const {
    if (top != nullptr) *top = regionTop;
    if (bottom != nullptr) *bottom = regionBottom;
    return regionTop != -1 || regionBottom != -1;
}

void IDvScreenData_TextTerm::SetScrollRegion(int32_t top, int32_t bottom) {
    regionTop = top;
    regionBottom = bottom;
}

// Clamps at each use, so the stored region may be unset or exceed the screen. With 24 rows, 5 and
// 30 give rows 5 to 23, -1 and -1 give 0 to 23, and 10 and 4 give the single row 4.
void IDvScreenData_TextTerm::RegionRows(int32_t* top, int32_t* bottom) const {
    int32_t b = regionBottom > 0 && regionBottom < rows - 1 ? regionBottom : rows - 1;
    int32_t t = regionTop > 0 ? regionTop : 0;
    *top = t > b ? b : t;
    *bottom = b;
}

// Extracts a folder from a window title: "host: ~/src" gives "./src". Once a fixed folder has been
// set, ordinary titles no longer change it.
void IDvScreenData_TextTerm::SetTitleFolder(const IDvWideString& title, bool fixed) {
    if (fixed) {
        remoteFolder.Assign(title.Text(), title.length);
        remoteFolderFixed = 1;
        return;
    }
    if (remoteFolderFixed != 0 || title.length == 0) return;
    const WCHAR* text = title.Text();
    int32_t length = title.length;
    int32_t start = -1;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'/') {
            start = i > 0 && text[i - 1] == u'~' ? i - 1 : i;
            break;
        }
    }
    // Without any slash the last '~' is taken, so "host: ~" still gives a folder, ".".
    if (start < 0) {
        for (int32_t i = length - 1; i >= 0; --i) {
            if (text[i] == u'~') {
                start = i;
                break;
            }
        }
    }
    if (start < 0) {
        remoteFolder.Assign(nullptr, 0);
        return;
    }
    int32_t end = length;
    // A title padded with a space at both ends loses the trailing one, which would otherwise
    // become part of the folder.
    if (text[0] == u' ' && end > start && text[end - 1] == u' ') --end;
    remoteFolder.Assign(text + start, end - start);
    WCHAR* folder = remoteFolder.data;
    // Only a '~' standing alone or before a slash is replaced; a name such as "~abc" is kept.
    if (folder != nullptr && folder[0] == u'~' && (remoteFolder.length == 1 || folder[1] == u'/'))
        folder[0] = u'.';
}

const char* IDvScreenData_TextTerm::NewlineText() const {
    // All three bits are compared together, so a setting with both CR and LF, or with neither,
    // falls through to "\r\n". MODE_NEWLINE takes precedence over the setting.
    uint16_t remote = newlineMode & (NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR | NEWLINE_REMOTE_LF);
    if ((mode & MODE_NEWLINE) != 0 || remote == (NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR)) return "\r";
    if (remote == (NEWLINE_REMOTE_SET | NEWLINE_REMOTE_LF)) return "\n";
    return "\r\n";
}
