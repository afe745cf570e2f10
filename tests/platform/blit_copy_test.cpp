// Unscaled copies onto a 32-bit target, from a 1-bit source (bytes expanded to the text and
// background colours) and from a 32-bit one, against a reference computed here and against the
// same copy through a raster operation drawn pixel by pixel.
#include <vector>

#include "tests/platform/gdi_drawing_support.h"

namespace {

using gdi_test::Canvas;

constexpr int kSourceWidth = 37;  // not a whole number of bytes, so rows end mid-byte
constexpr int kSourceHeight = 6;
constexpr int kCanvasWidth = 40;
constexpr int kCanvasHeight = 8;
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// A 1-bit source of pseudo-random bits in WORD-aligned rows; the padding bits past the width
// are random too, so reading beyond the row's pixels shows.
struct MonoSource {
    std::vector<BYTE> rows;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    static constexpr size_t kStride = (kSourceWidth + 15) / 16 * 2;

    MonoSource() : rows(kStride * kSourceHeight) {
        uint32_t seed = 0x2545F491;
        for (BYTE& b : rows) {
            seed = seed * 1664525 + 1013904223;
            b = BYTE(seed >> 24);
        }
        bitmap = CreateBitmap(kSourceWidth, kSourceHeight, 1, 1, rows.data());
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~MonoSource() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    MonoSource(const MonoSource&) = delete;
    MonoSource& operator=(const MonoSource&) = delete;

    bool White(int x, int y) const { return rows[size_t(y) * kStride + size_t(x / 8)] & (0x80 >> (x % 8)); }
};

struct CopyCase {
    const char* name;
    int x, y, width, height;  // destination
    int sourceX, sourceY;
};

const CopyCase kCopies[] = {
    {"whole byte", 3, 1, 8, 5, 8, 0},
    {"within one byte", 0, 0, 5, 6, 2, 0},
    {"odd width across bytes", 4, 2, 13, 4, 3, 1},
    {"cell of six at bit six", 10, 0, 6, 6, 6, 0},
    {"cell of six at bit four", 17, 1, 6, 5, 12, 1},
    {"last pixel alone in the next byte", 24, 0, 6, 6, 3, 0},
    {"groups of eight from bit one", 1, 1, 17, 5, 9, 0},
    {"whole source with a partial last byte", 0, 0, 37, 6, 0, 0},
    {"clipped at the target's left", -5, 0, 12, 6, 1, 0},
    {"clipped at the target's right and bottom", 33, 4, 10, 6, 9, 0},
    {"running past the source's right", 2, 0, 12, 6, 30, 0},
    {"starting before the source's left", 20, 0, 10, 6, -3, 0},
    {"rows past the source's bottom", 5, 0, 11, 8, 7, 2},
};

struct Colours {
    COLORREF text, back;
};

const Colours kColours[] = {
    {RGB(0, 0, 0), RGB(255, 255, 255)},
    {RGB(255, 255, 255), RGB(0, 0, 0)},
    {RGB(200, 0, 30), RGB(0, 40, 220)},
};

// Runs every copy case in every colour pair: SRCCOPY onto a marked canvas against `expected`
// (the colour for a source pixel), and SRCCOPY against SRCPAINT onto black, which gives the
// source through the pixel-by-pixel raster operation.
template <typename Expected>
void ExpectCopies(HDC source, const Expected& expected) {
    for (const CopyCase& c : kCopies) {
        for (const Colours& colours : kColours) {
            SCOPED_TRACE(::testing::Message() << c.name << ", text " << std::hex << colours.text);
            Canvas copied(kCanvasWidth, kCanvasHeight, kUntouched);
            Canvas painted(kCanvasWidth, kCanvasHeight, RGB(0, 0, 0));
            Canvas copiedOnBlack(kCanvasWidth, kCanvasHeight, RGB(0, 0, 0));
            for (const Canvas* canvas : {&copied, &painted, &copiedOnBlack}) {
                SetTextColor(canvas->Dc(), colours.text);
                SetBkColor(canvas->Dc(), colours.back);
            }
            ASSERT_TRUE(
                BitBlt(copied.Dc(), c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY, SRCCOPY));
            ASSERT_TRUE(
                BitBlt(painted.Dc(), c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY, SRCPAINT));
            ASSERT_TRUE(BitBlt(copiedOnBlack.Dc(), c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY,
                               SRCCOPY));

            int differences = 0;
            for (int y = 0; y < kCanvasHeight; ++y) {
                for (int x = 0; x < kCanvasWidth; ++x) {
                    const int sx = x - c.x + c.sourceX;
                    const int sy = y - c.y + c.sourceY;
                    const bool drawn = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height &&
                                       sx >= 0 && sx < kSourceWidth && sy >= 0 && sy < kSourceHeight;
                    if (copied.At(x, y) != (drawn ? expected(sx, sy, colours) : kUntouched)) {
                        if (++differences <= 5) ADD_FAILURE() << "at " << x << "," << y;
                    }
                    if (copiedOnBlack.At(x, y) != painted.At(x, y)) {
                        if (++differences <= 5) ADD_FAILURE() << "against SRCPAINT at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

TEST(BlitCopyTest, OneBitCopyMatchesTheReferenceAndTheGeneralPath) {
    MonoSource source;
    ASSERT_TRUE(source.bitmap && source.dc);
    ExpectCopies(source.dc, [&](int x, int y, const Colours& colours) {
        return source.White(x, y) ? colours.back : colours.text;
    });
}

// The same cases for a 32-bit source on another surface, which copies rows straight across.
TEST(BlitCopyTest, ColourCopyBetweenSurfacesMatchesTheReferenceAndTheGeneralPath) {
    Canvas source(kSourceWidth, kSourceHeight);
    uint32_t seed = 0x9E3779B9;
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) {
            seed = seed * 1664525 + 1013904223;
            SetPixel(source.Dc(), x, y, COLORREF(seed >> 8));
        }
    }
    ExpectCopies(source.Dc(), [&](int x, int y, const Colours&) { return source.At(x, y); });
}

}  // namespace
