/*
 * Draws lines of terminal text into an off-screen row bitmap and, by the same walk, tells how wide
 * a line is and which character lies under a pixel. SetUpFont fixes the cell size and PrepareRow
 * provides the bitmap; RenderLine, MeasureToIndex and IndexAtPixel then run WalkLine, which cuts
 * the line into runs of one attribute for a glyph set, a built-in bitmap font or a GDI font. A
 * Walk record carries the mode and the result. Fonts, glyph set and current attribute are shared
 * between calls under glyphLock, and ResetAttribute clears the attribute after a walk.
 */
#include "terminal/screen/text_renderer.h"

#include <algorithm>

#include "common/kit/window_painting.h"
#include "terminal/screen/char_width.h"

namespace {

// The interval stops used when no tab stops were handed over.
constexpr int32_t kDefaultTabInterval = 8;

// Per-character widths of the letters a device font's cell is computed from.
struct LetterWidths {
    int32_t largest = 0;
    int32_t average = 0;
};

// Tries three sources in turn: plain widths, ABC widths, then the font's overall metrics. The
// first two cover 26 consecutive letters from `first`.
LetterWidths MeasureLetters(HDC dc, WCHAR first) {
    constexpr int kLetters = 26;
    int widths[kLetters] = {};
    LetterWidths result;
    bool known = GetCharWidth32W(dc, first, first + kLetters - 1, widths) != FALSE;
    if (!known) {
        ABC abc[kLetters] = {};
        known = GetCharABCWidthsW(dc, first, first + kLetters - 1, abc) != FALSE;
        // The advance is the sum of the three parts, of which A and C may be negative: A = 1, B =
        // 7, C = -1 gives 7.
        for (int i = 0; known && i < kLetters; ++i) widths[i] = abc[i].abcA + int(abc[i].abcB) + abc[i].abcC;
    }
    if (!known) {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        result.largest = tm.tmMaxCharWidth;
        result.average = tm.tmAveCharWidth;
        return result;
    }
    int32_t sum = 0;
    for (int w : widths) {
        sum += w;
        result.largest = std::max<int32_t>(result.largest, w);
    }
    result.average = sum / kLetters;
    return result;
}

// Stops at LF_FACESIZE - 1 characters and writes no terminator, so the caller must pass a zeroed
// LOGFONTW.
void CopyFace(LOGFONTW& font, LPCWSTR face) {
    for (int i = 0; face != nullptr && face[i] != 0 && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = face[i];
}

}  // namespace

IDvTextRenderer::IDvTextRenderer() {
    InitializeCriticalSection(&glyphLock);
}

IDvTextRenderer::~IDvTextRenderer() {
    // Release enters glyphLock itself, so the lock has to outlive it.
    Release();
    DeleteCriticalSection(&glyphLock);
}

void IDvTextRenderer::AddGlyphSet(const IDvGlyphSetEntry& entry) {
    EnterCriticalSection(&glyphLock);
    auto same = std::find_if(glyphSets.begin(), glyphSets.end(),
                             [&](const IDvGlyphSetEntry& e) { return e.charset == entry.charset; });
    if (same != glyphSets.end())
        *same = entry;
    else
        glyphSets.push_back(entry);
    // A loaded set built from the replaced entry is stale. Clearing the failure flag lets
    // ApplyAttribute try loading again, and activeSet_ must go because it may point into the set
    // just freed.
    if (loadedSet_ && loadedSet_->Entry().charset == entry.charset) loadedSet_.reset();
    loadedSetFailed_ = false;
    activeSet_ = nullptr;
    attributeValid_ = false;
    LeaveCriticalSection(&glyphLock);
}

bool IDvTextRenderer::EnsureDc() {
    if (rowDc_ != nullptr) return true;
    rowDc_ = CreateCompatibleDC(nullptr);
    if (rowDc_ == nullptr) return false;
    SetBkMode(rowDc_, OPAQUE);
    return true;
}

HFONT IDvTextRenderer::CreateDeviceFont(bool underline) const {
    LOGFONTW font{};
    const int32_t dpi = GetDeviceCaps(rowDc_, LOGPIXELSY);
    // Negative height asks GDI for the character height without internal leading: 12 points at 96
    // dpi give -(12 * 96 / 72) = -16.
    font.lfHeight = -(settings.fontSize * dpi / 72);
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = underline ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FIXED_PITCH;
    CopyFace(font, settings.fontFace.Text());
    return CreateFontIndirectW(&font);
}

// underlineSelected_ mirrors which of the two fonts is in the DC, so repeated calls cost nothing.
// The underlined font is made on first use; if that fails, the plain one stays selected and the
// flag stays unchanged.
void IDvTextRenderer::SelectDeviceFont(bool underline) {
    if (deviceFont_ == nullptr || underline == underlineSelected_) return;
    if (underline && underlineFont_ == nullptr) underlineFont_ = CreateDeviceFont(true);
    HFONT font = underline ? underlineFont_ : deviceFont_;
    if (font == nullptr) return;
    SelectObject(rowDc_, font);
    underlineSelected_ = underline;
}

void IDvTextRenderer::DropDeviceFonts() {
    // GDI does not delete a font properly while it is selected into a DC, so the DC's earlier font
    // goes back in first.
    if (rowDc_ != nullptr && previousFont_ != nullptr) SelectObject(rowDc_, previousFont_);
    previousFont_ = nullptr;
    for (HFONT* font : {&deviceFont_, &underlineFont_, &fallbackFont_}) {
        if (*font != nullptr) DeleteObject(*font);
        *font = nullptr;
    }
    underlineSelected_ = false;
    fallbackFailed_ = false;
}

void IDvTextRenderer::ResetAttribute() {
    attributeValid_ = false;
    activeSet_ = nullptr;
    SelectDeviceFont(false);
}

int32_t IDvTextRenderer::SetUpFont() {
    EnterCriticalSection(&glyphLock);
    DropDeviceFonts();
    // Runs after the fonts are dropped: with deviceFont_ null, SelectDeviceFont returns at once
    // and only the cached attribute and active set are cleared.
    ResetAttribute();
    if (settings.fontKind == FONT_KIND_BUILTIN) {
        const IDvBuiltInFont* font = BuiltInFont(settings.builtInFont);
        if (font == nullptr) font = BuiltInFont(0);
        // Compared by address, so the state of an unchanged built-in font is kept, while another
        // font replaces it.
        if (!builtIn_ || &builtIn_->Font() != font) builtIn_ = std::make_unique<IDvBuiltInFontState>(font);
        settings.cellWidth = builtIn_->CellWidth();
        settings.cellHeight = builtIn_->CellHeight();
        characterWidth_ = font->nominalWidth;
        EnsureDc();
    } else {
        builtIn_.reset();
        if (EnsureDc()) {
            // A font that cannot be made leaves the DC's previous font; the cell comes from it.
            deviceFont_ = CreateDeviceFont(false);
            if (deviceFont_ != nullptr) previousFont_ = SelectObject(rowDc_, deviceFont_);
            TEXTMETRICW tm{};
            GetTextMetricsW(rowDc_, &tm);
            const LetterWidths lower = MeasureLetters(rowDc_, u'a');
            settings.cellHeight = tm.tmHeight + tm.tmExternalLeading;
            // TMPF_FIXED_PITCH set means a font of variable pitch.
            if ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0) {
                // With a variable pitch the cell must hold the widest lower-case letter, while
                // characterWidth_, which is also the return value, holds the average.
                settings.cellWidth = lower.largest;
                characterWidth_ = lower.average;
            } else {
                const LetterWidths upper = MeasureLetters(rowDc_, u'A');
                // A fixed-pitch cell is the widest letter of both cases plus a tenth, in integer
                // arithmetic: 10 becomes 11, but 9 stays 9.
                settings.cellWidth = std::max(lower.largest, upper.largest) * 11 / 10;
                characterWidth_ = (lower.average + upper.average) / 2;
            }
        } else {
            settings.cellWidth = settings.cellHeight = characterWidth_ = 0;
        }
    }
    LeaveCriticalSection(&glyphLock);
    return characterWidth_;
}

