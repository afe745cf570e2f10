#include "platform/gdi/glyph_raster.h"

#include <algorithm>

namespace platform::gdi {
namespace {

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return RECT{0, 0, 0, 0};
    return r;
}

bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

class PixelWriter {
  public:
    PixelWriter(const PixelBuffer& buffer, COLORREF color)
        : buffer_(buffer), b_(GetBValue(color)), g_(GetGValue(color)), r_(GetRValue(color)) {}

    uint8_t* At(int x, int y) const {
        return buffer_.firstRow + ptrdiff_t(y) * buffer_.stride + ptrdiff_t(x) * buffer_.bytesPerPixel;
    }
    void Put(uint8_t* p) const {
        p[0] = b_;
        p[1] = g_;
        p[2] = r_;
        if (buffer_.bytesPerPixel == 4) p[3] = 0;
    }
    // `area` is already inside the buffer.
    void Fill(const RECT& area) const {
        for (int y = area.top; y < area.bottom; ++y) {
            uint8_t* p = At(area.left, y);
            for (int x = area.left; x < area.right; ++x, p += buffer_.bytesPerPixel) Put(p);
        }
    }

  private:
    const PixelBuffer& buffer_;
    uint8_t b_, g_, r_;
};

}  // namespace

int DrawTextRun(const PixelBuffer& buffer, const RECT& clip, FontInstance& font, const TextRun& run) {
    if (!buffer.firstRow || (buffer.bytesPerPixel != 3 && buffer.bytesPerPixel != 4)) return 0;
    const RECT bounds = Intersect(clip, RECT{0, 0, buffer.width, buffer.height});
    if ((run.options & ETO_OPAQUE) && !IsEmpty(bounds))
        PixelWriter(buffer, run.backgroundColor).Fill(Intersect(bounds, run.rect));
    const RECT textClip = (run.options & ETO_CLIPPED) ? Intersect(bounds, run.rect) : bounds;

    const TEXTMETRICW& metrics = font.Metrics();
    FontInstance::Glyphs glyphs = font.LockGlyphs();
    // The advance is needed before the glyphs for the background and the lines under them.
    int total = 0;
    for (size_t i = 0; i < run.count;) {
        size_t units = 1;
        char32_t code = CodePointAt(run.text, run.count, i, &units);
        if (run.dx) {
            for (size_t k = 0; k < units; ++k) total += run.dx[i + k];
        } else {
            total += glyphs.Get(code).advance + run.extraSpacing;
        }
        i += units;
    }
    if (IsEmpty(textClip)) return total;

    const int left = std::min(run.x, run.x + total);
    const int right = std::max(run.x, run.x + total);
    auto band = [&](int top, int height) {
        return Intersect(textClip, RECT{left, run.y + top, right, run.y + top + height});
    };
    if (run.opaqueBackground) PixelWriter(buffer, run.backgroundColor).Fill(band(0, metrics.tmHeight));

    const PixelWriter ink(buffer, run.textColor);
    const int baseline = run.y + metrics.tmAscent;
    int pen = run.x;
    for (size_t i = 0; i < run.count;) {
        size_t units = 1;
        const Glyph& glyph = glyphs.Get(CodePointAt(run.text, run.count, i, &units));
        const int gx = pen + glyph.left;
        const int gy = baseline - glyph.top;
        const RECT area = Intersect(textClip, RECT{gx, gy, gx + glyph.width, gy + glyph.height});
        for (int y = area.top; y < area.bottom; ++y) {
            const uint8_t* source =
                glyph.bits.data() + size_t(y - gy) * size_t(glyph.width) + (area.left - gx);
            uint8_t* p = ink.At(area.left, y);
            for (int x = area.left; x < area.right; ++x, ++source, p += buffer.bytesPerPixel)
                if (*source) ink.Put(p);
        }
        if (run.dx) {
            for (size_t k = 0; k < units; ++k) pen += run.dx[i + k];
        } else {
            pen += glyph.advance + run.extraSpacing;
        }
        i += units;
    }
    if (font.Spec().underline) ink.Fill(band(font.UnderlineTop(), font.UnderlineThickness()));
    if (font.Spec().strikeOut) ink.Fill(band(font.StrikeOutTop(), font.StrikeOutThickness()));
    return total;
}

}  // namespace platform::gdi
