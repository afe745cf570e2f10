/*
 * Paints property-grid rows: bands for the nesting depth, then a group header, a check box with
 * its label, or a label above its value. The constructor creates and measures the fonts once and
 * derives the row heights that PaintRow's layout relies on. Band and selection tiles are drawn
 * into bitmaps of an IDvGridPaintCache passed in by the caller and copied from there for later
 * rows, until the cache is freed or, for the selection, the row size changes.
 */
#include "common/settings/grid_painter.h"

#include <string>

#include "common/kit/window_painting.h"

namespace {

constexpr LONG kBold = 700;
constexpr LONG kNormal = 400;
constexpr int kGroupFontTenths = 80;
constexpr int kItemFontTenths = 85;
// Rows of the band tile; the bands are blitted down a row in pieces of this height.
constexpr int kBandTileHeight = 32;
// The selection's tints along the gradient from the window colour to the caption colour.
constexpr int kSelectionFramePercent = 78;
constexpr int kSelectionFillPercent = 15;

int TextHeightIn(HDC dc, HFONT font, LPCWSTR sample) {
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, sample, int(std::char_traits<WCHAR>::length(sample)), &size);
    SelectObject(dc, old);
    return size.cy;
}

COLORREF Tint(COLORREF from, COLORREF to, int percent) {
    // Integer steps from one channel to the other: from 255 to 0 at 15 percent is 255 - 38 = 217.
    auto mix = [percent](int a, int b) { return BYTE(a + (b - a) * percent / 100); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

// A bitmap of at least `width` x `height` in `slot`, made anew when the cached one is smaller.
bool EnsureBitmap(HBITMAP& slot, SIZE& size, int width, int height) {
    // Both sides must fit. A larger bitmap is kept, so callers must not take its size for the one
    // they asked for.
    if (slot && size.cx >= width && size.cy >= height) return true;
    if (slot) DeleteObject(slot);
    HDC screen = GetDC(nullptr);
    // The screen's DC is used because a bitmap compatible with a fresh memory DC would be
    // monochrome.
    slot = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    size = slot ? SIZE{width, height} : SIZE{};
    return slot != nullptr;
}

}  // namespace

// The tiles have the system colours drawn into them, so freeing them is what makes later painting
// pick up changed colours.
void IDvGridPaintCache::Free() {
    for (HBITMAP* bitmap : {&backBuffer, &bands, &selection}) {
        if (*bitmap) DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    backSize = selectionSize = SIZE{};
    bandsHeight = 0;
}

// The bitmap may be larger than asked and still hold earlier pixels; null means it could not be
// created.
HBITMAP IDvGridPaintCache::BackBuffer(int width, int height) {
    return EnsureBitmap(backBuffer, backSize, width, height) ? backBuffer : nullptr;
}

IDvGridPainter::IDvGridPainter() {
    borderX = GetSystemMetrics(SM_CXBORDER);
    borderY = GetSystemMetrics(SM_CYBORDER);
    indentStep = 5 * borderX;
    bandWidth = 4 * borderX;
    marginX = 2 * borderX;
    marginY = 2 * borderY;
    groupFont = CreatePointFont(u"Tahoma", kGroupFontTenths, kBold);
    labelFont = CreatePointFont(u"Tahoma", kItemFontTenths, kBold);
    valueFont = CreatePointFont(u"Tahoma", kItemFontTenths, kNormal);
    // The stock font used as a fallback is not the painter's to delete, so ownership is noted
    // before it is put in.
    ownsValueFont_ = valueFont != nullptr;
    if (!valueFont) valueFont = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    measure_ = CreateCompatibleDC(nullptr);
    // The DC's first font is kept so that the destructor can put it back before deleting
    // valueFont.
    measureFont_ = SelectObject(measure_, valueFont);
    const int category = TextHeightIn(measure_, groupFont, u"Category");
    const int caption = TextHeightIn(measure_, labelFont, u"Caption");
    valueTextHeight = TextHeightIn(measure_, valueFont, u"qValue");
    groupHeight = 4 * borderY + category;
    checkHeight = 5 * borderY + caption;
    // With a border of 1, a caption height of 14 and a value height of 13 this is 33: margins of 2
    // above and below, and 2 left between label and value.
    valueHeight = 6 * borderY + caption + valueTextHeight;
}

IDvGridPainter::~IDvGridPainter() {
    // A font must not be deleted while it is selected into a DC, so the DC goes first.
    SelectObject(measure_, measureFont_);
    DeleteDC(measure_);
    if (groupFont) DeleteObject(groupFont);
    if (labelFont) DeleteObject(labelFont);
    if (ownsValueFont_) DeleteObject(valueFont);
}

int IDvGridPainter::RowHeight(int32_t type) const {
    if (type == GRID_ITEM_GROUP) return groupHeight;
    if (type == GRID_ITEM_BOOL) return checkHeight;
    return valueHeight;
}

void IDvGridPainter::DrawLine(HDC dc, HFONT font, LPCWSTR text, RECT rect, UINT format, COLORREF color) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, color);
    DrawTextW(dc, text, -1, &rect, format | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

void IDvGridPainter::PaintBands(HDC dc, IDvGridPaintCache& cache, const RECT& row, int columnLeft) {
    // A row indented by less than one step has no bands.
    if (row.left - columnLeft < indentStep) return;
    HDC tile = CreateCompatibleDC(dc);
    // One tile holds all eight depth colours side by side, one indent step each, so it is drawn
    // once and then serves every row.
    if (!cache.bands) {
        SIZE size{};
        // The size is not kept, as the tile's dimensions do not depend on the row.
        if (!EnsureBitmap(cache.bands, size, 8 * indentStep, kBandTileHeight)) {
            DeleteDC(tile);
            return;
        }
        cache.bandsHeight = kBandTileHeight;
        HGDIOBJ old = SelectObject(tile, cache.bands);
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        for (int depth = 0; depth < 8; ++depth) {
            const int x = depth * indentStep;
            FillGradientRect(tile, RECT{x, 0, x + bandWidth, kBandTileHeight}, window,
                             kGridDepthColors[depth], false);
            // The rest of each step is window colour, which leaves a gap between neighbouring
            // bands.
            FillSolidRect(tile, RECT{x + bandWidth, 0, x + indentStep, kBandTileHeight}, window);
        }
        SelectObject(tile, old);
    }
    HGDIOBJ old = SelectObject(tile, cache.bands);
    // With a step of 5, a column at 0 and a row starting at 15, bands go to 0, 5 and 10 with
    // depths 0, 1 and 2. The ninth level starts again with the first colour.
    for (int x = columnLeft; x + indentStep <= row.left; x += indentStep) {
        const int depth = ((x - columnLeft) / indentStep) % 8;
        for (int y = row.top; y < row.bottom; y += cache.bandsHeight) {
            // The last piece is cut to the row: a height of 33 takes one piece of 32 and one of 1.
            const int height = row.bottom - y < cache.bandsHeight ? row.bottom - y : cache.bandsHeight;
            BitBlt(dc, x, y, indentStep, height, tile, depth * indentStep, 0, SRCCOPY);
        }
    }
    // The cached bitmap is taken out of the DC first, since a bitmap can be selected into only one
    // DC at a time.
    SelectObject(tile, old);
    DeleteDC(tile);
}

void IDvGridPainter::PaintSelection(HDC dc, IDvGridPaintCache& cache, const RECT& row) {
    const RECT area{row.left, row.top + borderY, row.right - borderY, row.bottom};
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    HDC tile = CreateCompatibleDC(dc);
    // The gradients span the whole tile, so it must match the row exactly, not just be large
    // enough. EnsureBitmap would accept a larger one, which is why the old bitmap is deleted and
    // the slot cleared first.
    const bool fresh =
        !cache.selection || cache.selectionSize.cx != width || cache.selectionSize.cy != height;
    if (fresh) {
        if (cache.selection) DeleteObject(cache.selection);
        cache.selection = nullptr;
        if (!EnsureBitmap(cache.selection, cache.selectionSize, width, height)) {
            DeleteDC(tile);
            return;
        }
    }
    HGDIOBJ old = SelectObject(tile, cache.selection);
    if (fresh) {
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
        FillGradientRect(tile, RECT{0, 0, width, height}, window,
                         Tint(window, caption, kSelectionFramePercent), false);
        // The weaker tint is laid over the stronger one, inset by one border, so the stronger
        // remains as a frame.
        FillGradientRect(tile, RECT{borderY, borderY, width - borderY, height - borderY}, window,
                         Tint(window, caption, kSelectionFillPercent), false);
    }
    BitBlt(dc, area.left, area.top, width, height, tile, 0, 0, SRCCOPY);
    SelectObject(tile, old);
    DeleteDC(tile);
}

void IDvGridPainter::PaintRow(HDC dc, IDvGridPaintCache& cache, const IDvPropertyGridItem& item, RECT row,
                              int columnLeft) {
    // Items at the column's edge move in by one border; groups there stay flush.
    if (row.left == columnLeft && item.type != GRID_ITEM_GROUP) row.left += borderX;
    PaintBands(dc, cache, row, columnLeft);
    const int inset = 4 * borderX;
    if (item.type == GRID_ITEM_GROUP) {
        const COLORREF depth = kGridDepthColors[(row.left / indentStep) % 8];
        FillGradientRect(dc, RECT{row.left, row.top + borderY, row.right, row.bottom},
                         GetSysColor(COLOR_WINDOW), depth, false);
        DrawLine(dc, groupFont, item.label.Text(),
                 RECT{row.left + inset, row.top, row.right - inset, row.bottom}, DT_RIGHT | DT_VCENTER,
                 RGB(255, 255, 255));
        // A group returns before the selection test, so a selected group looks like any other.
        return;
    }
    if (item.flags & GRID_ITEM_SELECTED) PaintSelection(dc, cache, row);
    const COLORREF labelColor = GetSysColor(item.IsReadOnly() ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if (item.type == GRID_ITEM_BOOL) {
        // The box is as high as the row without its margins: a row of 19 with margins of 2 gives a
        // side of 15.
        const int side = row.bottom - row.top - 2 * marginY;
        RECT box{row.left + inset, row.top + marginY, row.left + inset + side, row.top + marginY + side};
        UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
        // Only the value 1 shows a tick; any other number draws an empty box.
        if (item.value.number == 1) state |= DFCS_CHECKED;
        if (item.IsReadOnly()) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &box, DFC_BUTTON, state);
        DrawLine(dc, labelFont, item.label.Text(),
                 RECT{box.right + inset, row.top, row.right - inset, row.bottom}, DT_VCENTER, labelColor);
        return;
    }
    DrawLine(dc, labelFont, item.label.Text(),
             RECT{row.left + inset, row.top + marginY, row.right - inset, row.bottom - marginY}, 0,
             labelColor);
    // The value is placed from the bottom up, the label from the top down, so they stay apart only
    // if the row has the height RowHeight gives.
    RECT value{row.left + inset, row.bottom - marginY - valueTextHeight, row.right - inset,
               row.bottom - marginY};
    if (item.type == GRID_ITEM_COLOR) {
        const RECT swatch{value.left, value.top, value.left + 2 * valueTextHeight, value.bottom};
        FillSolidRect(dc, swatch, item.value.color);
        // A swatch in the window colour would vanish into the background, so it gets a grey frame.
        if (item.value.color == GetSysColor(COLOR_WINDOW))
            DrawFrame(dc, swatch, GetSysColor(COLOR_GRAYTEXT), borderX);
        // The text that follows is drawn to the right of the swatch.
        value.left = swatch.right + marginX;
    }
    IDvWideString text;
    item.FormatValue(text);
    // The value keeps the normal text colour even on a read-only row; only the label is greyed.
    DrawLine(dc, valueFont, text.Text(), value, 0, GetSysColor(COLOR_WINDOWTEXT));
}