bool IDvTextRenderer::PrepareRow(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return false;
    EnterCriticalSection(&glyphLock);
    // A wider bitmap is reused, but the height must match exactly, since RenderLine's default area
    // is the whole bitmap. An 800 x 16 bitmap serves 640 x 16, not 640 x 18.
    bool ok = rowBitmap_ != nullptr && rowWidth_ >= width && rowHeight_ == height;
    if (!ok && EnsureDc()) {
        HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
        if (bitmap != nullptr) {
            // Selecting the new bitmap first releases the old one from the DC, so it can be
            // deleted. Only the first selection returns the DC's own bitmap, which Release needs
            // to put back.
            HGDIOBJ old = SelectObject(rowDc_, bitmap);
            if (rowBitmap_ != nullptr)
                DeleteObject(rowBitmap_);
            else
                previousBitmap_ = old;
            rowBitmap_ = bitmap;
            rowWidth_ = width;
            rowHeight_ = height;
            ok = true;
        }
    }
    LeaveCriticalSection(&glyphLock);
    return ok;
}

void IDvTextRenderer::FillBackground(HDC dc, const RECT* rect) const {
    if (rect == nullptr) return;
    if (background_ != nullptr && background_->brush != nullptr)
        FillRect(dc, rect, background_->brush);
    else
        FillSolidRect(dc, *rect, background_ != nullptr ? background_->color : NO_SCREEN_BACKGROUND_COLOR);
}

