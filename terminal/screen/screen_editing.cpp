// Line-level editing of the text screen: line feeds and scroll regions, erasing, inserting and
// deleting lines and characters, the alignment fill, the line limit and the end of a chunk.
#include <algorithm>

#include "terminal/screen/screen_data_textterm.h"

namespace {

constexpr int32_t kBlankPiece = 256;

struct BlankRun {
    WCHAR units[kBlankPiece];
    BlankRun() { std::fill(units, units + kBlankPiece, CHAR_BLANK); }
};
const BlankRun kBlanks;

}  // namespace

// The current attribute is used for erased cells only when it has a background set. Callers test
// colorFlags against 0 to decide whether blanks must be stored or the line can simply be left
// short.
IDvCellAttribute IDvScreenData_TextTerm::EraseAttribute() const {
    return (attr.colorFlags & COLOR_BG_SET) != 0 ? attr : IDvCellAttribute{};
}

// Counts from the cursor line, so cursorLine and cursorRow must agree here. The result is null
// when the list ends before the row is reached.
IDvScreenLine* IDvScreenData_TextTerm::LineAtRow(int32_t row) const {
    IDvScreenLine* line = cursorLine;
    for (int32_t r = cursorRow; line != nullptr && r < row; ++r) line = line->next;
    for (int32_t r = cursorRow; line != nullptr && r > row; --r) line = line->prev;
    return line;
}

bool IDvScreenData_TextTerm::CaretInView() const {
    return cursorLineIndex >= viewTopIndex && cursorLineIndex - viewTopIndex < visibleRows;
}

// Returns the rows really moved, fewer than m when no new line can be had. Neither the area's
// height nor the scroll region is checked, so callers must bound m.
int32_t IDvScreenData_TextTerm::MoveDown(int32_t m) {
    int32_t moved = 0;
    while (moved < m) {
        IDvScreenLine* next = cursorLine->next;
        if (next == nullptr) {
            next = NewLine();
            if (next == nullptr) break;
            next->prev = lastLine;
            lastLine->next = next;
            lastLine = next;
        }
        cursorLine = next;
        ++cursorRow;
        ++cursorLineIndex;
        ++moved;
    }
    return moved;
}

int32_t IDvScreenData_TextTerm::MoveUp(int32_t m) {
    int32_t moved = 0;
    while (moved < m && cursorRow > 0 && cursorLine->prev != nullptr) {
        cursorLine = cursorLine->prev;
        --cursorRow;
        --cursorLineIndex;
        ++moved;
    }
    return moved;
}

// Links new lines in front of at, or behind the last line when at is null, and returns the
// topmost. When memory runs out *made is below n, and callers must go on with that number.
IDvScreenLine* IDvScreenData_TextTerm::InsertLinesBefore(IDvScreenLine* at, int32_t atIndex, int32_t n,
                                                         bool coloured, int32_t* made) {
    IDvCellAttribute erase = EraseAttribute();
    IDvScreenLine* first = nullptr;
    int32_t count = 0;
    for (; count < n; ++count) {
        IDvScreenLine* line = NewLine();
        if (line == nullptr) break;
        if (coloured) line->Fill(0, columns, CHAR_BLANK, line->LookupAttribute(erase));
        if (at == nullptr) {
            line->prev = lastLine;
            lastLine->next = line;
            lastLine = line;
        } else {
            line->next = at;
            line->prev = at->prev;
            if (at->prev != nullptr) at->prev->next = line;
            at->prev = line;
        }
        if (first == nullptr) first = line;
    }
    *made = count;
    if (count == 0 || at == nullptr) return first;
    if (at == firstLine) firstLine = first;
    // Indexes count from the start of the list. With two lines put in at index 10, a view top at
    // 15 becomes 17, while a view that began at 10 stays at 10 and shows the new lines first.
    if (cursorLineIndex >= atIndex) cursorLineIndex += count;
    if (viewTop == at) {
        viewTop = first;
    } else if (viewTopIndex > atIndex) {
        viewTopIndex += count;
    }
    return first;
}

