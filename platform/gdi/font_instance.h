// A realised font: one DejaVu face at one size with its metrics in the platform's terms and a
// cache of its monochrome glyphs. Shared by every logical font that resolves to it; safe to
// use from several threads (one lock per instance).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/font_types.h"

// FreeType stays out of the headers that the rest of the layer includes.
struct FT_FaceRec_;

namespace platform::gdi {

class FreeTypeLibrary;

// What a logical font resolves to. Heights and widths keep the platform's conventions
// (LOGFONTW); the engine has already picked the file.
struct FontSpec {
    std::string path;
    bool bold = false;
    bool fixedPitch = false;
    LONG height = 0;
    LONG width = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    auto operator<=>(const FontSpec&) const = default;
};

// One rendered glyph: `bits` holds width x height bytes, 1 where the glyph is inked.
struct Glyph {
    int advance = 0;
    int left = 0;  // from the pen position to the first column
    int top = 0;   // from the baseline up to the first row
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
};

// The code point at text[i] and how many units it takes: a surrogate pair is one code point
// of two units; a lone surrogate stands for itself (and shows the missing-glyph box).
inline char32_t CodePointAt(const WCHAR* text, size_t count, size_t i, size_t* units) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && count - i >= 2 && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        *units = 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    *units = 1;
    return unit;
}

class FontInstance {
  public:
    // Null when the file cannot be opened or the size cannot be set.
    static std::shared_ptr<FontInstance> Create(std::shared_ptr<FreeTypeLibrary> library,
                                                const FontSpec& spec);
    ~FontInstance();
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;

    const FontSpec& Spec() const { return spec_; }
    const TEXTMETRICW& Metrics() const { return metrics_; }
    // Lines drawn by underline and strikeout: first row below the cell top, and thickness.
    int UnderlineTop() const { return underlineTop_; }
    int UnderlineThickness() const { return underlineThickness_; }
    int StrikeOutTop() const { return strikeOutTop_; }
    int StrikeOutThickness() const { return strikeOutThickness_; }

    // The advance of every unit of `text` into out[0..count): a surrogate pair gives its
    // glyph's advance to the first unit and 0 to the second. Returns the sum.
    int Advances(const WCHAR* text, size_t count, int* out);
    // GetTextExtentPoint32W: the sum of the advances by the cell height.
    SIZE Extent(const WCHAR* text, size_t count);
    // GetCharWidth32W and GetCharABCWidthsW for one character code (a code point).
    int CharWidth(char32_t code);
    ABC CharAbc(char32_t code);

    // Glyph access for drawing: holds the instance's lock while alive. A glyph it hands out
    // stays valid until the next Get (the cache may be emptied to make room).
    class Glyphs {
      public:
        const Glyph& Get(char32_t code) { return font_->GlyphLocked(code); }

      private:
        friend class FontInstance;
        explicit Glyphs(FontInstance* font) : font_(font), hold_(font->lock_) {}
        FontInstance* font_;
        std::unique_lock<std::mutex> hold_;
    };
    Glyphs LockGlyphs() { return Glyphs(this); }

  private:
    FontInstance(std::shared_ptr<FreeTypeLibrary> library, FT_FaceRec_* face, const FontSpec& spec);
    bool SetUp();
    const Glyph& GlyphLocked(char32_t code);
    Glyph Render(char32_t code);

    std::shared_ptr<FreeTypeLibrary> library_;
    FT_FaceRec_* face_;
    FontSpec spec_;
    TEXTMETRICW metrics_{};
    int underlineTop_ = 0;
    int underlineThickness_ = 1;
    int strikeOutTop_ = 0;
    int strikeOutThickness_ = 1;
    int fixedAdvance_ = 0;  // the advance of every glyph of a fixed-pitch face

    std::mutex lock_;
    // Latin-1 directly indexed (most text on the device), the rest hashed and bounded.
    std::array<std::unique_ptr<Glyph>, 256> latin_;
    std::unordered_map<char32_t, std::unique_ptr<Glyph>> others_;
};

}  // namespace platform::gdi