void IDvTextRenderer::ApplyAttribute(const IDvCellAttribute* attribute, bool draw) {
    const IDvCellAttribute a = attribute != nullptr ? *attribute : IDvCellAttribute{};
    // Consecutive runs with equal attributes skip all the work below. Whatever changes colours,
    // blink phase or glyph sets must therefore clear attributeValid_.
    if (attributeValid_ && a == lastAttribute_) return;
    lastAttribute_ = a;
    attributeValid_ = true;

    const bool mapLoaded = colorMap.kind == IDvColorMap::kKindTable;
    COLORREF text = settings.textColor;
    if ((a.colorFlags & COLOR_FG_SET) && mapLoaded) text = colorMap.Get(a.foreground, text);
    COLORREF back = background_ != nullptr ? background_->color : NO_SCREEN_BACKGROUND_COLOR;
    if ((a.colorFlags & COLOR_BG_SET) && mapLoaded) back = colorMap.Get(a.background, back);
    // No bold face: bold brightens one of the eight normal colours, dim darkens a bright one.
    if (mapLoaded && (a.attributes & ATTR_BOLD)) {
        // The match is by colour value, not index, so a default text colour equal to entry 1 also
        // turns into entry 9. Bold wins when dim is set too.
        for (int32_t i = 0; i < 8; ++i) {
            if (colorMap.Get(i, CLR_INVALID) == text) {
                text = colorMap.Get(i + 8, text);
                break;
            }
        }
    } else if (mapLoaded && (a.attributes & ATTR_DIM)) {
        for (int32_t i = 8; i < 16; ++i) {
            if (colorMap.Get(i, CLR_INVALID) == text) {
                text = colorMap.Get(i - 8, text);
                break;
            }
        }
    }
    // Swapped after the brightening, so bold reversed text gets the bright colour as its
    // background. Hiding comes later still and takes the background as swapped.
    if (a.attributes & ATTR_REVERSE) std::swap(text, back);
    runBlinking_ = (a.attributes & ATTR_BLINK) != 0;
    runHidden_ = (a.attributes & ATTR_HIDDEN) != 0;
    runUnderline_ = (a.attributes & ATTR_UNDERLINE) != 0;
    // Hidden text, and blinking text in its hidden phase, show only their background.
    if (runHidden_ || (runBlinking_ && (flags & RENDER_BLINK_HIDDEN))) text = back;
    textColor_ = text;
    backColor_ = back;
    // Measuring walks need the attribute's flags and charset but leave the DC's colours and font
    // alone.
    if (draw) {
        SetTextColor(rowDc_, text);
        SetBkColor(rowDc_, back);
        if (!builtIn_) SelectDeviceFont(runUnderline_);
    }

    // Only the DEC special graphics set has a glyph set; every other charset draws plainly.
    activeSet_ = nullptr;
    if (a.charset == CHARSET_DEC_GRAPHICS) {
        // Loaded on the first cell that needs it. The failure flag prevents a new attempt for each
        // run; AddGlyphSet and Release clear it.
        if (!loadedSet_ && !loadedSetFailed_) {
            for (const IDvGlyphSetEntry& entry : glyphSets) {
                if (entry.charset != CHARSET_DEC_GRAPHICS) continue;
                loadedSet_.reset(IDvLoadedGlyphSet::Load(entry));
                break;
            }
            loadedSetFailed_ = !loadedSet_;
        }
        activeSet_ = loadedSet_.get();
    }
}

