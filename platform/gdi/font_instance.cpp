#include "platform/gdi/font_instance.h"

#include "platform/gdi/freetype_library.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace platform::gdi {
namespace {

// Sizes beyond any screen: a font size may come from a settings file.
constexpr int kMaxPixelsPerEm = 512;
// A logical font of height 0 gets the character height of a 9-point font at 96 dots per inch.
constexpr int kDefaultPixelsPerEm = 12;
// Glyphs kept per font outside Latin-1 before the cache is emptied.
constexpr size_t kMaxCachedGlyphs = 4096;
// Slant of the synthesised italic (DejaVu's oblique faces are not in the core package).
constexpr FT_Fixed kItalicShear = 0x3333;  // 0.2 in 16.16
// The aspect the platform reports for the screen's fonts.
constexpr LONG kDigitizedAspect = 96;

// units x ppem / unitsPerEm, rounded to the nearest pixel.
int ScaleRounded(long units, int ppem, int unitsPerEm) {
    long long scaled = (long long)units * ppem * 2;
    long long den = 2LL * unitsPerEm;
    return int(scaled >= 0 ? (scaled + unitsPerEm) / den : -((-scaled + unitsPerEm) / den));
}

int RoundPixels26(FT_Pos value) {
    return int((value + 32) >> 6);
}

}  // namespace

std::shared_ptr<FontInstance> FontInstance::Create(std::shared_ptr<FreeTypeLibrary> library,
                                                   const FontSpec& spec) {
    if (!library) return nullptr;
    FT_Face face = library->OpenFace(spec.path);
    if (!face) return nullptr;
    std::shared_ptr<FontInstance> font(new FontInstance(library, face, spec));
    if (!font->SetUp()) return nullptr;
    return font;
}

FontInstance::FontInstance(std::shared_ptr<FreeTypeLibrary> library, FT_FaceRec_* face, const FontSpec& spec)
    : library_(std::move(library)), face_(face), spec_(spec) {}

FontInstance::~FontInstance() {
    library_->CloseFace(face_);
}

bool FontInstance::SetUp() {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    const int unitsPerEm = face_->units_per_EM;
    if (unitsPerEm <= 0) return false;
    // The platform measures cells with the Windows ascent and descent of the OS/2 table.
    const long ascentUnits = os2 ? long(os2->usWinAscent) : long(face_->ascender);
    const long descentUnits = os2 ? long(os2->usWinDescent) : -long(face_->descender);
    if (ascentUnits + descentUnits <= 0) return false;
    auto cellHeight = [&](int ppem) {
        return ScaleRounded(ascentUnits, ppem, unitsPerEm) + ScaleRounded(descentUnits, ppem, unitsPerEm);
    };

    int ppem = kDefaultPixelsPerEm;
    if (spec_.height < 0) {
        ppem = int(std::min<long>(-long(spec_.height), kMaxPixelsPerEm));
    } else if (spec_.height > 0) {
        // A cell height: the largest size whose cell is no taller.
        long wanted = std::min<long>(spec_.height, long(kMaxPixelsPerEm) * 4);
        ppem = int(std::min<long>(wanted * unitsPerEm / (ascentUnits + descentUnits) + 1, kMaxPixelsPerEm));
        while (ppem > 1 && cellHeight(ppem) > wanted) --ppem;
    }
    const long averageUnits = os2 && os2->xAvgCharWidth > 0 ? long(os2->xAvgCharWidth) : unitsPerEm / 2;
    FT_F26Dot6 width26 = FT_F26Dot6(ppem) * 64;
    if (spec_.width != 0) {
        long wanted = std::min<long>(std::labs(long(spec_.width)), kMaxPixelsPerEm);
        width26 = std::clamp<FT_F26Dot6>(FT_F26Dot6(wanted) * 64 * unitsPerEm / averageUnits, 64,
                                         FT_F26Dot6(kMaxPixelsPerEm) * 64);
    }
    // 72 dots per inch make the sizes, given in points, pixels.
    if (FT_Set_Char_Size(face_, width26, FT_F26Dot6(ppem) * 64, 72, 72) != 0) return false;
    if (spec_.italic) {
        FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        FT_Set_Transform(face_, &shear, nullptr);
    }

    TEXTMETRICW& tm = metrics_;
    tm.tmAscent = ScaleRounded(ascentUnits, ppem, unitsPerEm);
    tm.tmDescent = ScaleRounded(descentUnits, ppem, unitsPerEm);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
    if (hhea) {
        // The line gap the platform adds: what hhea's gap leaves beyond the Windows metrics.
        long gap =
            long(hhea->Line_Gap) - ((ascentUnits + descentUnits) - (long(hhea->Ascender) - hhea->Descender));
        tm.tmExternalLeading = std::max(0, ScaleRounded(gap, ppem, unitsPerEm));
    }
    const FT_Fixed xScale = face_->size->metrics.x_scale;
    if (spec_.fixedPitch) {
        // Hinting moves the advance of a few glyphs of the monospaced face at some sizes (U+0424
        // at 13 pixels); cells stay aligned only if every glyph takes the advance of 'x'.
        fixedAdvance_ = std::max(1, Render(U'x').advance);
        tm.tmAveCharWidth = fixedAdvance_;
        tm.tmMaxCharWidth = fixedAdvance_;
    } else {
        tm.tmAveCharWidth = std::max(1, RoundPixels26(FT_MulFix(averageUnits, xScale)));
        long maxUnits = hhea ? long(hhea->advance_Width_Max) : long(face_->max_advance_width);
        tm.tmMaxCharWidth = std::max(tm.tmAveCharWidth, RoundPixels26(FT_MulFix(maxUnits, xScale)));
    }
    tm.tmWeight = spec_.bold ? FW_BOLD : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = kDigitizedAspect;
    tm.tmDigitizedAspectY = kDigitizedAspect;
    tm.tmFirstChar = os2 ? WCHAR(os2->usFirstCharIndex) : WCHAR(0x20);
    tm.tmLastChar = os2 ? WCHAR(os2->usLastCharIndex) : WCHAR(0xFFFF);
    tm.tmDefaultChar = tm.tmFirstChar > 0 ? WCHAR(tm.tmFirstChar - 1) : WCHAR(0);
    tm.tmBreakChar = WCHAR(0x20);
    tm.tmItalic = spec_.italic;
    tm.tmUnderlined = spec_.underline;
    tm.tmStruckOut = spec_.strikeOut;
    tm.tmPitchAndFamily =
        BYTE(TMPF_TRUETYPE | TMPF_VECTOR | (spec_.fixedPitch ? FF_MODERN : FF_SWISS | TMPF_FIXED_PITCH));
    tm.tmCharSet = ANSI_CHARSET;

    // Underline below the baseline at the face's position (never on the baseline row itself),
    // strikeout above it; both kept inside the cell.
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST));
    long underlinePosition = post ? -long(post->underlinePosition) : unitsPerEm / 10;
    long underlineThickness =
        post && post->underlineThickness > 0 ? long(post->underlineThickness) : unitsPerEm / 20;
    underlineThickness_ = std::max(1, ScaleRounded(underlineThickness, ppem, unitsPerEm));
    underlineTop_ = tm.tmAscent + std::max(1, ScaleRounded(underlinePosition, ppem, unitsPerEm));
    underlineTop_ = std::max(0, std::min<int>(underlineTop_, tm.tmHeight - underlineThickness_));
    long strikeOutPosition = os2 ? long(os2->yStrikeoutPosition) : unitsPerEm / 4;
    long strikeOutSize = os2 && os2->yStrikeoutSize > 0 ? long(os2->yStrikeoutSize) : underlineThickness;
    strikeOutThickness_ = std::max(1, ScaleRounded(strikeOutSize, ppem, unitsPerEm));
    strikeOutTop_ = std::clamp<int>(tm.tmAscent - ScaleRounded(strikeOutPosition, ppem, unitsPerEm), 0,
                                    std::max<int>(0, tm.tmHeight - strikeOutThickness_));
    return true;
}

