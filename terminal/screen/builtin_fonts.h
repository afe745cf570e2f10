// The two built-in bitmap fonts: their fixed table (glyph strips and the character ranges each
// strip covers) and the state of the font in use, which keeps one strip bitmap loaded at a time.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/types.h"

// A run of characters in a strip: glyph g of the run lies at strip column (column + g - first)
// and at `row`, in cells of the strip's cell size.
struct IDvGlyphRange {
    int16_t column;
    int16_t row;
    WCHAR first;
    WCHAR last;
};

// A monochrome bitmap resource (black glyphs on white) and the sorted ranges it covers.
struct IDvGlyphStrip {
    uint16_t bitmapId;
    int16_t cellWidth;
    int16_t cellHeight;
    int16_t width;  // the bitmap's size in pixels
    int16_t height;
    const IDvGlyphRange* ranges;
    int32_t rangeCount;
};

struct IDvBuiltInFont {
    LPCWSTR name;
    int32_t nominalWidth;
    int32_t underlineThickness;
    const IDvGlyphStrip* strips;
    int32_t stripCount;
};

constexpr int32_t kBuiltInFontCount = 2;

// The font of `index`, null for an index other than 0 and 1.
const IDvBuiltInFont* BuiltInFont(int32_t index);

// The tallest glyph cell of font `index` x 72 / dpi (the screen's dpi when dpi < 1), at least 1;
// 0 for an index other than 0 and 1.
int32_t GetBuiltInFontPointSize(int32_t index, int32_t dpi);

// The built-in font in use: which strip is loaded, and where the last character was found. The
// glyph-cache lock guards the loaded strip while glyphs are copied from it; it is taken inside
// the renderer's glyph lock.
class IDvBuiltInFontState {
  public:
    explicit IDvBuiltInFontState(const IDvBuiltInFont* font);
    ~IDvBuiltInFontState();
    IDvBuiltInFontState(const IDvBuiltInFontState&) = delete;
    IDvBuiltInFontState& operator=(const IDvBuiltInFontState&) = delete;

    const IDvBuiltInFont& Font() const { return *font_; }
    // The largest cell over the font's strips.
    int32_t CellWidth() const { return cellWidth_; }
    int32_t CellHeight() const { return cellHeight_; }

    // Where the glyph of c lies: strip index and its pixel position in that strip. Starts with
    // the range found last, then searches the loaded strip, then the others. No bitmap is
    // touched. False when no strip covers c.
    bool Locate(WCHAR c, int32_t* strip, int32_t* x, int32_t* y);
    // The memory DC holding strip `strip`, loading its bitmap in place of the loaded one; null
    // when the bitmap resource is missing. Call with the glyph-cache lock held.
    HDC SelectStrip(int32_t strip);
    // The strip loaded now (-1 for none).
    int32_t LoadedStrip() const { return loadedStrip_; }

    void Lock() { EnterCriticalSection(&glyphCacheLock_); }
    void Unlock() { LeaveCriticalSection(&glyphCacheLock_); }

  private:
    bool FindInStrip(int32_t strip, WCHAR c);

    const IDvBuiltInFont* font_;
    int32_t loadedStrip_ = -1;
    int32_t lastStrip_ = 0;
    int32_t lastRange_ = 0;
    HBITMAP stripBitmap_ = nullptr;
    HDC stripDc_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    int32_t failedStrip_ = -1;  // a strip whose bitmap could not be loaded
    int32_t cellWidth_ = 0;
    int32_t cellHeight_ = 0;
    CRITICAL_SECTION glyphCacheLock_;
};