int32_t IDvTextRenderer::FallbackWidth(WCHAR c) const {
    // At least one column, so a character of zero cells still takes up room. Two cells at a
    // characterWidth_ of 8 give 16 pixels.
    return std::max(1, CellWidth(c)) * characterWidth_;
}

void IDvTextRenderer::DrawFallback(int32_t x, int32_t width, int32_t top, WCHAR c) {
    const RECT cell{x, top, x + width, top + settings.cellHeight};
    // Creation is tried once and a failure is remembered until DropDeviceFonts. Without the font,
    // a framed box in the run's colours marks the character.
    if (fallbackFont_ == nullptr && !fallbackFailed_) {
        LOGFONTW font{};
        // A positive height means the whole cell, internal leading included, unlike the negative
        // height in CreateDeviceFont.
        font.lfHeight = settings.cellHeight;
        font.lfWidth = characterWidth_;
        font.lfWeight = FW_NORMAL;
        font.lfPitchAndFamily = FIXED_PITCH;
        CopyFace(font, kFallbackFace);
        fallbackFont_ = CreateFontIndirectW(&font);
        fallbackFailed_ = fallbackFont_ == nullptr;
    }
    if (fallbackFont_ != nullptr) {
        HGDIOBJ old = SelectObject(rowDc_, fallbackFont_);
        ExtTextOutW(rowDc_, x, top, ETO_OPAQUE | ETO_CLIPPED, &cell, &c, 1, nullptr);
        SelectObject(rowDc_, old);
    } else {
        FillSolidRect(rowDc_, cell, backColor_);
        DrawFrame(rowDc_, cell, textColor_, 1);
    }
}

void IDvTextRenderer::DrawUnderline(int32_t left, int32_t right, int32_t top, int32_t thickness) {
    // The bar lies one thickness above the cell's bottom.
    const int32_t bottom = top + settings.cellHeight - thickness;
    // For a 16-pixel cell at top 0 and thickness 1, the bar fills row 14 and leaves row 15 free.
    FillSolidRect(rowDc_, RECT{left, bottom - thickness, right, bottom}, textColor_);
}

namespace {

// Records the character at index under walk.hitX when it is this one.
template <typename Walk>
bool Hit(Walk& walk, int32_t index, int32_t x, int32_t width) {
    // A negative hitX means no hit test. The left edge needs no check because the walk goes from
    // left to right, and the first character whose right edge lies beyond hitX ends it.
    if (walk.hitX < 0 || walk.hitX >= x + width) return false;
    walk.hitIndex = index;
    walk.hitCharX = x;
    walk.hitCharWidth = width;
    return true;
}

}  // namespace

int32_t IDvTextRenderer::BuiltInRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk,
                                    bool underline) {
    const int32_t left = x;
    const int32_t cellWidth = settings.cellWidth;
    if (walk.draw) builtIn_->Lock();
    for (int32_t k = 0; k < n; ++k) {
        int32_t strip = 0, sx = 0, sy = 0;
        const bool found = builtIn_->Locate(chars[k], &strip, &sx, &sy);
        // Glyphs in the font fill exactly one cell; the rest advance by FallbackWidth, both when
        // drawing and when measuring, so pixel positions agree.
        const int32_t width = found ? cellWidth : FallbackWidth(chars[k]);
        if (walk.draw) {
            HDC source = found ? builtIn_->SelectStrip(strip) : nullptr;
            if (source != nullptr) {
                const IDvGlyphStrip& s = builtIn_->Font().strips[strip];
                BitBlt(rowDc_, x, walk.top, s.cellWidth, s.cellHeight, source, sx, sy, SRCCOPY);
            } else {
                DrawFallback(x, width, walk.top, chars[k]);
            }
        }
        if (Hit(walk, firstIndex + k, x, width)) return x + width - left;
        x += width;
    }
    if (walk.draw) {
        if (underline) DrawUnderline(left, x, walk.top, builtIn_->Font().underlineThickness);
        builtIn_->Unlock();
    }
    return x - left;
}

