#include "platform/gdi/glyph_raster.h"

#include <algorithm>
#include <cstring>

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

// Writes one colour into a buffer of `kBytes` bytes per pixel. Pixels are stored whole with
// memcpy, which needs no alignment: the buffer may be any caller's memory.
template <int kBytes>
class PixelWriter {
  public:
    PixelWriter(const PixelBuffer& buffer, COLORREF color)
        : buffer_(buffer), pixel_{GetBValue(color), GetGValue(color), GetRValue(color), 0} {}

    uint8_t* At(int x, int y) const {
        return buffer_.firstRow + ptrdiff_t(y) * buffer_.stride + ptrdiff_t(x) * kBytes;
    }
    void Put(uint8_t* p) const { std::memcpy(p, pixel_, kBytes); }
    // `area` is inside the buffer or empty. The first row is written pixel by pixel and
    // copied into the others.
    void Fill(const RECT& area) const {
        if (IsEmpty(area)) return;
        uint8_t* first = At(area.left, area.top);
        const size_t bytes = size_t(area.right - area.left) * kBytes;
        for (size_t offset = 0; offset < bytes; offset += kBytes) Put(first + offset);
        for (int y = area.top + 1; y < area.bottom; ++y) std::memcpy(At(area.left, y), first, bytes);
    }

  private:
    const PixelBuffer& buffer_;
    uint8_t pixel_[4];  // B, G, R, unused
};

template <int kBytes>
int Draw(const PixelBuffer& buffer, const RECT& clip, FontInstance& font, const TextRun& run) {
    const RECT bounds = Intersect(clip, RECT{0, 0, buffer.width, buffer.height});
    if ((run.options & ETO_OPAQUE) && !IsEmpty(bounds))
        PixelWriter<kBytes>(buffer, run.backgroundColor).Fill(Intersect(bounds, run.rect));
    // No text has no advance, so no cell background and no lines either: a plain opaque fill
    // does not need the glyph lock.
    if (run.count == 0) return 0;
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
    if (run.opaqueBackground)
        PixelWriter<kBytes>(buffer, run.backgroundColor).Fill(band(0, metrics.tmHeight));

    const PixelWriter<kBytes> ink(buffer, run.textColor);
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
            for (int x = area.left; x < area.right; ++x, ++source, p += kBytes)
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

}  // namespace

int DrawTextRun(const PixelBuffer& buffer, const RECT& clip, FontInstance& font, const TextRun& run) {
    if (!buffer.firstRow) return 0;
    if (buffer.bytesPerPixel == 4) return Draw<4>(buffer, clip, font, run);
    if (buffer.bytesPerPixel == 3) return Draw<3>(buffer, clip, font, run);
    return 0;
}

}  // namespace platform::gdi
