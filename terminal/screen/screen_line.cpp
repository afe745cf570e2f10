/*
 * Stores one line of terminal text as characters plus one attribute byte per character, both in a
 * single block, and keeps a small table per line that turns those bytes into attributes. Callers
 * get a byte from LookupAttribute and pass it to Write or Fill, which grow the block through
 * Reserve before they touch a cell. A wide character has one index but two columns, so ColumnOf
 * and IndexAtColumn convert between the two, and mayHoldWide spares plain lines that scan. Lines
 * are linked by prev and next, and a counter shared with the owner follows their creation, reuse
 * and deletion.
 */
#include "terminal/screen/screen_line.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "terminal/screen/char_width.h"
#include "terminal/screen/tab_stops.h"
#include "terminal/screen/text_scan.h"

namespace {

// Lines grow in steps of this many characters, so that a line written in small pieces is not
// reallocated for every piece, and a short line of the scroll-back keeps a small block.
constexpr int32_t kLineGrowthStep = 8;
constexpr int32_t kAttributeTableStep = 8;

bool IsWideOrTab(WCHAR c) {
    return c == CHAR_TAB || (c >= 0x1100 && CharacterCells(c) == 2);
}

}  // namespace

// Characters below 0x1100 skip the width lookup, and a CellWidth other than 2 counts as 1, so no
// character takes zero columns.
int CharacterCells(WCHAR c) {
    return c >= 0x1100 && CellWidth(c) == 2 ? 2 : 1;
}

static_assert(sizeof(IDvScreenLine) <= 56, "a line of the scroll-back should stay one small block");

IDvScreenLine* IDvScreenLine::Create(int32_t* counter) {
    IDvScreenLine* line = new (std::nothrow) IDvScreenLine();
    if (line == nullptr) return nullptr;
    line->counter = counter;
    if (counter != nullptr) ++*counter;
    return line;
}

// Only the neighbours are relinked. An owner that keeps pointers to the first or last line must
// move them beforehand, as FreeLines does.
void IDvScreenLine::Free(IDvScreenLine* line) {
    if (line == nullptr) return;
    if (line->prev != nullptr) line->prev->next = line->next;
    if (line->next != nullptr) line->next->prev = line->prev;
    delete line;
}

// Keeps the text block and the attribute table's memory for the next use. The counter is detached,
// so a later delete does not count the line twice; Adopt attaches one again.
void IDvScreenLine::Recycle() {
    if (prev != nullptr) prev->next = next;
    if (next != nullptr) next->prev = prev;
    prev = next = nullptr;
    if (counter != nullptr) --*counter;
    counter = nullptr;
    length = 0;
    attrCount = 0;
    mayHoldWide = false;
    flags = LINE_DIRTY;
}

void IDvScreenLine::Adopt(int32_t* lineCounter) {
    counter = lineCounter;
    if (counter != nullptr) ++*counter;
}

IDvScreenLine::~IDvScreenLine() {
    std::free(text);
    std::free(attrTable);
    if (counter != nullptr) --*counter;
}

// The block holds the characters first and the attribute bytes behind them, 3 bytes per cell: 9
// cells needed give a capacity of 16 and 48 bytes. On failure the old content is untouched; on
// growth, pointers into the old block become void.
bool IDvScreenLine::Reserve(int32_t needed) {
    if (needed <= capacity) return true;
    if (needed > (INT32_MAX - kLineGrowthStep) / 3) return false;
    int32_t newCapacity = (needed + kLineGrowthStep - 1) / kLineGrowthStep * kLineGrowthStep;
    auto* block = static_cast<WCHAR*>(std::malloc(size_t(newCapacity) * 3));
    if (block == nullptr) return false;
    if (length > 0) {
        std::memcpy(block, text, size_t(length) * sizeof(WCHAR));
        // CellAttr() must still see the old block and capacity here, as the attribute bytes lie at
        // an offset given by the capacity.
        std::memcpy(block + newCapacity, CellAttr(), size_t(length));
    }
    std::free(text);
    text = block;
    capacity = newCapacity;
    return true;
}

// Unused entries are only marked, not moved, because the cells refer to entries by position.
void IDvScreenLine::CollectUnusedAttributes() {
    bool used[ATTRIBUTE_TABLE_LIMIT] = {};
    for (int32_t i = 0; i < length; ++i) {
        if (CellAttr()[i] < attrCount) used[CellAttr()[i]] = true;
    }
    for (int i = 0; i < attrCount; ++i) {
        if (!used[i]) attrTable[i].colorFlags |= COLOR_FREE_SLOT;
    }
}