int32_t IDvTextRenderer::DeviceRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk) {
    SIZE size{};
    if (walk.hitX >= 0) {
        if (extents_.size() < size_t(n)) extents_.resize(size_t(n));
        // The extents are cumulative. With x = 0, extents 7, 14, 23 and hitX 15, k stops at 2, and
        // the character begins at 14 and is 9 wide.
        GetTextExtentExPointW(rowDc_, chars, n, 0, nullptr, extents_.data(), &size);
        if (walk.hitX < x + size.cx) {
            int32_t k = 0;
            while (k + 1 < n && x + extents_[size_t(k)] <= walk.hitX) ++k;
            const int32_t before = k > 0 ? extents_[size_t(k - 1)] : 0;
            Hit(walk, firstIndex + k, x + before, extents_[size_t(k)] - before);
        }
        return size.cx;
    }
    GetTextExtentPoint32W(rowDc_, chars, n, &size);
    if (walk.draw) {
        // The opaque box spans the full cell height, so the external leading that SetUpFont added
        // to the cell is painted in the background colour too.
        const RECT box{x, walk.top, x + size.cx, walk.top + settings.cellHeight};
        ExtTextOutW(rowDc_, x, walk.top, ETO_OPAQUE | ETO_CLIPPED, &box, chars, UINT(n), nullptr);
    }
    return size.cx;
}

int32_t IDvTextRenderer::PlainRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk,
                                  bool underline) {
    return builtIn_ ? BuiltInRun(x, chars, n, firstIndex, walk, underline)
                    : DeviceRun(x, chars, n, firstIndex, walk);
}

int32_t IDvTextRenderer::GlyphSetRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex,
                                     Walk& walk) {
    const IDvLoadedGlyphSet& set = *activeSet_;
    // A substitute outside the set counts as none, and 0 sends uncovered characters to PlainRun.
    const WCHAR substitute = set.Covers(set.Entry().substitute) ? set.Entry().substitute : 0;
    const int32_t cellWidth = settings.cellWidth, cellHeight = settings.cellHeight;
    const bool sameCell = set.GlyphWidth() == cellWidth && set.GlyphHeight() == cellHeight;
    // The scaled copy is prepared only for drawing at a differing size. If that fails, each glyph
    // is stretched individually.
    const bool scaled = !sameCell && walk.draw && activeSet_->PrepareScaled(cellWidth, cellHeight);
    // The scaled strip begins with firstChar: with firstChar 96 and a cell width of 10, the offset
    // is 960 and glyph 97 is copied from 970 - 960 = 10.
    const int32_t offset = set.Entry().firstChar * cellWidth;
    const int32_t left = x;
    int32_t k = 0;
    while (k < n) {
        const WCHAR glyph = set.Covers(chars[k]) ? chars[k] : substitute;
        if (glyph == 0) {
            // Characters outside the set (and without a substitute) go the plain way.
            int32_t j = k + 1;
            while (j < n && !set.Covers(chars[j])) ++j;
            // Underlining is passed as false because the bar drawn after the loop spans the whole
            // run, these characters included.
            x += PlainRun(x, chars + k, j - k, firstIndex + k, walk, false);
            if (walk.hitIndex >= 0) return x - left;
            k = j;
            continue;
        }
        if (walk.draw) {
            if (sameCell)
                BitBlt(rowDc_, x, walk.top, cellWidth, cellHeight, set.Dc(), set.GlyphX(glyph), 0, SRCCOPY);
            else if (scaled)
                BitBlt(rowDc_, x, walk.top, cellWidth, cellHeight, set.ScaledDc(), glyph * cellWidth - offset,
                       0, SRCCOPY);
            else
                StretchBlt(rowDc_, x, walk.top, cellWidth, cellHeight, set.Dc(), set.GlyphX(glyph), 0,
                           set.GlyphWidth(), set.GlyphHeight(), SRCCOPY);
        }
        if (Hit(walk, firstIndex + k, x, cellWidth)) return x + cellWidth - left;
        x += cellWidth;
        ++k;
    }
    if (walk.draw && runUnderline_) {
        // The thickness grows with the glyphs in whole steps: 16-pixel glyphs in a 32-pixel cell
        // double it. A cell lower than the glyphs gives scale 0, which the maximum raises to a bar
        // of 1.
        const int32_t scale = set.GlyphHeight() > 0 ? cellHeight / set.GlyphHeight() : 1;
        DrawUnderline(left, x, walk.top, std::max(1, set.Entry().underlineThickness * scale));
    }
    return x - left;
}

