// IDvIconStrip: turns the program's icon bitmaps (one row of equal cells on a transparent
// colour) into a strip of cells of the device's icon size on the key colour, with a one-cell
// mask, for image lists and headers.
//
// The caller zeroes the record and sets the key colour (the system uses magenta), then sets
// the target cell size, calls Create, LoadSource, CopyIcon for each cell and ReleaseDCs. The
// strip bitmap then belongs to whoever takes it out of the record; Free deletes what is left.
#pragma once

#include "platform/gdi.h"

// The key colour of the program's icon strips.
constexpr COLORREF kIconKeyColour = 0xFF00FF;

// A source bitmap of the program and the size of its cells.
struct IDvIconSource {
    UINT bitmapId;
    int cellWidth;
    int cellHeight;
};

// One cell of a strip: icon `sourceIndex` of the source row drawn into cell `targetCell`.
struct IDvIconPick {
    int sourceIndex;
    int targetCell;
};

struct IDvIconStrip {
    HDC stripDC;
    HBITMAP stripBitmap;  // 24 bits per pixel, the cells side by side
    HGDIOBJ stripPrevious;
    HDC maskDC;
    HBITMAP maskBitmap;  // 1 bit per pixel, one cell: white where the cell is transparent
    HGDIOBJ maskPrevious;
    HDC sourceDC;
    HBITMAP sourceBitmap;
    HGDIOBJ sourcePrevious;
    int sourceCellWidth;
    int sourceCellHeight;
    BYTE scale;  // set when the source cell is at least twice the target cell
    int targetCellWidth;
    int targetCellHeight;
    COLORREF keyColour;
    COLORREF sourceTransparent;  // the source's top-left pixel
    int cellCount;

    // The strip of `count` cells filled with the key colour, and the mask. 1, or 0 (the record
    // freed and zeroed) without a target cell size or when a bitmap cannot be made.
    int Create(int count);
    // Loads the table entry whose cell height is nearest the target's (the first of equals).
    int LoadSource(const IDvIconSource* table, int entries);
    // Copies source icon `sourceIndex` into `targetCell`: centred when not scaling, stretched
    // when scaling; its transparent pixels become the key colour and the mask is rebuilt.
    void CopyIcon(int targetCell, int sourceIndex);
    // Deselects and deletes the three DCs; the bitmaps stay.
    void ReleaseDCs();
    // Releases the DCs, deletes the bitmaps and zeroes the record.
    void Free();
};

// How many icons the program's icon set holds.
constexpr int kProgramIconCount = 14;
// The program's icon set at 16, 20 and 32 pixels.
inline constexpr IDvIconSource kProgramIconSources[] = {{2020, 16, 16}, {2021, 20, 20}, {2022, 32, 32}};
// The message-box icons (0 information, 1 question, 2 exclamation, 3 stop) at 16 and 32 pixels.
constexpr int kMessageIconCount = 4;
inline constexpr IDvIconSource kMessageIconSources[] = {{120, 16, 16}, {122, 32, 32}};

// The device's small-icon size, except that 22 pixels is drawn from the 20-pixel set.
SIZE SmallIconCellSize();

// Builds a strip at the small-icon size from `sources`: one cell per pick, the picks whose
// index is below `iconCount` drawn. Returns the strip bitmap (now the caller's) and frees the
// rest of the record; null on failure.
HBITMAP BuildIconStripBitmap(IDvIconStrip& strip, const IDvIconSource* sources, int sourceCount,
                             int iconCount, const IDvIconPick* picks, int count);
// The program's icon set as a strip bitmap.
HBITMAP BuildIconBitmap(IDvIconStrip& strip, const IDvIconPick* picks, int count);
// The program's icon set as an image list masked by the key colour; null on failure.
HIMAGELIST BuildIconImageList(IDvIconStrip& strip, const IDvIconPick* picks, int count);