// Stops at the last remaining line, so cursorLine and viewTop have a line to move to. Whichever of
// them loses its line steps to the next one, or to the previous one at the end of the list.
void IDvScreenData_TextTerm::FreeLines(IDvScreenLine* from, int32_t fromIndex, int32_t n) {
    IDvScreenLine* line = from;
    int32_t freed = 0;
    bool cursorFreed = false;
    bool viewFreed = false;
    while (freed < n && line != nullptr && lineCount > 1) {
        IDvScreenLine* next = line->next;
        IDvScreenLine* prev = line->prev;
        if (line == firstLine) firstLine = next;
        if (line == lastLine) lastLine = prev;
        if (line == cursorLine) {
            cursorLine = next != nullptr ? next : prev;
            cursorFreed = true;
        }
        if (line == viewTop) {
            viewTop = next != nullptr ? next : prev;
            viewFreed = true;
        }
        ReleaseLine(line);
        line = next;
        ++freed;
    }
    // A line that took the place of freed ones has index fromIndex, or fromIndex - 1 when the
    // freed lines were the last of the list.
    int32_t landing = line != nullptr ? fromIndex : fromIndex - 1;
    if (cursorFreed && (cursorLine == line || line == nullptr)) {
        cursorLineIndex = landing;
    } else if (cursorLineIndex >= fromIndex + freed) {
        cursorLineIndex -= freed;
    }
    if (viewFreed && (viewTop == line || line == nullptr)) {
        viewTopIndex = landing;
    } else if (viewTopIndex >= fromIndex + freed) {
        viewTopIndex -= freed;
    }
}

// Moves down and scrolls the region for the rows beyond its bottom: from row 20 with bottom 23 and
// n 5, it moves 3 and scrolls 2. A cursor below the region stops at the last row.
bool IDvScreenData_TextTerm::LineFeed(int32_t n, bool scroll, bool keepColumn) {
    // A column past the margin does not exist on another line.
    int32_t column = keepColumn ? std::min(CursorColumn(), columns - 1) : 0;
    int32_t top, bottom;
    RegionRows(&top, &bottom);
    bool moved;
    if (cursorRow > bottom) {
        moved = MoveDown(std::min(n, rows - 1 - cursorRow)) > 0;
    } else if (n > bottom - cursorRow) {
        int32_t excess = n - (bottom - cursorRow);
        moved = MoveDown(bottom - cursorRow) > 0;
        // ScrollRegionUp takes the cursor line for the region's bottom line, so it must not run
        // when MoveDown stopped early for lack of memory.
        if (scroll && cursorRow == bottom) {
            ScrollRegionUp(excess, top, bottom);
            moved = true;
        }
    } else {
        moved = MoveDown(n) > 0;
    }
    halfCell = 0;
    if (keepColumn) cursorIndex = cursorLine->IndexAtColumn(column, &halfCell);
    return moved;
}

// The cursor must be on row bottom. New lines go in below it and the cursor line becomes the last
// of them while cursorRow stays; since rows are counted from the cursor, that alone shifts the
// text up.
void IDvScreenData_TextTerm::ScrollRegionUp(int32_t s, int32_t top, int32_t bottom) {
    s = std::min(s, bottom - top + 1);
    bool whole = top == 0 && bottom == rows - 1;
    int32_t topIndex = cursorLineIndex - (bottom - top);
    IDvScreenLine* topLine = whole ? nullptr : LineAtRow(top);
    int32_t made = 0;
    IDvScreenLine* first = InsertLinesBefore(cursorLine->next, cursorLineIndex + 1, s, false, &made);
    if (made == 0) return;
    IDvScreenLine* last = first;
    for (int32_t i = 1; i < made; ++i) last = last->next;
    cursorLine = last;
    cursorLineIndex += made;
    if (!whole && topLine != nullptr) {
        // Inside a region the lines leaving its top are deleted; the whole area keeps them as
        // history.
        FreeLines(topLine, topIndex, made);
        mode |= MODE_REPAINT_VIEW;
    }
}

// Mirror of LineFeed: rows beyond the region's top become lines inserted there. A cursor above the
// region stops at row 0 without scrolling.
bool IDvScreenData_TextTerm::ReverseLineFeed(int32_t n, bool scroll, bool keepColumn) {
    int32_t column = keepColumn ? std::min(CursorColumn(), columns - 1) : 0;
    int32_t top, bottom;
    RegionRows(&top, &bottom);
    bool moved;
    if (cursorRow < top) {
        moved = MoveUp(std::min(n, cursorRow)) > 0;
    } else if (n > cursorRow - top) {
        int32_t excess = n - (cursorRow - top);
        moved = MoveUp(cursorRow - top) > 0;
        if (scroll) {
            InsertLines(excess);
            moved = true;
        }
    } else {
        moved = MoveUp(n) > 0;
    }
    halfCell = 0;
    if (keepColumn) cursorIndex = cursorLine->IndexAtColumn(column, &halfCell);
    return moved;
}

