// IDvGridPainter: the fonts, metrics and row drawing of the property grid, made for one layout
// or one paint. The bitmaps it draws through are cached by the grid between paints
// (IDvGridPaintCache).
#pragma once

#include "common/settings/property_grid_item.h"
#include "platform/gdi.h"

// The grid's cached memory bitmaps: the back buffer, the indentation bands and the selection
// background, each kept while its size fits.
struct IDvGridPaintCache {
    HBITMAP backBuffer = nullptr;
    SIZE backSize{};
    HBITMAP bands = nullptr;
    int bandsHeight = 0;
    HBITMAP selection = nullptr;
    SIZE selectionSize{};

    IDvGridPaintCache() = default;
    IDvGridPaintCache(const IDvGridPaintCache&) = delete;
    IDvGridPaintCache& operator=(const IDvGridPaintCache&) = delete;
    ~IDvGridPaintCache() { Free(); }
    void Free();
    // The back buffer, made anew when the cached one is smaller than width x height; null when
    // memory is short.
    HBITMAP BackBuffer(int width, int height);
};

// The colours of the indentation depths, as COLORREF values.
inline constexpr COLORREF kGridDepthColors[8] = {0x0000FF, 0x0099FF, 0x00CC99, 0x669933,
                                                 0xCCCC33, 0xFF6633, 0x800080, 0x999999};

struct IDvGridPainter {
    HFONT groupFont = nullptr;
    HFONT labelFont = nullptr;
    HFONT valueFont = nullptr;
    int borderX = 1;      // SM_CXBORDER
    int borderY = 1;      // SM_CYBORDER
    int indentStep = 5;   // 5 x SM_CXBORDER
    int bandWidth = 4;    // 4 x SM_CXBORDER
    int marginX = 2;      // 2 x SM_CXBORDER
    int marginY = 2;      // 2 x SM_CYBORDER
    int groupHeight = 0;  // row heights by type
    int checkHeight = 0;
    int valueHeight = 0;
    int valueTextHeight = 0;  // one line of the value font

    IDvGridPainter();
    ~IDvGridPainter();
    IDvGridPainter(const IDvGridPainter&) = delete;
    IDvGridPainter& operator=(const IDvGridPainter&) = delete;

    int RowHeight(int32_t type) const;
    // Draws one row at `row` (client coordinates) of the column starting at `columnLeft`.
    void PaintRow(HDC dc, IDvGridPaintCache& cache, const IDvPropertyGridItem& item, RECT row,
                  int columnLeft);

  private:
    void PaintBands(HDC dc, IDvGridPaintCache& cache, const RECT& row, int columnLeft);
    void PaintSelection(HDC dc, IDvGridPaintCache& cache, const RECT& row);
    void DrawLine(HDC dc, HFONT font, LPCWSTR text, RECT rect, UINT format, COLORREF color);

    HDC measure_ = nullptr;
    HGDIOBJ measureFont_ = nullptr;
    bool ownsValueFont_ = false;
};
