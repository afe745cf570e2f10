// Text on device contexts: measuring with the selected font, ExtTextOutW and DrawTextW.
#include <algorithm>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/font_text_measure.h"
#include "platform/gdi/glyph_raster.h"
#include "platform/gdi/text_layout.h"
#include "platform/kernel.h"

using platform::gdi::DeviceContext;
using platform::gdi::FontInstance;

namespace {

// Longest text one call measures or draws: a count from a caller is not trusted to be sane.
constexpr int kMaxTextUnits = 1 << 20;

// A negative count asks for a scan to the terminating zero, stopped at kMaxTextUnits. With a count
// of zero or more the terminator is not looked for, so the caller must supply that many units.
// Null text has length 0.
size_t TextLength(LPCWSTR text, int count) {
    if (!text) return 0;
    if (count >= 0) return size_t(std::min(count, kMaxTextUnits));
    size_t n = 0;
    while (n < size_t(kMaxTextUnits) && text[n]) ++n;
    return n;
}

// Holding both shared pointers keeps the device context and its font alive until the call that
// resolved them returns.
struct DcAndFont {
    std::shared_ptr<DeviceContext> dc;
    std::shared_ptr<FontInstance> font;
    explicit operator bool() const { return dc && font; }
};

// Either lookup failing sets ERROR_INVALID_HANDLE. The argument checks that callers make
// afterwards return failure without setting an error of their own.
DcAndFont Resolve(HDC handle) {
    DcAndFont both;
    both.dc = platform::gdi::LookupDc(handle);
    if (both.dc) both.font = platform::gdi::RealizeFont(both.dc->font);
    if (!both) SetLastError(ERROR_INVALID_HANDLE);
    return both;
}

RECT Offset(const RECT& r, POINT by) {
    return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

// Draws one run in DC coordinates through the DC's clip. `clipRect` (DC coordinates) limits
// it further when given. Monochrome surfaces take only the background fills.
void DrawRun(DeviceContext& dc, FontInstance& font, platform::gdi::TextRun run, const RECT* clipRect) {
    platform::gdi::Surface& surface = *dc.surface;
    // The run is a by-value copy, so moving it to surface coordinates leaves the caller's run in
    // DC coordinates.
    run.x += dc.origin.x;
    run.y += dc.origin.y;
    run.rect = Offset(run.rect, dc.origin);
    // The DC's own clip is used in place; only a further clip rectangle needs a copy.
    platform::gdi::Region narrowed;
    // The pointer may end up at narrowed, which is why that region is declared outside the branch
    // and lives to the end of the function.
    const platform::gdi::Region* clip = &dc.clip;
    if (clipRect) {
        narrowed = dc.ClipFor(*clipRect);
        clip = &narrowed;
    }
    // The mutex is not recursive, so callers must not already hold the lock of this surface.
    platform::gdi::SurfaceLock lock(surface);
    // This has to return before the buffer is set up: one bit per pixel divided by 8 would give 0
    // bytes per pixel.
    if (surface.Format() == platform::gdi::PixelFormat::Mono1) {
        if (run.options & ETO_OPAQUE) {
            for (const RECT& r : clip->Rects())
                surface.Fill(platform::gdi::IntersectRects(r, run.rect), run.backgroundColor);
        }
        return;
    }
    platform::gdi::PixelBuffer buffer;
    // Row(0) is the top row of the picture in either orientation. In a bottom-up surface of 4 rows
    // with a stride of 16 it starts at byte 48 and row 1 at byte 32, hence the negative stride.
    buffer.firstRow = surface.Row(0);
    buffer.stride = surface.BottomUp() ? -ptrdiff_t(surface.Stride()) : ptrdiff_t(surface.Stride());
    buffer.width = surface.Width();
    buffer.height = surface.Height();
    buffer.bytesPerPixel = surface.BitsPerPixel() / 8;
    for (const RECT& r : clip->Rects()) platform::gdi::DrawTextRun(buffer, r, font, run);
}

}  // namespace

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    DcAndFont both = Resolve(dc);
    if (!both || !metrics) return FALSE;
    *metrics = both.font->Metrics();
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    DcAndFont both = Resolve(dc);
    // Negative counts are refused here, so TextLength only applies its cap and does not scan. Null
    // text is accepted with a count of 0.
    if (!both || !size || count < 0 || (count > 0 && !text)) return FALSE;
    *size = both.font->Extent(text, TextLength(text, count));
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* widths,
                           SIZE* size) {
    DcAndFont both = Resolve(dc);
    if (!both || !size || count < 0 || (count > 0 && !text)) return FALSE;
    const size_t n = TextLength(text, count);
    std::vector<int> advances(n);
    const int total = both.font->Advances(text, n, advances.data());
    int sum = 0;
    int fitting = 0;
    // The sums are running totals, and the loop goes on past maxExtent because widths wants an
    // entry for each character. Advances 5, 5, 5 with maxExtent 12 give widths 5, 10, 15 and a fit
    // of 2.
    for (size_t i = 0; i < n; ++i) {
        sum += advances[i];
        if (widths) widths[i] = sum;
        if (sum <= maxExtent) fitting = int(i + 1);
    }
    if (fit) *fit = fitting;
    *size = SIZE{total, both.font->Metrics().tmHeight};
    return TRUE;
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths) {
    DcAndFont both = Resolve(dc);
    if (!both || !widths || last < first) return FALSE;
    // The range includes last, so the caller's array needs last - first + 1 entries.
    for (UINT c = first; c <= last; ++c) widths[c - first] = both.font->CharWidth(char32_t(c));
    return TRUE;
}

BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths) {
    DcAndFont both = Resolve(dc);
    if (!both || !widths || last < first) return FALSE;
    for (UINT c = first; c <= last; ++c) widths[c - first] = both.font->CharAbc(char32_t(c));
    return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
    DcAndFont both = Resolve(dc);
    if (!both) return FALSE;
    // Without a rectangle there is nothing to fill or clip to, so both options are dropped before
    // the run carries them on.
    if (!rect) options &= ~(ETO_OPAQUE | ETO_CLIPPED);
    platform::gdi::TextRun run;
    run.x = x;
    run.y = y;
    run.text = text ? text : u"";
    // The count is capped while still unsigned. Converted first, 0xFFFFFFFF would become -1 and
    // start a scan for the terminator. Null text leaves an empty run, which can still fill its
    // rectangle.
    run.count = text ? TextLength(text, int(std::min<UINT>(count, UINT(kMaxTextUnits)))) : 0;
    run.dx = dx;
    run.textColor = both.dc->textColor;
    run.backgroundColor = both.dc->bkColor;
    run.opaqueBackground = both.dc->bkMode == OPAQUE;
    run.options = options;
    if (rect) run.rect = *rect;
    DrawRun(*both.dc, *both.font, run, nullptr);
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
    DcAndFont both = Resolve(dc);
    if (!both || !rect) return 0;
    const size_t n = TextLength(text, count);
    platform::gdi::FontTextMeasure measure(*both.font);
    platform::gdi::TextLayout layout =
        platform::gdi::LayoutDrawText(std::u16string_view(text ? text : u"", n), *rect, format, measure);
    // Measuring ends here: the rectangle is updated and nothing is drawn.
    if (format & DT_CALCRECT) {
        *rect = layout.bounds;
        return layout.height;
    }
    const TEXTMETRICW& metrics = both.font->Metrics();
    for (const platform::gdi::LaidOutRun& piece : layout.runs) {
        platform::gdi::TextRun run;
        run.x = piece.x;
        run.y = piece.y;
        // Points into the string held by layout, which outlives the drawing loop.
        run.text = piece.text.data();
        run.count = piece.text.size();
        run.textColor = both.dc->textColor;
        run.backgroundColor = both.dc->bkColor;
        run.opaqueBackground = both.dc->bkMode == OPAQUE;
        DrawRun(*both.dc, *both.font, run, layout.clip ? rect : nullptr);
        if (piece.underlineRight > piece.underlineLeft) {
            // The '&' prefix underline: one line at the underline position of the font.
            const int top = piece.y + std::min(metrics.tmAscent + 1, metrics.tmHeight - 1);
            // The smaller offset keeps the line inside the text row: ascent 12 and height 16 give
            // 13, while ascent 15 and height 16 give 15 instead of 16.
            RECT line{piece.underlineLeft, top, piece.underlineRight, top + 1};
            // The bar is an empty run with an opaque rectangle in the text colour, so it passes
            // through the same clipping as the text and also appears on 1-bit surfaces.
            platform::gdi::TextRun bar;
            bar.text = u"";
            bar.options = ETO_OPAQUE;
            bar.rect = line;
            bar.backgroundColor = both.dc->textColor;
            DrawRun(*both.dc, *both.font, bar, layout.clip ? rect : nullptr);
        }
    }
    return layout.height;
}