// With the cursor on row 5, bottom 10 and n 2, rows 5 to 8 move to rows 7 to 10, and the old rows
// 9 and 10, found at bottom + 1, are freed.
void IDvScreenData_TextTerm::InsertLines(int32_t n) {
    int32_t top, bottom;
    RegionRows(&top, &bottom);
    if (cursorRow < top || cursorRow > bottom) return;
    n = std::min(n, bottom - cursorRow + 1);
    int32_t atIndex = cursorLineIndex;
    int32_t made = 0;
    IDvScreenLine* first = InsertLinesBefore(cursorLine, atIndex, n, EraseAttribute().colorFlags != 0, &made);
    if (made == 0) return;
    cursorLine = first;
    cursorLineIndex = atIndex;
    IDvScreenLine* pushedOut = LineAtRow(bottom + 1);
    if (pushedOut != nullptr) FreeLines(pushedOut, cursorLineIndex + (bottom + 1 - cursorRow), made);
    mode |= MODE_REPAINT_VIEW;
}

// Blank lines go in below the region's bottom before as many are freed from the cursor down. This
// way FreeLines still finds a line for the cursor at the same index, and rows below the region do
// not move.
void IDvScreenData_TextTerm::DeleteLines(int32_t n) {
    int32_t top, bottom;
    RegionRows(&top, &bottom);
    if (cursorRow < top || cursorRow > bottom) return;
    n = std::min(n, bottom - cursorRow + 1);
    IDvScreenLine* bottomLine = LineAtRow(bottom);
    IDvScreenLine* at = bottomLine != nullptr ? bottomLine->next : nullptr;
    int32_t atIndex = bottomLine != nullptr ? cursorLineIndex + (bottom - cursorRow) + 1 : lineCount;
    int32_t made = 0;
    InsertLinesBefore(at, atIndex, n, EraseAttribute().colorFlags != 0, &made);
    FreeLines(cursorLine, cursorLineIndex, made);
    mode |= MODE_REPAINT_VIEW;
}

// Cutting is enough without a colour. A coloured erase fills to the right margin: with 80 columns
// and i at column 30, it stores 50 blanks.
void IDvScreenData_TextTerm::EraseLineToEnd(IDvScreenLine* line, int32_t i) {
    IDvCellAttribute erase = EraseAttribute();
    line->Cut(i);
    if (erase.colorFlags != 0) {
        int32_t n = columns - line->ColumnOf(i);
        if (n > 0) line->Fill(i, n, CHAR_BLANK, line->LookupAttribute(erase));
    }
    line->flags = uint8_t((line->flags & ~(LINE_WRAPPED | LINE_AT_MARGIN)) | LINE_DIRTY);
}

// Erases up to and including i. The text behind must keep its column, so the part is measured in
// columns before it is deleted: a wide and a narrow character give way to 3 blanks.
void IDvScreenData_TextTerm::EraseLineFromStart(IDvScreenLine* line, int32_t i) {
    IDvCellAttribute erase = EraseAttribute();
    if (erase.colorFlags == 0 && i + 1 >= line->length) {
        line->Cut(0);
    } else {
        int32_t cells = line->ColumnOf(i + 1);
        line->Delete(0, std::min(i + 1, line->length));
        // Looked up after the deletion, so that a full attribute table can take back the entries
        // of the deleted cells.
        uint8_t index = line->LookupAttribute(erase);
        while (cells > 0) {
            int32_t piece = std::min(cells, kBlankPiece);
            if (!line->Write(0, kBlanks.units, piece, index, nullptr, true)) break;
            cells -= piece;
        }
    }
    line->flags = uint8_t((line->flags & ~(LINE_WRAPPED | LINE_AT_MARGIN)) | LINE_DIRTY);
}

void IDvScreenData_TextTerm::EraseWholeLine(IDvScreenLine* line) {
    IDvCellAttribute erase = EraseAttribute();
    // Clear drops the attribute table, so an index looked up before it would be void.
    line->Clear();
    if (erase.colorFlags != 0) line->Fill(0, columns, CHAR_BLANK, line->LookupAttribute(erase));
}

