// One line of the screen buffer: the characters as they were written (one UTF-16 unit per
// index) and one attribute byte per index into the line's own small attribute table.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "terminal/screen/cell_attribute.h"

class IDvTabStops;

constexpr uint8_t LINE_DIRTY = 0x01;      // must be repainted
constexpr uint8_t LINE_WRAPPED = 0x02;    // its text continues on the next line
constexpr uint8_t LINE_AT_MARGIN = 0x04;  // text ends exactly at the right margin
constexpr uint8_t LINE_SELECTED = 0x08;
constexpr uint8_t LINE_HAS_BLINK = 0x10;

constexpr WCHAR CHAR_TAB = 0x0009;
constexpr WCHAR CHAR_BLANK = 0x0020;

// Cells a character takes on the screen: 2 for East Asian wide characters, else 1 (control and
// combining characters take one cell here).
int CharacterCells(WCHAR c);

class IDvScreenLine {
  public:
    // A new line is dirty and empty and counts itself in *counter (which may be null).
    // Returns null when memory is short.
    static IDvScreenLine* Create(int32_t* counter);
    // Unlinks the line from its neighbours and frees it.
    static void Free(IDvScreenLine* line);
    // Unlinks the line and empties it for reuse: it no longer counts itself, and its buffers stay
    // allocated. Adopt makes it count itself in *counter again.
    void Recycle();
    void Adopt(int32_t* lineCounter);

    // The attribute index of a for this line: 255 for the default attribute and when the table
    // is full of attributes still in use.
    uint8_t LookupAttribute(const IDvCellAttribute& a);
    const IDvCellAttribute* AttributeOf(int32_t index) const;  // null for the default

    // Writes n characters at index i (padding with default blanks when i is past the end),
    // either all in attribute index `attrIndex` or with the per-character bytes `attrBytes`.
    // Overwriting keeps the display columns of the rest of the line when wide characters are
    // involved. Returns false (writing nothing) when memory is short.
    bool Write(int32_t i, const WCHAR* chars, int32_t n, uint8_t attrIndex, const uint8_t* attrBytes,
               bool insert);
    // Sets cells [i, i + n) to ch in attribute index attrIndex, extending the line as needed.
    bool Fill(int32_t i, int32_t n, WCHAR ch, uint8_t attrIndex);
    // Removes the characters [i, i + n) (clipped to the line).
    void Delete(int32_t i, int32_t n);
    void Cut(int32_t k);
    void Clear();

    // Moves the characters from index k on to the start of next (overwriting there) and marks
    // this line as continued.
    void MoveTail(int32_t k, IDvScreenLine* next);

    // Display column of index i (past the end: the end's column plus the distance).
    int32_t ColumnOf(int32_t i) const;
    // Index of the character covering display column c (past the end: a position past it), and
    // in *half the cells the column lies inside that character (0 or 1).
    int32_t IndexAtColumn(int32_t c, int32_t* half) const;
    // How many leading characters fit into `columns` cells, counting stored tabs up to the next
    // tab stop; *cells receives the cells those characters take.
    int32_t FitCount(int32_t columns, const IDvTabStops& tabs, int32_t* cells) const;

    // Pointers first, then the counts and the small fields: 56 bytes, so that a long
    // scroll-back costs one small block per line besides its text.
    IDvScreenLine* prev = nullptr;
    IDvScreenLine* next = nullptr;
    int32_t* counter = nullptr;
    IDvCellAttribute* attrTable = nullptr;
    WCHAR* text = nullptr;  // `capacity` units, then one attribute index per unit (CellAttr)
    int32_t length = 0;
    int32_t capacity = 0;
    uint8_t flags = LINE_DIRTY;
    uint8_t attrCount = 0;
    // A wide character or a tab was stored since the line was last emptied; while false every
    // index is exactly one column, which spares the column walks.
    bool mayHoldWide = false;

    uint8_t* CellAttr() const { return reinterpret_cast<uint8_t*>(text + capacity); }

  private:
    IDvScreenLine() = default;
    ~IDvScreenLine();
    bool Reserve(int32_t needed);
    void CollectUnusedAttributes();
};
