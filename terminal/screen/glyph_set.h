// Character sets drawn from a bitmap of their own (the DEC special graphics set): the entry a
// session registers, and the entry's bitmap once loaded.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"

struct IDvGlyphSetEntry {
    uint8_t charset = 0;  // the attribute charset it serves (3: DEC special graphics)
    uint16_t bitmapId = 0;
    uint16_t firstChar = 0;
    uint16_t lastChar = 0;
    uint16_t substitute = 0;  // drawn for characters outside the range; 0 = none
    int32_t underlineThickness = 1;
};

// The DEC special graphics entry every session registers: bitmap 400 holds the 32 glyphs of
// '_' to '~' in 8 x 16 cells.
constexpr IDvGlyphSetEntry kDecGraphicsGlyphSet = {3, 400, 95, 126, 0, 1};

// A glyph set whose bitmap is selected into a memory DC of its own.
class IDvLoadedGlyphSet {
  public:
    // Null when the bitmap resource is missing or the range is empty.
    static IDvLoadedGlyphSet* Load(const IDvGlyphSetEntry& entry);
    ~IDvLoadedGlyphSet();
    IDvLoadedGlyphSet(const IDvLoadedGlyphSet&) = delete;
    IDvLoadedGlyphSet& operator=(const IDvLoadedGlyphSet&) = delete;

    const IDvGlyphSetEntry& Entry() const { return entry_; }
    bool Covers(WCHAR c) const { return c >= entry_.firstChar && c <= entry_.lastChar; }
    HDC Dc() const { return dc_; }
    // The x of c's glyph in the bitmap (c within the range).
    int32_t GlyphX(WCHAR c) const { return (c - entry_.firstChar) * glyphWidth_; }
    // A copy of the glyphs scaled to cells of width x height, in which a pixel is ink where any
    // glyph pixel under it is, so that one-pixel strokes survive shrinking (a plain stretch drops
    // them). Made once per cell size; false when it cannot be made.
    bool PrepareScaled(int32_t width, int32_t height);
    // The scaled copy: the glyph of c at (c - first) x the scaled width.
    HDC ScaledDc() const { return scaledDc_; }
    int32_t GlyphWidth() const { return glyphWidth_; }
    int32_t GlyphHeight() const { return glyphHeight_; }

  private:
    IDvLoadedGlyphSet() = default;

    IDvGlyphSetEntry entry_;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    int32_t glyphWidth_ = 0;
    int32_t glyphHeight_ = 0;
    HBITMAP scaledBitmap_ = nullptr;
    HDC scaledDc_ = nullptr;
    HGDIOBJ scaledPrevious_ = nullptr;
    int32_t scaledWidth_ = 0;
    int32_t scaledHeight_ = 0;
};