int32_t IDvTextRenderer::DrawRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk) {
    // Noted in either blink phase, since the attribute decides and not whether the text is visible
    // at present.
    if (walk.draw && runBlinking_) walk.blinkDrawn = true;
    if (activeSet_ != nullptr) return GlyphSetRun(x, chars, n, firstIndex, walk);
    return PlainRun(x, chars, n, firstIndex, walk, runUnderline_);
}

int32_t IDvTextRenderer::WalkLine(const IDvScreenLine* line, int32_t left, Walk& walk) {
    const int32_t length = line != nullptr ? line->length : 0;
    const int32_t end = walk.limit >= 0 && walk.limit < length ? walk.limit : length;
    const int32_t cellWidth = settings.cellWidth;
    int32_t x = left;
    // Counted apart from x, because with a variable-pitch font the pixels drawn do not tell the
    // column that tab stops refer to.
    int32_t column = 0;  // display column, tabs expanded
    int32_t i = 0;
    while (i < end && walk.hitIndex < 0) {
        const WCHAR* text = line->text;
        if (text[i] == CHAR_TAB) {
            // The gap up to the next tab stop shows the background.
            int32_t stop = tabs_ != nullptr ? tabs_->Next(column)
                                            : (column / kDefaultTabInterval + 1) * kDefaultTabInterval;
            // Next can return the column itself at the right edge; moving on by one keeps the
            // column advancing.
            column = stop > column ? stop : column + 1;
            // Text may already reach beyond the stop, so x never moves back. At left 0, column 16
            // and cell width 8 the stop is at 128; x = 85 moves there, x = 130 stays.
            const int32_t next = std::max(x, left + column * cellWidth);
            Hit(walk, i, x, next - x);
            x = next;
            ++i;
            continue;
        }
        const uint8_t* attrs = line->CellAttr();
        const uint8_t index = attrs[i];
        int32_t j = i + 1;
        while (j < end && attrs[j] == index && text[j] != CHAR_TAB) ++j;
        ApplyAttribute(line->AttributeOf(i), walk.draw);
        x += DrawRun(x, text + i, j - i, i, walk);
        // Only lines that may hold wide characters pay for the width lookup per character;
        // elsewhere one character is one column.
        if (line->mayHoldWide) {
            for (int32_t k = i; k < j; ++k) column += CharacterCells(text[k]);
        } else {
            column += j - i;
        }
        i = j;
    }
    return x - left;
}

