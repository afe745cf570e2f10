/*
 * Maps a character to a cell in a bitmap strip and supplies a memory DC from which that cell can
 * be copied. Constant tables describe the fonts, their strips and the character ranges, while the
 * state object remembers the last range found and the one strip loaded. A caller first asks Locate
 * for strip and pixel position, then passes the strip to SelectStrip under the glyph-cache lock.
 * Loading another strip replaces the bitmap in the same DC, so earlier strip contents are gone
 * after that call.
 */
#include "terminal/screen/builtin_fonts.h"

#include "platform/resources.h"

namespace {

// Both fonts share one layout of ranges; only the cell differs. Each strip's ranges are sorted.
constexpr IDvGlyphRange kLowRanges[] = {
    {0, 0, 0x0020, 0x007F},  {96, 0, 0x00A0, 0x00FF},  {0, 1, 0x0190, 0x019F},
    {16, 1, 0x0370, 0x03FF}, {160, 1, 0x2070, 0x207F},
};
// The order by first character must hold, since the lookup is a binary search. A run wider than
// the strip is split over rows: U+2273 to U+22F5 is 131 glyphs, exactly one row of the 1048-pixel
// strip at 8 pixels each.
constexpr IDvGlyphRange kHighRanges[] = {
    {0, 0, 0x20A0, 0x20AF}, {16, 0, 0x2200, 0x2272}, {0, 1, 0x2273, 0x22F5}, {0, 2, 0x22F6, 0x2378},
    {0, 3, 0x2379, 0x23FB}, {0, 4, 0x23FC, 0x23FF},  {4, 4, 0x2500, 0x257E}, {0, 5, 0x257F, 0x25FF},
};
constexpr int32_t kLowCount = int32_t(sizeof kLowRanges / sizeof kLowRanges[0]);
constexpr int32_t kHighCount = int32_t(sizeof kHighRanges / sizeof kHighRanges[0]);

// Width and height must cover the ranges: 1536 / 8 gives 192 columns and 32 / 16 gives 2 rows, as
// the low ranges need.
constexpr IDvGlyphStrip kLargeStrips[] = {
    {411, 8, 16, 1536, 32, kLowRanges, kLowCount},
    {410, 8, 16, 1048, 96, kHighRanges, kHighCount},
};
constexpr IDvGlyphStrip kSmallStrips[] = {
    {421, 6, 10, 1152, 20, kLowRanges, kLowCount},
    {420, 6, 10, 786, 60, kHighRanges, kHighCount},
};

constexpr IDvBuiltInFont kFonts[kBuiltInFontCount] = {
    {u"Built-In Bitmap Font", 8, 1, kLargeStrips, 2},
    {u"Built-In Bitmap Font (Small)", 6, 1, kSmallStrips, 2},
};

}  // namespace

const IDvBuiltInFont* BuiltInFont(int32_t index) {
    return index >= 0 && index < kBuiltInFontCount ? &kFonts[index] : nullptr;
}

int32_t GetBuiltInFontPointSize(int32_t index, int32_t dpi) {
    const IDvBuiltInFont* font = BuiltInFont(index);
    if (font == nullptr) return 0;
    if (dpi < 1) dpi = GetDeviceCaps(nullptr, LOGPIXELSY);
    // Also keeps the division below from dividing by zero when the screen query yields nothing.
    if (dpi < 1) dpi = 96;
    int32_t tallest = 0;
    for (int32_t s = 0; s < font->stripCount; ++s)
        if (font->strips[s].cellHeight > tallest) tallest = font->strips[s].cellHeight;
    // Integer division rounds down: at 96 dpi the large font gives 16 * 72 / 96 = 12, the small
    // one 7 (from 7.5).
    const int32_t points = tallest * 72 / dpi;
    return points < 1 ? 1 : points;
}

// The font must not be null, so a BuiltInFont result has to be checked first; only the pointer is
// kept.
IDvBuiltInFontState::IDvBuiltInFontState(const IDvBuiltInFont* font) : font_(font) {
    InitializeCriticalSection(&glyphCacheLock_);
    for (int32_t s = 0; s < font_->stripCount; ++s) {
        if (font_->strips[s].cellWidth > cellWidth_) cellWidth_ = font_->strips[s].cellWidth;
        if (font_->strips[s].cellHeight > cellHeight_) cellHeight_ = font_->strips[s].cellHeight;
    }
}

IDvBuiltInFontState::~IDvBuiltInFontState() {
    if (stripDc_ != nullptr) {
        // The original bitmap goes back in first, because GDI does not delete a bitmap that is
        // still selected into a DC.
        SelectObject(stripDc_, previousBitmap_);
        DeleteDC(stripDc_);
    }
    if (stripBitmap_ != nullptr) DeleteObject(stripBitmap_);
    DeleteCriticalSection(&glyphCacheLock_);
}

bool IDvBuiltInFontState::FindInStrip(int32_t strip, WCHAR c) {
    const IDvGlyphStrip& s = font_->strips[strip];
    int32_t low = 0, high = s.rangeCount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        if (c < s.ranges[mid].first) {
            high = mid - 1;
        } else if (c > s.ranges[mid].last) {
            low = mid + 1;
        } else {
            // A hit is reported through these two members, which Locate reads afterwards; a miss
            // leaves the previous hit in place.
            lastStrip_ = strip;
            lastRange_ = mid;
            return true;
        }
    }
    return false;
}

bool IDvBuiltInFontState::Locate(WCHAR c, int32_t* strip, int32_t* x, int32_t* y) {
    // Valid before any search too: the initial 0, 0 names the first range of the first strip.
    const IDvGlyphRange* last = &font_->strips[lastStrip_].ranges[lastRange_];
    bool found = c >= last->first && c <= last->last;
    if (!found && loadedStrip_ >= 0) found = FindInStrip(loadedStrip_, c);
    for (int32_t s = 0; !found && s < font_->stripCount; ++s)
        if (s != loadedStrip_) found = FindInStrip(s, c);
    if (!found) return false;
    // For U+2500 in the large font, column 4 and row 4 give x = 32 and y = 64.
    const IDvGlyphStrip& s = font_->strips[lastStrip_];
    const IDvGlyphRange& r = s.ranges[lastRange_];
    *strip = lastStrip_;
    *x = (r.column + (c - r.first)) * s.cellWidth;
    *y = r.row * s.cellHeight;
    return true;
}

HDC IDvBuiltInFontState::SelectStrip(int32_t strip) {
    if (strip == loadedStrip_) return stripDc_;
    // Remembers the latest strip that failed, so a missing resource is not looked up again for
    // each glyph.
    if (strip == failedStrip_) return nullptr;
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(font_->strips[strip].bitmapId));
    if (bitmap == nullptr) {
        failedStrip_ = strip;
        return nullptr;
    }
    if (stripDc_ == nullptr) {
        stripDc_ = CreateCompatibleDC(nullptr);
        if (stripDc_ == nullptr) {
            DeleteObject(bitmap);
            return nullptr;
        }
        previousBitmap_ = SelectObject(stripDc_, bitmap);
    } else {
        // Selecting the new bitmap releases the old one, which can only then be deleted. The DC's
        // original bitmap was saved on the first load and is not touched here.
        SelectObject(stripDc_, bitmap);
        DeleteObject(stripBitmap_);
    }
    stripBitmap_ = bitmap;
    loadedStrip_ = strip;
    return stripDc_;
}
