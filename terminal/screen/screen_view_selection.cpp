// The selection: its ends and the lines it marks, the word under the pen, the selection's text
// and the copy to the clipboard.
#include <algorithm>
#include <cstring>

#include "platform/shell.h"
#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"

namespace {

constexpr WCHAR kCr = 0x0D;
constexpr WCHAR kLf = 0x0A;

// Characters that end a word when scanning back from the tapped one.
bool StopsBackScan(WCHAR c) {
    // The four characters of SplitsWord are left out here, so that the backward scan passes over
    // them and FindWordAt can decide where the word starts.
    return c <= 0x20 || (c >= 0x22 && c <= 0x24) || c == 0x27 || c == 0x28 || (c >= 0x2A && c <= 0x2C) ||
           c == 0x3B || c == 0x3C || c == 0x3E || c == 0x5B || c == 0x5C || c == 0x5E || c == 0x60 ||
           (c >= 0x7B && c <= 0x7F);
}

// Characters a word may hold but start after: ")", ":", "=" and "]".
bool SplitsWord(WCHAR c) {
    return c == 0x29 || c == 0x3A || c == 0x3D || c == 0x5D;
}

bool SkippedAtStart(WCHAR c) {
    // Holds the four characters of SplitsWord too, so a split right at the word's start is stepped
    // over without a case of its own in FindWordAt.
    return c == 0x29 || c == 0x2D || c == 0x2E || c == 0x3A || c == 0x3D || c == 0x40 || c == 0x5D ||
           c == 0x5F;
}

bool StopsForwardScan(WCHAR c) {
    // Unlike the backward scan, this one also ends at ')', ':', '=' and ']', so a word does not
    // run past them to the right of the tap.
    return c <= 0x20 || (c >= 0x22 && c <= 0x24) || (c >= 0x27 && c <= 0x2C) || (c >= 0x3A && c <= 0x3E) ||
           (c >= 0x5B && c <= 0x5E) || c == 0x60 || (c >= 0x7B && c <= 0x7F);
}

bool DroppedAtEnd(WCHAR c) {
    return c == 0x2D || c == 0x2E || c == 0x40 || c == 0x5F;
}

bool IsAsciiLetterOrDigit(WCHAR c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

// Gives the word around t as a range whose end is exclusive, and writes both results just on
// success. In "name=value," with t = 7, the split at 4 moves the start to 5 and the comma ends the
// word at 10, which leaves "value".
bool FindWordAt(const WCHAR* text, int32_t length, int32_t t, int32_t* start, int32_t* end) {
    if (t < 0 || t >= length) return false;
    // Back from t to the scan stop, remembering the first splitting character met.
    int32_t stop = t;
    int32_t split = -1;
    while (stop >= 0 && (text[stop] >= 0x80 || !StopsBackScan(text[stop]))) {
        // The scan runs backwards, so the first one met is the nearest to t.
        if (split < 0 && SplitsWord(text[stop])) split = stop;
        --stop;
    }
    int32_t s = stop + 1;
    if (split > s) {
        // A scheme with its colon and two slashes stays in the word ("http://host").
        bool scheme =
            text[split] == u':' && length - split > 2 && text[split + 1] == u'/' && text[split + 2] == u'/';
        if (!scheme) s = split + 1;
    }
    while (s < length && SkippedAtStart(text[s])) ++s;
    int32_t e = t;
    while (e < length && (text[e] >= 0x80 || !StopsForwardScan(text[e]))) ++e;
    while (e > s && DroppedAtEnd(text[e - 1])) --e;
    // Trimming can move the word off t: for a tap on the dot of "end.", t = 3, the end is cut back
    // to 3 and no word is reported.
    if (s > t || e <= t) return false;
    // A lone sign such as "/" is no word, while a lone digit is.
    if (e - s == 1 && !IsAsciiLetterOrDigit(text[s])) return false;
    *start = s;
    *end = e;
    return true;
}

IDvSelectionEnd IDvScreenData_TextTerm::SelectionEndAt(IDvScreenLine* line, int32_t index) {
    IDvSelectionEnd end;
    end.line = line;
    end.index = index;
    end.x = MeasureIndex(line, index);
    end.width = MeasureIndex(line, index + 1) - end.x;
    // Where the next index measures no further along, one cell's width stands in, so the end still
    // has a width.
    if (end.width <= 0) end.width = cellWidth;
    return end;
}

bool IDvScreenData_TextTerm::AnchorFirst() const {
    if (selectionAnchor.line == selectionEnd.line) return selectionAnchor.index <= selectionEnd.index;
    // Walks down from the anchor: meeting the other end means the anchor comes first, and running
    // off the list means it comes last.
    for (const IDvScreenLine* line = selectionAnchor.line; line != nullptr; line = line->next) {
        if (line == selectionEnd.line) return true;
    }
    return false;
}

void IDvScreenData_TextTerm::MarkSelectedLines() {
    const bool anchorFirst = AnchorFirst();
    IDvScreenLine* from = anchorFirst ? selectionAnchor.line : selectionEnd.line;
    IDvScreenLine* to = anchorFirst ? selectionEnd.line : selectionAnchor.line;
    for (IDvScreenLine* line = firstLine; line != nullptr; line = line->next) {
        // Lines that leave the selection are made dirty as well, or RepaintLines would pass them
        // over and they would keep their old marking.
        if ((line->flags & LINE_SELECTED) != 0)
            line->flags = uint8_t((line->flags & ~LINE_SELECTED) | LINE_DIRTY);
    }
    for (IDvScreenLine* line = from; line != nullptr; line = line->next) {
        line->flags |= LINE_SELECTED | LINE_DIRTY;
        if (line == to) break;
    }
}

void IDvScreenData_TextTerm::SetSelection(const IDvSelectionEnd& anchor, const IDvSelectionEnd& end) {
    selectionAnchor = anchor;
    selectionEnd = end;
    MarkSelectedLines();
}

void IDvScreenData_TextTerm::DropSelectionAndRepaint() {
    if (!HasSelectionLines()) return;
    DropSelection();
    RepaintLines(false);
}

bool IDvScreenData_TextTerm::HasSelection() {
    return selectionAnchor.line != nullptr && selectionEnd.line != nullptr;
}

std::u16string IDvScreenData_TextTerm::SelectionText() const {
    std::u16string text;
    if (selectionAnchor.line == nullptr || selectionEnd.line == nullptr) return text;
    const bool anchorFirst = AnchorFirst();
    const IDvSelectionEnd& first = anchorFirst ? selectionAnchor : selectionEnd;
    const IDvSelectionEnd& last = anchorFirst ? selectionEnd : selectionAnchor;
    // An index past its line's end stands for the line's last character.
    auto clampIndex = [](const IDvSelectionEnd& e) { return std::min(e.index, e.line->length - 1); };
    // An end on an empty line gives -1, which the checks against 0 below turn into no text.
    int32_t from = clampIndex(first);
    int32_t to = clampIndex(last);
    if (first.line == last.line) {
        // Both ends are inclusive: 5 to 9 copies 9 - 5 + 1 = 5 characters.
        if (from >= 0 && to >= from) text.append(first.line->text + from, size_t(to - from + 1));
        return text;
    }
    if (from >= 0) text.append(first.line->text + from, size_t(first.line->length - from));
    for (const IDvScreenLine* line = first.line->next; line != nullptr; line = line->next) {
        // Lines are joined by CR LF, wrapped ones too.
        text.push_back(kCr);
        text.push_back(kLf);
        if (line == last.line) {
            if (to >= 0) text.append(line->text, size_t(to + 1));
            break;
        }
        text.append(line->text, size_t(line->length));
    }
    return text;
}

bool IDvScreenData_TextTerm::CopySelection() {
    EnterLock();
    std::u16string text = SelectionText();
    const bool any = HasSelection();
    LeaveCriticalSection(&lock);
    if (!any) return false;
    if (!OpenClipboard(window)) return false;
    // The extra unit is the closing zero that CF_UNICODETEXT needs: five characters take (5 + 1) *
    // 2 = 12 bytes.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    void* data = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (data == nullptr) {
        if (memory != nullptr) GlobalFree(memory);
        CloseClipboard();
        SHShowOutOfMemory(window, 0);
        return false;
    }
    std::memcpy(data, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(memory);
    bool stored = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // After a successful SetClipboardData the system owns the memory, so it is freed here just
    // when it was not handed over.
    if (!stored) GlobalFree(memory);
    CloseClipboard();
    return stored;
}

void IDvScreenData_TextTerm::SelectAll() {
    EnterLock();
    SetSelection(SelectionEndAt(firstLine, 0), SelectionEndAt(lastLine, lastLine->length));
    LeaveCriticalSection(&lock);
    InvalidateWindow();
}

bool IDvScreenData_TextTerm::SelectWordAt(IDvScreenLine* line, int32_t index, bool wholeLineOtherwise) {
    int32_t start = 0;
    int32_t end = 0;
    if (FindWordAt(line->text, line->length, index, &start, &end)) {
        // The end from FindWordAt is exclusive while a selection's end is inclusive, hence end -
        // 1.
        SetSelection(SelectionEndAt(line, start), SelectionEndAt(line, end - 1));
        return true;
    }
    if (!wholeLineOtherwise) return false;
    SetSelection(SelectionEndAt(line, 0), SelectionEndAt(line, line->length));
    return true;
}