// Reuses an equal entry, then a free slot, then appends; a full table is collected once before the
// second pass. An index not yet stored in a cell can be reclaimed by the next call, so store it
// first. If nothing helps, the text gets the default look.
uint8_t IDvScreenLine::LookupAttribute(const IDvCellAttribute& a) {
    if (a.IsDefault()) return DEFAULT_ATTRIBUTE_INDEX;
    for (int pass = 0; pass < 2; ++pass) {
        int freeSlot = -1;
        for (int i = attrCount - 1; i >= 0; --i) {
            if (attrTable[i] == a) return uint8_t(i);
            if (freeSlot < 0 && (attrTable[i].colorFlags & COLOR_FREE_SLOT) != 0) freeSlot = i;
        }
        if (freeSlot >= 0) {
            attrTable[freeSlot] = a;
            return uint8_t(freeSlot);
        }
        if (attrCount < ATTRIBUTE_TABLE_LIMIT) {
            if (attrCount % kAttributeTableStep == 0) {
                void* grown =
                    std::realloc(attrTable, (attrCount + kAttributeTableStep) * sizeof(IDvCellAttribute));
                if (grown == nullptr) return DEFAULT_ATTRIBUTE_INDEX;
                attrTable = static_cast<IDvCellAttribute*>(grown);
            }
            attrTable[attrCount] = a;
            return attrCount++;
        }
        // A full table: entries whose cells were overwritten or deleted are taken back once.
        CollectUnusedAttributes();
    }
    return DEFAULT_ATTRIBUTE_INDEX;
}

const IDvCellAttribute* IDvScreenLine::AttributeOf(int32_t index) const {
    if (index < 0 || index >= length || CellAttr()[index] >= attrCount) return nullptr;
    return &attrTable[CellAttr()[index]];
}

// Returns false only when the line cannot grow. Overwriting keeps the text behind in its columns,
// even across wide characters. chars must not point into this line, since Reserve may free its
// block.
bool IDvScreenLine::Write(int32_t i, const WCHAR* chars, int32_t n, uint8_t attrIndex,
                          const uint8_t* attrBytes, bool insert) {
    if (n <= 0 || i < 0) return true;
    bool newWide = false;
    int32_t wideCount = 0;
    if (MayHoldWideOrTab(chars, n)) {
        for (int32_t j = 0; j < n; ++j) {
            if (IsWideOrTab(chars[j])) {
                newWide = true;
                if (chars[j] != CHAR_TAB) ++wideCount;
            }
        }
    }
    if (insert && i < length) {
        if (n > INT32_MAX - length - 8 || !Reserve(length + n + 8)) return false;
        std::memmove(text + i + n, text + i, size_t(length - i) * sizeof(WCHAR));
        std::memmove(CellAttr() + i + n, CellAttr() + i, size_t(length - i));
        length += n;
    } else if (i < length && (mayHoldWide || wideCount > 0)) {
        // Make every overwritten cell one index: a blank after each wide character of the span,
        // then drop one index for each wide character of the new text.
        int32_t target = n + wideCount;
        // A narrow character written over a wide one leaves a blank: wide, X, Y becomes a, blank,
        // X, Y. A wide one written over A, B, C has target 2 and drops one index, giving wide, C.
        int32_t cells = 0;
        int32_t end = i;
        int32_t blanks = 0;
        while (end < length && cells < target) {
            int cw = text[end] == CHAR_TAB ? 1 : CharacterCells(text[end]);
            cells += cw;
            blanks += cw - 1;
            ++end;
        }
        int32_t needed = length + blanks;
        if (i + n > needed) needed = i + n;
        // Room for all later steps is taken here, so a failure leaves the line as it was.
        if (!Reserve(needed)) return false;
        if (blanks > 0) {
            std::memmove(text + end + blanks, text + end, size_t(length - end) * sizeof(WCHAR));
            std::memmove(CellAttr() + end + blanks, CellAttr() + end, size_t(length - end));
            int32_t to = end + blanks;
            // Runs backwards, so that no cell is overwritten before it has been copied.
            for (int32_t from = end - 1; from >= i; --from) {
                if (text[from] != CHAR_TAB && CharacterCells(text[from]) == 2) {
                    --to;
                    text[to] = CHAR_BLANK;
                    CellAttr()[to] = CellAttr()[from];
                }
                --to;
                text[to] = text[from];
                CellAttr()[to] = CellAttr()[from];
            }
            length += blanks;
        }
        int32_t drop = wideCount < length - i ? wideCount : length - i;
        if (drop > 0) Delete(i, drop);
    }
    int32_t needed = i + n > length ? i + n : length;
    if (!Reserve(needed)) return false;
    if (i > length) {
        for (int32_t j = length; j < i; ++j) text[j] = CHAR_BLANK;
        std::memset(CellAttr() + length, DEFAULT_ATTRIBUTE_INDEX, size_t(i - length));
    }
    std::memcpy(text + i, chars, size_t(n) * sizeof(WCHAR));
    if (attrBytes != nullptr) {
        std::memcpy(CellAttr() + i, attrBytes, size_t(n));
    } else {
        std::memset(CellAttr() + i, attrIndex, size_t(n));
    }
    if (i + n > length) length = i + n;
    if (newWide) mayHoldWide = true;
    flags |= LINE_DIRTY;
    return true;
}