int32_t IDvTextRenderer::RenderLine(IDvScreenLine* line, int32_t limit, const RECT* target, bool* blink,
                                    bool draw) {
    EnterCriticalSection(&glyphLock);
    Walk walk;
    walk.limit = limit;
    // Without a row bitmap the call only measures; the width is still returned, and the line's
    // blink flag stays as it was.
    walk.draw = draw && rowBitmap_ != nullptr;
    int32_t left = 0;
    if (walk.draw) {
        const RECT area = target != nullptr ? *target : RECT{0, 0, rowWidth_, rowHeight_};
        FillBackground(rowDc_, &area);
        left = area.left;
        walk.top = area.top;
    }
    // Colours are applied afresh on every line: the blink phase may have changed.
    attributeValid_ = false;
    const int32_t width = settings.cellWidth > 0 ? WalkLine(line, left, walk) : 0;
    // Puts the plain font back, so that a later measuring walk does not start with the underlined
    // one.
    ResetAttribute();
    // Only a walk over the whole line can show that nothing blinks, so a drawing cut short by
    // limit leaves the line's flag alone.
    if (walk.draw && line != nullptr && (limit < 0 || limit >= line->length)) {
        if (walk.blinkDrawn)
            line->flags |= LINE_HAS_BLINK;
        else
            line->flags &= uint8_t(~LINE_HAS_BLINK);
    }
    if (walk.blinkDrawn) flags |= RENDER_BLINK_DRAWN;
    if (blink != nullptr) *blink = walk.blinkDrawn;
    LeaveCriticalSection(&glyphLock);
    return width;
}

int32_t IDvTextRenderer::MeasureToIndex(const IDvScreenLine* line, int32_t i) {
    if (i <= 0) return 0;
    EnterCriticalSection(&glyphLock);
    const int32_t length = line != nullptr ? line->length : 0;
    Walk walk;
    walk.limit = std::min(i, length);
    int32_t x = settings.cellWidth > 0 ? WalkLine(line, 0, walk) : 0;
    // Positions past the end count as empty cells: index 13 on a line of 10 characters adds 3
    // cells.
    if (i > length) x += (i - length) * settings.cellWidth;
    ResetAttribute();
    LeaveCriticalSection(&glyphLock);
    return x;
}

int32_t IDvTextRenderer::IndexAtPixel(const IDvScreenLine* line, int32_t x, int32_t* charX,
                                      int32_t* charWidth) {
    EnterCriticalSection(&glyphLock);
    Walk walk;
    // Raised to 0 because Hit reads a negative value as no hit test, so a pixel left of the line
    // finds the first character.
    walk.hitX = std::max(0, x);
    const int32_t cellWidth = settings.cellWidth;
    const int32_t width = cellWidth > 0 ? WalkLine(line, 0, walk) : 0;
    ResetAttribute();
    int32_t index = walk.hitIndex;
    int32_t at = walk.hitCharX, wide = walk.hitCharWidth;
    if (index < 0) {
        const int32_t length = line != nullptr ? line->length : 0;
        // Beyond the text the grid continues in whole cells. With length 10, width 80, cell width
        // 8 and hitX 100, further is 2, giving index 12 at pixel 96.
        const int32_t further = cellWidth > 0 ? (walk.hitX - width) / cellWidth : 0;
        index = length + further;
        at = width + further * cellWidth;
        wide = cellWidth;
    }
    LeaveCriticalSection(&glyphLock);
    if (charX != nullptr) *charX = at;
    if (charWidth != nullptr) *charWidth = wide;
    return index;
}

void IDvTextRenderer::Release() {
    EnterCriticalSection(&glyphLock);
    DropDeviceFonts();
    activeSet_ = nullptr;
    loadedSet_.reset();
    loadedSetFailed_ = false;
    builtIn_.reset();
    if (rowDc_ != nullptr) {
        // The bitmap has to leave the DC before it can be deleted, and the DC must still exist for
        // that, hence the order: deselect, delete the DC, delete the bitmap.
        if (rowBitmap_ != nullptr) SelectObject(rowDc_, previousBitmap_);
        DeleteDC(rowDc_);
    }
    if (rowBitmap_ != nullptr) DeleteObject(rowBitmap_);
    rowDc_ = nullptr;
    rowBitmap_ = nullptr;
    previousBitmap_ = nullptr;
    rowWidth_ = rowHeight_ = 0;
    // A cell width of 0 keeps the public methods from walking a line, so they do not use the
    // deleted DC until SetUpFont sets a size again.
    settings.cellWidth = settings.cellHeight = characterWidth_ = 0;
    attributeValid_ = false;
    LeaveCriticalSection(&glyphLock);
}