Glyph FontInstance::Render(char32_t code) {
    Glyph glyph;
    // Index 0 is the face's .notdef glyph (DejaVu draws it as a box): the missing glyph.
    FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(code));
    constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face_, index, kLoadFlags) != 0) {
        if (index == 0 || FT_Load_Glyph(face_, 0, kLoadFlags) != 0) return glyph;
    }
    FT_GlyphSlot slot = face_->glyph;
    glyph.advance = fixedAdvance_ > 0 ? fixedAdvance_ : std::max(0, RoundPixels26(slot->advance.x));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0) return glyph;
    // The glyph is kept as its inked box: FreeType gives a blank pixel for an empty outline,
    // and the black box is also what GetCharABCWidthsW reports.
    const int pitch = std::abs(bitmap.pitch);
    auto inked = [&](int x, int y) {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row =
            bitmap.buffer + size_t(bitmap.pitch >= 0 ? y : int(bitmap.rows) - 1 - y) * pitch;
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    };
    int x0 = int(bitmap.width), x1 = -1, y0 = int(bitmap.rows), y1 = -1;
    for (int y = 0; y < int(bitmap.rows); ++y)
        for (int x = 0; x < int(bitmap.width); ++x)
            if (inked(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return glyph;
    glyph.left = slot->bitmap_left + x0;
    glyph.top = slot->bitmap_top - y0;
    glyph.width = x1 - x0 + 1;
    glyph.height = y1 - y0 + 1;
    glyph.bits.resize(size_t(glyph.width) * size_t(glyph.height));
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.bits[size_t(y) * size_t(glyph.width) + size_t(x)] = uint8_t(inked(x0 + x, y0 + y));
    return glyph;
}

const Glyph& FontInstance::GlyphLocked(char32_t code) {
    if (code < latin_.size()) {
        auto& slot = latin_[code];
        if (!slot) slot = std::make_unique<Glyph>(Render(code));
        return *slot;
    }
    auto found = others_.find(code);
    if (found != others_.end()) return *found->second;
    if (others_.size() >= kMaxCachedGlyphs) others_.clear();
    return *others_.emplace(code, std::make_unique<Glyph>(Render(code))).first->second;
}

int FontInstance::Advances(const WCHAR* text, size_t count, int* out) {
    Glyphs glyphs = LockGlyphs();
    int total = 0;
    for (size_t i = 0; i < count;) {
        size_t units = 1;
        char32_t code = CodePointAt(text, count, i, &units);
        out[i] = glyphs.Get(code).advance;
        total += out[i];
        if (units == 2) out[i + 1] = 0;
        i += units;
    }
    return total;
}

SIZE FontInstance::Extent(const WCHAR* text, size_t count) {
    Glyphs glyphs = LockGlyphs();
    LONG width = 0;
    for (size_t i = 0; i < count;) {
        size_t units = 1;
        width += glyphs.Get(CodePointAt(text, count, i, &units)).advance;
        i += units;
    }
    return SIZE{width, metrics_.tmHeight};
}

int FontInstance::CharWidth(char32_t code) {
    return LockGlyphs().Get(code).advance;
}

ABC FontInstance::CharAbc(char32_t code) {
    Glyphs glyphs = LockGlyphs();
    const Glyph& glyph = glyphs.Get(code);
    if (glyph.width == 0) return ABC{0, 0, glyph.advance};
    return ABC{glyph.left, UINT(glyph.width), glyph.advance - glyph.left - glyph.width};
}

}  // namespace platform::gdi
