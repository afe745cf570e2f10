// IDvIconStrip: cells of the device's icon size from the program's icon rows.
#include "common/kit/icon_strip.h"

#include <algorithm>
#include <cstdlib>

#include "common/kit/window_painting.h"
#include "platform/resources.h"

namespace {

// More cells than any image list of the programs holds; it keeps the strip's width in range.
constexpr int kMaxStripCells = 1024;
constexpr int kMaxCellSide = 256;

HDC SelectInNewDC(HBITMAP bitmap, HGDIOBJ* previous) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) *previous = SelectObject(dc, bitmap);
    return dc;
}

void ReleaseSelected(HDC& dc, HGDIOBJ& previous) {
    if (!dc) return;
    SelectObject(dc, previous);
    DeleteDC(dc);
    dc = nullptr;
    previous = nullptr;
}

void DeleteBitmap(HBITMAP& bitmap) {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
}

}  // namespace

int IDvIconStrip::Create(int count) {
    const int width = targetCellWidth;
    const int height = targetCellHeight;
    if (width < 1 || height < 1 || width > kMaxCellSide || height > kMaxCellSide || count < 1 ||
        count > kMaxStripCells) {
        Free();
        return 0;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = count * width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    stripBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    if (stripBitmap) stripDC = SelectInNewDC(stripBitmap, &stripPrevious);
    if (maskBitmap) maskDC = SelectInNewDC(maskBitmap, &maskPrevious);
    if (!stripDC || !maskDC) {
        Free();
        return 0;
    }
    cellCount = count;
    FillSolidRect(stripDC, RECT{0, 0, count * width, height}, keyColour);
    return 1;
}

int IDvIconStrip::LoadSource(const IDvIconSource* table, int entries) {
    if (!table || entries < 1 || targetCellWidth < 1 || targetCellHeight < 1) return 0;
    const IDvIconSource* best = &table[0];
    for (int i = 1; i < entries; ++i) {
        if (std::abs(table[i].cellHeight - targetCellHeight) < std::abs(best->cellHeight - targetCellHeight))
            best = &table[i];
    }
    if (best->cellWidth < 1 || best->cellHeight < 1) return 0;
    HBITMAP bitmap = LoadBitmapW(platform::ProgramModule(), MAKEINTRESOURCEW(best->bitmapId));
    if (!bitmap) return 0;
    ReleaseSelected(sourceDC, sourcePrevious);
    DeleteBitmap(sourceBitmap);
    sourceBitmap = bitmap;
    sourceDC = SelectInNewDC(sourceBitmap, &sourcePrevious);
    if (!sourceDC) {
        DeleteBitmap(sourceBitmap);
        return 0;
    }
    sourceCellWidth = best->cellWidth;
    sourceCellHeight = best->cellHeight;
    sourceTransparent = GetPixel(sourceDC, 0, 0);
    scale = (sourceCellWidth / targetCellWidth > 1 || sourceCellHeight / targetCellHeight > 1) ? 1 : 0;
    return 1;
}

void IDvIconStrip::CopyIcon(int targetCell, int sourceIndex) {
    if (!stripDC || !maskDC || !sourceDC || targetCell < 0 || targetCell >= cellCount || sourceIndex < 0)
        return;
    BITMAP source{};
    GetObjectW(sourceBitmap, sizeof source, &source);
    if (sourceIndex >= source.bmWidth / sourceCellWidth) return;
    const int tw = targetCellWidth;
    const int th = targetCellHeight;
    const int cellX = targetCell * tw;
    const int sourceX = sourceIndex * sourceCellWidth;

    // The mask starts transparent; a colour source blitted to it is white where it has the
    // source DC's background colour, the source's transparent colour.
    PatBlt(maskDC, 0, 0, tw, th, WHITENESS);
    FillSolidRect(stripDC, RECT{cellX, 0, cellX + tw, th}, keyColour);
    const COLORREF oldSourceBk = SetBkColor(sourceDC, sourceTransparent);
    const bool equal = sourceCellWidth == tw && sourceCellHeight == th;
    if (scale && !equal) {
        StretchBlt(maskDC, 0, 0, tw, th, sourceDC, sourceX, 0, sourceCellWidth, sourceCellHeight, SRCCOPY);
        StretchBlt(stripDC, cellX, 0, tw, th, sourceDC, sourceX, 0, sourceCellWidth, sourceCellHeight,
                   SRCCOPY);
    } else {
        // Centred; a source cell larger than the target keeps its middle.
        const int w = std::min(sourceCellWidth, tw);
        const int h = std::min(sourceCellHeight, th);
        const int toX = (tw - w) / 2;
        const int toY = (th - h) / 2;
        const int fromX = sourceX + (sourceCellWidth - w) / 2;
        const int fromY = (sourceCellHeight - h) / 2;
        BitBlt(maskDC, toX, toY, w, h, sourceDC, fromX, fromY, SRCCOPY);
        BitBlt(stripDC, cellX + toX, toY, w, h, sourceDC, fromX, fromY, SRCCOPY);
    }
    SetBkColor(sourceDC, oldSourceBk);

    // The mask drawn on the colour cell maps black (opaque) to the text colour and white
    // (transparent) to the background colour: AND with white/black clears the transparent
    // pixels, OR with black/key colour then paints them in the key colour.
    const COLORREF oldText = SetTextColor(stripDC, RGB(255, 255, 255));
    const COLORREF oldBk = SetBkColor(stripDC, RGB(0, 0, 0));
    BitBlt(stripDC, cellX, 0, tw, th, maskDC, 0, 0, SRCAND);
    SetTextColor(stripDC, RGB(0, 0, 0));
    SetBkColor(stripDC, keyColour);
    BitBlt(stripDC, cellX, 0, tw, th, maskDC, 0, 0, SRCPAINT);
    SetTextColor(stripDC, oldText);
    SetBkColor(stripDC, oldBk);
}

void IDvIconStrip::ReleaseDCs() {
    ReleaseSelected(stripDC, stripPrevious);
    ReleaseSelected(maskDC, maskPrevious);
    ReleaseSelected(sourceDC, sourcePrevious);
}

void IDvIconStrip::Free() {
    ReleaseDCs();
    DeleteBitmap(stripBitmap);
    DeleteBitmap(maskBitmap);
    DeleteBitmap(sourceBitmap);
    *this = IDvIconStrip{};
}