// Works by index and makes no allowance for wide characters it overwrites; the erase and delete
// methods therefore fill only from the end of the text.
bool IDvScreenLine::Fill(int32_t i, int32_t n, WCHAR ch, uint8_t attrIndex) {
    if (n <= 0 || i < 0) return true;
    if (n > INT32_MAX - i) return false;
    int32_t end = i + n;
    if (!Reserve(end > length ? end : length)) return false;
    if (i > length) {
        for (int32_t j = length; j < i; ++j) text[j] = CHAR_BLANK;
        std::memset(CellAttr() + length, DEFAULT_ATTRIBUTE_INDEX, size_t(i - length));
    }
    for (int32_t j = i; j < end; ++j) text[j] = ch;
    std::memset(CellAttr() + i, attrIndex, size_t(n));
    if (end > length) length = end;
    if (IsWideOrTab(ch)) mayHoldWide = true;
    flags |= LINE_DIRTY;
    return true;
}

void IDvScreenLine::Delete(int32_t i, int32_t n) {
    if (i < 0 || i >= length || n <= 0) return;
    if (n > length - i) n = length - i;
    std::memmove(text + i, text + i + n, size_t(length - i - n) * sizeof(WCHAR));
    std::memmove(CellAttr() + i, CellAttr() + i + n, size_t(length - i - n));
    length -= n;
    flags |= LINE_DIRTY;
}

void IDvScreenLine::Cut(int32_t k) {
    if (k < 0) k = 0;
    if (k >= length) return;
    length = k;
    flags |= LINE_DIRTY;
    if (length == 0) mayHoldWide = false;
}

// The text block stays for reuse, but the table goes, so earlier attribute indexes are void.
void IDvScreenLine::Clear() {
    length = 0;
    mayHoldWide = false;
    std::free(attrTable);
    attrTable = nullptr;
    attrCount = 0;
    flags = uint8_t((flags & LINE_SELECTED) | LINE_DIRTY);
}

// Overwrites the start of nextLine. If that line cannot grow, the tail is lost, yet this line is
// still cut.
void IDvScreenLine::MoveTail(int32_t k, IDvScreenLine* nextLine) {
    flags |= LINE_WRAPPED;
    if (k < 0 || k >= length || nextLine == nullptr) return;
    int32_t n = length - k;
    // The characters go over first; then each moved cell takes its attribute into the next
    // line's own table, so that a full table only ever reclaims entries of overwritten cells.
    if (!nextLine->Write(0, text + k, n, DEFAULT_ATTRIBUTE_INDEX, nullptr, false)) {
        Cut(k);
        return;
    }
    // Caches old index to new index, so each attribute is looked up once; 0xFFFF, which no byte
    // can hold, means not yet done.
    uint16_t map[256];
    for (auto& m : map) m = 0xFFFF;
    map[DEFAULT_ATTRIBUTE_INDEX] = DEFAULT_ATTRIBUTE_INDEX;
    for (int32_t j = 0; j < n; ++j) {
        uint8_t index = CellAttr()[k + j];
        if (map[index] == 0xFFFF) {
            map[index] =
                index < attrCount ? nextLine->LookupAttribute(attrTable[index]) : DEFAULT_ATTRIBUTE_INDEX;
        }
        nextLine->CellAttr()[j] = uint8_t(map[index]);
    }
    Cut(k);
}

// A tab counts as one column here, and so does each index past the end. For wide, a, b: index 2 is
// column 3, index 5 is column 6.
int32_t IDvScreenLine::ColumnOf(int32_t i) const {
    if (!mayHoldWide || i <= 0) return i;
    int32_t end = i < length ? i : length;
    int32_t column = 0;
    for (int32_t j = 0; j < end; ++j) column += text[j] == CHAR_TAB ? 1 : CharacterCells(text[j]);
    return column + (i - end);
}

// Inverse of ColumnOf. For wide, a, b: column 1 gives index 0 with half 1, and column 6, past the
// end, gives index 5.
int32_t IDvScreenLine::IndexAtColumn(int32_t c, int32_t* half) const {
    *half = 0;
    if (!mayHoldWide || c <= 0) return c;
    int32_t column = 0;
    for (int32_t j = 0; j < length; ++j) {
        int cw = text[j] == CHAR_TAB ? 1 : CharacterCells(text[j]);
        if (c < column + cw) {
            *half = c - column;
            return j;
        }
        column += cw;
    }
    return length + (c - column);
}

// Unlike ColumnOf, this expands tabs to their stops. A wide character is not split: with 80
// columns and 79 used, it stays out and cells is 79.
int32_t IDvScreenLine::FitCount(int32_t columns, const IDvTabStops& tabs, int32_t* cells) const {
    if (!mayHoldWide) {
        int32_t k = length < columns ? length : columns;
        *cells = k;
        return k;
    }
    int32_t column = 0;
    for (int32_t j = 0; j < length; ++j) {
        int32_t cw;
        if (text[j] == CHAR_TAB) {
            cw = tabs.Next(column) - column;
            if (cw < 1) cw = 1;
        } else {
            cw = CharacterCells(text[j]);
        }
        if (column + cw > columns) {
            *cells = column;
            return j;
        }
        column += cw;
    }
    *cells = column;
    return length;
}
