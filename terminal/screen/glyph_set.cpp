/*
 * Loads a bitmap resource, one row of equally wide glyphs, into a memory DC and derives a one-bit
 * copy at another cell size on request. Load creates the source DC and bitmap, which last until
 * the destructor; PrepareScaled reads the pixels back from that DC and keeps a single scaled copy,
 * replaced when the size changes. ScaledDc is null until PrepareScaled has succeeded once.
 */
#include "terminal/screen/glyph_set.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/resources.h"

IDvLoadedGlyphSet* IDvLoadedGlyphSet::Load(const IDvGlyphSetEntry& entry) {
    if (entry.lastChar < entry.firstChar) return nullptr;
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(entry.bitmapId));
    if (bitmap == nullptr) return nullptr;
    BITMAP info{};
    const int32_t glyphs = entry.lastChar - entry.firstChar + 1;
    // At least one pixel per glyph keeps glyphWidth_ from becoming 0; 32 glyphs in a 256-pixel row
    // give 256 / 32 = 8.
    if (GetObjectW(bitmap, sizeof info, &info) == 0 || info.bmWidth < glyphs || info.bmHeight < 1) {
        DeleteObject(bitmap);
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    IDvLoadedGlyphSet* set = dc != nullptr ? new (std::nothrow) IDvLoadedGlyphSet() : nullptr;
    if (set == nullptr) {
        if (dc != nullptr) DeleteDC(dc);
        DeleteObject(bitmap);
        return nullptr;
    }
    set->entry_ = entry;
    set->bitmap_ = bitmap;
    set->dc_ = dc;
    set->previousBitmap_ = SelectObject(dc, bitmap);
    set->glyphWidth_ = info.bmWidth / glyphs;
    set->glyphHeight_ = info.bmHeight;
    return set;
}

bool IDvLoadedGlyphSet::PrepareScaled(int32_t width, int32_t height) {
    if (scaledDc_ != nullptr && scaledWidth_ == width && scaledHeight_ == height) return true;
    if (width < 1 || height < 1 || glyphWidth_ < 1 || glyphHeight_ < 1) return false;
    const int32_t glyphs = entry_.lastChar - entry_.firstChar + 1;
    const int32_t total = glyphs * width;
    // Ink of the source, read once.
    const int32_t sourceWidth = glyphs * glyphWidth_;
    std::vector<uint8_t> ink(size_t(sourceWidth) * size_t(glyphHeight_));
    for (int32_t y = 0; y < glyphHeight_; ++y)
        for (int32_t x = 0; x < sourceWidth; ++x)
            ink[size_t(y) * size_t(sourceWidth) + size_t(x)] = GetPixel(dc_, x, y) == RGB(0, 0, 0);
    // CreateBitmap rows are padded to 16 bits; a set bit is white (no ink).
    const size_t stride = size_t((total + 15) / 16) * 2;
    std::vector<BYTE> bits(stride * size_t(height), 0xFF);
    for (int32_t ty = 0; ty < height; ++ty) {
        const int32_t y0 = ty * glyphHeight_ / height;
        // The source rows under this target row, at least one. Shrinking 16 rows to 10, row 3
        // covers rows 4 and 5 (48 / 10 = 4, 64 / 10 = 6); enlarging to 32, row 4 has 2 for both
        // bounds and still reads row 2.
        const int32_t y1 = std::max(y0 + 1, (ty + 1) * glyphHeight_ / height);
        for (int32_t g = 0; g < glyphs; ++g) {
            for (int32_t tx = 0; tx < width; ++tx) {
                const int32_t x0 = tx * glyphWidth_ / width;
                const int32_t x1 = std::max(x0 + 1, (tx + 1) * glyphWidth_ / width);
                bool any = false;
                for (int32_t y = y0; y < y1 && !any; ++y)
                    for (int32_t x = x0; x < x1 && !any; ++x)
                        any = ink[size_t(y) * size_t(sourceWidth) + size_t(g * glyphWidth_ + x)] != 0;
                if (any) {
                    const int32_t px = g * width + tx;
                    // The leftmost pixel is the highest bit: px 10 clears 0x20 in byte 1 of the
                    // row.
                    bits[size_t(ty) * stride + size_t(px / 8)] &= BYTE(~(0x80 >> (px % 8)));
                }
            }
        }
    }
    HBITMAP bitmap = CreateBitmap(total, height, 1, 1, bits.data());
    if (bitmap == nullptr) return false;
    if (scaledDc_ == nullptr) {
        scaledDc_ = CreateCompatibleDC(nullptr);
        if (scaledDc_ == nullptr) {
            DeleteObject(bitmap);
            return false;
        }
        scaledPrevious_ = SelectObject(scaledDc_, bitmap);
    } else {
        // The new bitmap goes in first, because GDI does not delete a bitmap that is still
        // selected into a DC. scaledPrevious_ keeps the DC's original bitmap from the first
        // selection.
        SelectObject(scaledDc_, bitmap);
        DeleteObject(scaledBitmap_);
    }
    scaledBitmap_ = bitmap;
    scaledWidth_ = width;
    scaledHeight_ = height;
    return true;
}

IDvLoadedGlyphSet::~IDvLoadedGlyphSet() {
    if (scaledDc_ != nullptr) {
        // Putting the original bitmap back releases ours, so that it can be deleted.
        SelectObject(scaledDc_, scaledPrevious_);
        DeleteDC(scaledDc_);
        DeleteObject(scaledBitmap_);
    }
    SelectObject(dc_, previousBitmap_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}
