// Finding text in the screen's lines, and the visible rows as text for other parts.
#include <algorithm>
#include <vector>

#include "platform/text.h"
#include "terminal/screen/screen_data_textterm.h"

namespace {

// Searches the linked screen lines for text and copies the visible rows out as strings. FindText
// folds the search text once, lets Pattern test one position after another in the chosen
// direction, then selects the match and scrolls to it if it is out of view. A match has to lie
// within one line, and the search stops at the first or last line without wrapping round. Both
// screen methods hold the screen lock while they walk the lines.
WCHAR LowerUnit(WCHAR c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? WCHAR(c + 0x20) : c;
    // CharLowerW takes a single character in place of a string pointer when the upper bits are
    // zero, and returns the converted character the same way.
    return WCHAR(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t(c)))));
}

WCHAR UpperUnit(WCHAR c) {
    return WCHAR(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(c)))));
}

bool IsWordUnit(WCHAR c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // Beyond ASCII a letter is recognised by having two cases, so a character without case, such
    // as a CJK ideograph, ends a word just as a space or an underscore does.
    return LowerUnit(c) != UpperUnit(c);
}

// The DEC special graphics characters 'j' to 'z' as the Unicode characters they draw.
constexpr WCHAR kDecGraphics[] = {
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x0020, 0x0020, 0x2500, 0x0020,
    0x0020, 0x251C, 0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265,
};
constexpr uint8_t kDecSpecialGraphics = 3;

// Borrows the search text, which must outlive the pattern. The folded copy is filled only for a
// search that ignores case, and MatchesAt reads it only then.
struct Pattern {
    const WCHAR* text;
    int32_t length;
    bool caseSensitive;
    bool wholeWord;
    std::vector<WCHAR> folded;

    bool MatchesAt(const IDvScreenLine* line, int32_t i) const {
        // Subtracting from the line length, rather than adding to i, keeps the test free of
        // overflow and also refuses an i past the end of the line.
        if (i < 0 || length > line->length - i) return false;
        for (int32_t k = 0; k < length; ++k) {
            WCHAR c = line->text[i + k];
            if (caseSensitive ? c != text[k] : LowerUnit(c) != folded[size_t(k)]) return false;
        }
        if (!wholeWord) return true;
        // The line's ends count as word boundaries. Searching for "cat" as a whole word finds it
        // in "cat-5" but not in "cat5", where the unit after the match is a digit.
        bool before = i == 0 || !IsWordUnit(line->text[i - 1]);
        bool after = i + length == line->length || !IsWordUnit(line->text[i + length]);
        return before && after;
    }
};

}  // namespace

bool IDvScreenData_TextTerm::FindText(LPCWSTR text, UINT flags) {
    // lstrlenW returns 0 for a null pointer, so null and empty text both leave here, before the
    // lock is taken.
    int32_t length = lstrlenW(text);
    if (length == 0) return false;
    Pattern pattern{text, length, (flags & FIND_CASE_SENSITIVE) != 0, (flags & FIND_WHOLE_WORD) != 0, {}};
    if (!pattern.caseSensitive) {
        pattern.folded.resize(size_t(length));
        for (int32_t k = 0; k < length; ++k) pattern.folded[size_t(k)] = LowerUnit(text[k]);
    }
    const bool forward = (flags & FIND_FORWARD) != 0;
    EnterLock();
    // The search starts at the first or the last character, or next to a selection that is a
    // match already.
    IDvScreenLine* line = forward ? firstLine : lastLine;
    int32_t lineIndex = forward ? 0 : lineCount - 1;
    // An empty last line gives -1, and the backward loop then passes over that line.
    int32_t at = forward ? 0 : lastLine->length - 1;
    bool selectionIsMatch = false;
    if (HasSelection() && selectionAnchor.line == selectionEnd.line) {
        int32_t from = std::min(selectionAnchor.index, selectionEnd.index);
        int32_t to = std::max(selectionAnchor.index, selectionEnd.index);
        // Selection ends are inclusive, hence the + 1. Only a selection that is itself a match
        // moves the starting point; with any other the search starts from the end of the text.
        if (to - from + 1 == length && pattern.MatchesAt(selectionAnchor.line, from)) {
            selectionIsMatch = true;
            line = selectionAnchor.line;
            lineIndex = 0;
            for (IDvScreenLine* l = firstLine; l != line; l = l->next) ++lineIndex;
            // Moving by one character rather than by the match length also finds overlapping
            // matches: in "aaa" a search for "aa" goes from index 0 to index 1.
            at = forward ? from + 1 : from - 1;
        }
    }
    bool found = false;
    while (line != nullptr) {
        if (forward) {
            for (int32_t i = at; i + length <= line->length; ++i) {
                if (pattern.MatchesAt(line, i)) {
                    found = true;
                    at = i;
                    break;
                }
            }
        } else {
            // The last start at which the text still fits: for 3 characters in a line of 10, a
            // start at 9 is pulled back to 7.
            for (int32_t i = std::min(at, line->length - length); i >= 0; --i) {
                if (pattern.MatchesAt(line, i)) {
                    found = true;
                    at = i;
                    break;
                }
            }
        }
        if (found) break;
        line = forward ? line->next : line->prev;
        lineIndex += forward ? 1 : -1;
        if (line != nullptr) at = forward ? 0 : line->length - 1;
    }
    if (!found) {
        // When there is no further match, the current one stays selected.
        if (!selectionIsMatch) DropSelection();
        LeaveCriticalSection(&lock);
        InvalidateWindow();
        return false;
    }
    SetSelection(SelectionEndAt(line, at), SelectionEndAt(line, at + length - 1));
    if (lineIndex < viewTopIndex || lineIndex >= viewTopIndex + visibleRows) {
        // The match goes to the second row from the side the search comes from.
        int32_t row = forward ? std::min(1, visibleRows - 1) : std::max(visibleRows - 2, 0);
        ScrollViewTo(std::max(lineIndex - row, 0));
        UpdateScrolling();
    }
    LeaveCriticalSection(&lock);
    InvalidateWindow();
    return true;
}

void IDvScreenData_TextTerm::GetScreenText(IDvStringArray* out) {
    EnterLock();
    out->RemoveAll();
    std::vector<WCHAR> row;
    IDvScreenLine* line = viewTop;
    for (int32_t r = 0; r < visibleRows && line != nullptr; ++r, line = line->next) {
        // The row is a copy, so putting in the graphics characters leaves the screen line as it
        // was.
        row.assign(line->text, line->text + line->length);
        for (int32_t i = 0; i < line->length; ++i) {
            WCHAR c = row[size_t(i)];
            if (c < u'j' || c > u'z') continue;
            const IDvCellAttribute* a = line->AttributeOf(i);
            if (a != nullptr && a->charset == kDecSpecialGraphics) row[size_t(i)] = kDecGraphics[c - u'j'];
        }
        row.push_back(0);
        int32_t before = out->count;
        // A result equal to the old count ends the copying and keeps the rows added so far.
        if (out->Add(row.data()) == before) break;
    }
    LeaveCriticalSection(&lock);
}