void IDvScreenData_TextTerm::EraseInLine(int m) {
    if (m == 1) {
        EraseLineFromStart(cursorLine, cursorIndex);
    } else if (m == 2) {
        EraseWholeLine(cursorLine);
    } else {
        EraseLineToEnd(cursorLine, cursorIndex);
    }
}

void IDvScreenData_TextTerm::EraseInDisplay(int m) {
    // Erasing to the end from the top left corner is a full erase, so it too leaves the old text
    // in the history.
    if (m == 0 && cursorRow == 0 && cursorIndex == 0 && halfCell == 0) m = 2;
    if (m == 2) {
        StartFreshPage();
    } else if (m == 1) {
        EraseLineFromStart(cursorLine, cursorIndex);
        IDvScreenLine* line = cursorLine->prev;
        for (int32_t r = cursorRow - 1; r >= 0 && line != nullptr; --r, line = line->prev)
            EraseWholeLine(line);
    } else {
        // Lines down to the last row exist, so that a coloured erase reaches them.
        int32_t missing = (rows - 1 - cursorRow) - (lineCount - 1 - cursorLineIndex);
        int32_t made = 0;
        // With 24 rows, cursor row 10, 50 lines and cursor index 45, 13 lines are needed below the
        // cursor and 4 exist, so 9 are appended.
        if (missing > 0) InsertLinesBefore(nullptr, lineCount, missing, false, &made);
        EraseLineToEnd(cursorLine, cursorIndex);
        IDvScreenLine* line = cursorLine->next;
        for (int32_t r = cursorRow + 1; r < rows && line != nullptr; ++r, line = line->next)
            EraseWholeLine(line);
    }
}

void IDvScreenData_TextTerm::StartFreshPage() {
    // The old screen stays readable in the history above the new page.
    int32_t made = 0;
    IDvScreenLine* top = InsertLinesBefore(nullptr, lineCount, 1, false, &made);
    if (top == nullptr) {
        // No memory for a new page: blank the area in place instead.
        IDvScreenLine* line = LineAtRow(0);
        for (int32_t r = 0; r < rows && line != nullptr; ++r, line = line->next) EraseWholeLine(line);
        return;
    }
    viewTop = top;
    viewTopIndex = lineCount - 1;
    cursorLine = top;
    cursorLineIndex = viewTopIndex;
    int32_t row = cursorRow;
    // The cursor keeps its row on the new page: counting restarts at 0 and MoveDown appends the
    // lines down to the old row.
    cursorRow = 0;
    MoveDown(row);
    IDvCellAttribute erase = EraseAttribute();
    if (erase.colorFlags != 0) {
        int32_t missing = rows - (lineCount - viewTopIndex);
        if (missing > 0) InsertLinesBefore(nullptr, lineCount, missing, false, &made);
        IDvScreenLine* line = top;
        for (int32_t r = 0; r < rows && line != nullptr; ++r, line = line->next) EraseWholeLine(line);
    }
    if (columns != widestLine && horizontalOffset == 0) widestLine = columns;
    mode |= MODE_REPAINT_VIEW;
}

void IDvScreenData_TextTerm::InsertBlanks(int32_t n) {
    n = std::min(n, columns);
    while (n > 0) {
        int32_t piece = std::min(n, kBlankPiece);
        WriteCells(kBlanks.units, piece, IDvCellAttribute{}, true, false, false);
        n -= piece;
    }
}

// n counts columns, but whole characters go: with n 3 and two wide characters at the cursor, both
// are deleted and cells is 4. With a background set, as many coloured blanks are added at the end.
void IDvScreenData_TextTerm::DeleteChars(int32_t n) {
    IDvScreenLine* line = cursorLine;
    int32_t cells = 0;
    int32_t end = cursorIndex;
    while (end < line->length && cells < n) {
        cells += line->text[end] == CHAR_TAB ? 1 : CharacterCells(line->text[end]);
        ++end;
    }
    if (end > cursorIndex) line->Delete(cursorIndex, end - cursorIndex);
    line->flags &= uint8_t(~LINE_AT_MARGIN);
    if ((attr.colorFlags & COLOR_BG_SET) != 0 && cells > 0) {
        line->Fill(line->length, cells, CHAR_BLANK, line->LookupAttribute(attr));
    }
}

void IDvScreenData_TextTerm::FillScreen(WCHAR ch) {
    MoveCursor(0, 0);
    for (;;) {
        cursorLine->Clear();
        cursorLine->Fill(0, columns, ch, DEFAULT_ATTRIBUTE_INDEX);
        // Without scrolling, LineFeed returns false once the cursor cannot go further down, which
        // ends the loop.
        if (!LineFeed(1, false, false)) break;
    }
    MoveCursor(0, 0);
}

// A negative limit means none. Lines from the area's top down are kept whatever the limit: with a
// limit of 10 and 24 such lines, 24 stay.
void IDvScreenData_TextTerm::ApplyHistoryLimit() {
    if (lineLimit < 0 || lineCount <= lineLimit) return;
    int32_t keep = std::max({lineLimit, cursorRow + 1, lineCount - AreaTopIndex()});
    int32_t excess = lineCount - keep;
    if (excess <= 0) return;
    // Compared before FreeLines changes firstLine. A view on the very first line goes to the
    // cursor; one elsewhere among the freed lines lands on the new first line.
    bool viewOnFirst = viewTop == firstLine;
    bool viewFreed = viewTopIndex < excess;
    FreeLines(firstLine, 0, excess);
    if (viewFreed && viewOnFirst) {
        int32_t back = std::min(cursorRow, visibleRows - 1);
        IDvScreenLine* line = cursorLine;
        for (int32_t i = 0; i < back && line->prev != nullptr; ++i) line = line->prev;
        viewTop = line;
        viewTopIndex = cursorLineIndex - back;
        InvalidateWindow();
    }
}

// A line is reached only by walking links. With the view at 0, the cursor at 4990 and target 4976,
// 14 steps back from the cursor replace 4976 forward.
void IDvScreenData_TextTerm::ScrollViewTo(int32_t newTopIndex) {
    newTopIndex = std::clamp(newTopIndex, 0, lineCount - 1);
    int32_t delta = newTopIndex - viewTopIndex;
    if (delta == 0) return;
    // Walk from whichever of the view top and the cursor line is nearer.
    IDvScreenLine* line = viewTop;
    int32_t steps = delta;
    int32_t fromCursor = newTopIndex - cursorLineIndex;
    if ((fromCursor < 0 ? -fromCursor : fromCursor) < (delta < 0 ? -delta : delta)) {
        line = cursorLine;
        steps = fromCursor;
    }
    for (int32_t i = 0; i < steps && line->next != nullptr; ++i) line = line->next;
    for (int32_t i = 0; i > steps && line->prev != nullptr; --i) line = line->prev;
    viewTop = line;
    viewTopIndex = newTopIndex;
    ScrollWindowLines(delta);
}

void IDvScreenData_TextTerm::BeginUpdate(IDvUpdateRecord* record) {
    record->caretInView = CaretInView();
    record->cursorLine = cursorLine;
    record->viewTopIndex = viewTopIndex;
    record->lineCount = lineCount;
}

// The caller must hold lock, which is left here. bringBack is decided before the view follows the
// area, and the history is trimmed only after the repaint, when the view or the line count has
// changed.
void IDvScreenData_TextTerm::EndUpdate(const IDvUpdateRecord& record, bool changed) {
    constexpr uint16_t kRepaintBits = MODE_REPAINT_VIEW | MODE_REPAINT_ALL;
    if (changed || (mode & kRepaintBits) != 0) {
        bool bringBack = record.caretInView &&
                         (cursorLine != record.cursorLine || (cursorLine->flags & LINE_DIRTY) != 0) &&
                         !CaretInView();
        // The view follows output only if it reached the end of the list before, or a scroll
        // region is set. With view top 76, 24 visible rows and area top 78, it scrolls by 2.
        if (record.viewTopIndex + rows >= record.lineCount || GetScrollRegion(nullptr, nullptr)) {
            int32_t areaTop = AreaTopIndex();
            if (viewTopIndex < areaTop && areaTop < viewTopIndex + visibleRows) ScrollViewTo(areaTop);
        }
        if (repaintPending == 0) RepaintLines((mode & kRepaintBits) != 0);
        mode &= uint16_t(~kRepaintBits);
        if (bringBack) ScrollViewTo(cursorLineIndex - std::min(cursorRow, visibleRows - 1));
    }
    if (viewTopIndex != record.viewTopIndex || lineCount != record.lineCount) ApplyHistoryLimit();
    Refresh();
    LeaveCriticalSection(&lock);
    // Read after leaving: a paint refused up to the leave has set the flag by now (Paint).
    if (repaintPending != 0) InvalidateWindow();
}
