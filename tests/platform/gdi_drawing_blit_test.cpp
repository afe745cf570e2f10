// Blits: every raster operation's truth table, the 1-bit colour rules both ways, stretching,
// colour keys and gradients.
#include <functional>

#include "tests/platform/gdi_drawing_support.h"

namespace {

using gdi_test::Canvas;

// Draws on tiny in-memory surfaces and reads single pixels back to check how blits combine,
// convert and scale colours. A table pairs raster operation codes with bitwise functions of
// pattern, source and destination. The first test runs the real blit and the function on the same
// operands and compares the two, first in 32-bit colour and then on 1-bit bitmaps. The other tests
// build their own surfaces and share no state, so their order does not matter. Canvas frees its
// own DC and bitmap, while handles created inside a test are released there by hand.
struct RopCase {
    const char* name;
    DWORD code;
    // Works on whole words, so complements also set bits above the colour. The caller must mask
    // the result to 24 bits for colour or to one bit for monochrome.
    std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> result;
};

// A new row is enough to test another operation on both surface depths. Operands that an operation
// ignores are left unnamed.
const RopCase kRops[] = {
    {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
    {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
    {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
    {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
    {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
    {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
    {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
    {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
    {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
    {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
    {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
    {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
    {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
    {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
    {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
};

// Every byte of these holds all eight pattern, source and destination bit combinations.
constexpr COLORREF kPattern = 0xF0F0F0;
// The bytes are 11110000, 11001100 and 10101010 for pattern, source and destination. SRCERASE, for
// example, must give 0xCC & 0x55 = 0x44 in each channel.
constexpr COLORREF kSource = 0xCCCCCC;
constexpr COLORREF kDest = 0xAAAAAA;

TEST(GdiBlitTest, EveryRasterOperationFollowsItsTruthTable) {
    Canvas source(1, 1, kSource);
    HBRUSH pattern = CreateSolidBrush(kPattern);
    for (const RopCase& rop : kRops) {
        // On colour, all eight combinations at once in each channel.
        Canvas dest(1, 1, kDest);
        SelectObject(dest.Dc(), pattern);
        ASSERT_TRUE(BitBlt(dest.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, rop.code)) << rop.name;
        // The mask drops the high byte that a complement sets: NOTSRCCOPY computes 0xFF333333,
        // while the pixel reads 0x333333.
        EXPECT_EQ(dest.At(0, 0), rop.result(kPattern, kSource, kDest) & 0xFFFFFF) << rop.name;
        // Takes the shared pattern out of this DC, since Canvas puts back only its bitmap and the
        // brush is needed again in the next round.
        SelectObject(dest.Dc(), GetStockObject(WHITE_BRUSH));

        // On a 1-bit target, the four source and destination combinations under a black and
        // a white pattern: source pixels 0 0 1 1 over destination pixels 0 1 0 1.
        for (COLORREF p : {RGB(0, 0, 0), RGB(255, 255, 255)}) {
            HDC mono = CreateCompatibleDC(nullptr);
            HBITMAP destBits = CreateBitmap(4, 1, 1, 1, nullptr);
            HBITMAP sourceBits = CreateBitmap(4, 1, 1, 1, nullptr);
            HDC from = CreateCompatibleDC(nullptr);
            SelectObject(mono, destBits);
            SelectObject(from, sourceBits);
            // The bitmaps were created without initial bits, so every pixel has to be set before
            // the blit reads it.
            for (int i = 0; i < 4; ++i) {
                SetPixel(from, i, 0, (i & 2) ? RGB(255, 255, 255) : RGB(0, 0, 0));
                SetPixel(mono, i, 0, (i & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0));
            }
            HBRUSH brush = CreateSolidBrush(p);
            HGDIOBJ oldBrush = SelectObject(mono, brush);
            ASSERT_TRUE(BitBlt(mono, 0, 0, 4, 1, from, 0, 0, rop.code)) << rop.name;
            for (int i = 0; i < 4; ++i) {
                // The same function runs on single bits here. For SRCERASE at i = 2, source 1 and
                // destination 0 give 1 & ~0 = 1, so white is expected.
                const uint32_t bit = rop.result(p ? 1 : 0, (i & 2) ? 1 : 0, (i & 1) ? 1 : 0) & 1;
                EXPECT_EQ(GetPixel(mono, i, 0), bit ? RGB(255, 255, 255) : RGB(0, 0, 0))
                    << rop.name << " pattern " << (p ? 1 : 0) << " source " << ((i >> 1) & 1) << " dest "
                    << (i & 1);
            }
            SelectObject(mono, oldBrush);
            DeleteObject(brush);
            // The DCs go before the bitmaps because both bitmaps are still selected, and a bitmap
            // in use is not deleted.
            DeleteDC(mono);
            DeleteDC(from);
            DeleteObject(destBits);
            DeleteObject(sourceBits);
        }
    }
    DeleteObject(pattern);
}

// PatBlt has no source argument, so an operation that needs one must fail and leave the
// destination as it was.
TEST(GdiBlitTest, PatBltRefusesOperationsThatReadASource) {
    Canvas dest(2, 2, kDest);
    EXPECT_FALSE(PatBlt(dest.Dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(dest.At(0, 0), kDest);
    // The area is one pixel wide, so column 0 becomes 0x555555 while column 1 must keep 0xAAAAAA.
    ASSERT_TRUE(PatBlt(dest.Dc(), 0, 0, 1, 2, DSTINVERT));
    EXPECT_EQ(dest.At(0, 1), kDest ^ 0xFFFFFF);
    EXPECT_EQ(dest.At(1, 1), kDest);
}

// A 1-bit glyph strip: a 6 x 2 bitmap, rows "X.X..X" and ".XX.X." where X is black.
HBITMAP GlyphStrip() {
    // The leftmost pixel is the highest bit. CreateBitmap expects rows padded to 16 bits, hence
    // the zero byte after each 6-pixel row.
    static const BYTE rows[] = {0b01011000, 0, 0b10010100, 0};  // set bits are white
    return CreateBitmap(6, 2, 1, 1, rows);
}

TEST(GdiBlitTest, OneBitSourceOnColourTakesTheTextAndBackgroundColours) {
    constexpr COLORREF kText = RGB(200, 0, 30);
    constexpr COLORREF kBack = RGB(0, 40, 220);
    HDC glyphs = CreateCompatibleDC(nullptr);
    HBITMAP strip = GlyphStrip();
    HGDIOBJ old = SelectObject(glyphs, strip);
    // The source DC's own colours play no part.
    SetTextColor(glyphs, RGB(1, 2, 3));
    SetBkColor(glyphs, RGB(4, 5, 6));
    // The fill differs from both mapped colours, so a pixel the blit missed would fail the
    // comparison.
    Canvas dest(6, 2, RGB(9, 9, 9));
    SetTextColor(dest.Dc(), kText);
    SetBkColor(dest.Dc(), kBack);
    ASSERT_TRUE(BitBlt(dest.Dc(), 0, 0, 6, 2, glyphs, 0, 0, SRCCOPY));
    const char* expected[] = {"X.X..X", ".XX.X."};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(dest.At(x, y), expected[y][x] == 'X' ? kText : kBack) << x << "," << y;
        }
    }
    // Drawn with SRCAND onto white, the mapped colours combine with the destination.
    Canvas white(6, 2, RGB(255, 255, 255));
    // Black text leaves 0 after the AND, and a white background leaves the destination unchanged.
    SetTextColor(white.Dc(), RGB(0, 0, 0));
    SetBkColor(white.Dc(), RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(white.Dc(), 0, 0, 6, 2, glyphs, 0, 0, SRCAND));
    EXPECT_EQ(white.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(white.At(1, 0), RGB(255, 255, 255));
    SelectObject(glyphs, old);
    DeleteObject(strip);
    DeleteDC(glyphs);
}

TEST(GdiBlitTest, ColourSourceOnOneBitComparesWithTheSourceBackground) {
    constexpr COLORREF kKey = RGB(0, 128, 0);
    Canvas source(4, 1, RGB(255, 255, 255));
    SetPixel(source.Dc(), 0, 0, kKey);
    SetPixel(source.Dc(), 2, 0, RGB(0, 0, 0));
    SetPixel(source.Dc(), 3, 0, RGB(0, 128, 1));  // near the key is not the key
    SetBkColor(source.Dc(), kKey);
    HDC mono = CreateCompatibleDC(nullptr);
    HBITMAP bits = CreateBitmap(4, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mono, bits);
    SetBkColor(mono, RGB(0, 0, 0));  // the target's colour plays no part
    ASSERT_TRUE(BitBlt(mono, 0, 0, 4, 1, source.Dc(), 0, 0, SRCCOPY));
    // Only the background colour becomes white; white itself becomes black.
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono, 2, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono, 3, 0), RGB(0, 0, 0));
    SelectObject(mono, old);
    DeleteObject(bits);
    DeleteDC(mono);
}

// Doubling 2 x 2 to 4 x 4 turns each source pixel into a 2 x 2 block. Destination column 1 + i
// reads source column i / 2, so x = 3 (i = 2) reads column 1. Columns 0 and 5 lie outside the
// target area and keep their fill.
TEST(GdiBlitTest, StretchBltScalesByTheNearestPixel) {
    Canvas source(2, 2);
    SetPixel(source.Dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(source.Dc(), 1, 0, RGB(0, 255, 0));
    SetPixel(source.Dc(), 0, 1, RGB(0, 0, 255));
    SetPixel(source.Dc(), 1, 1, RGB(0, 0, 0));
    Canvas dest(6, 4, RGB(7, 7, 7));
    ASSERT_TRUE(StretchBlt(dest.Dc(), 1, 0, 4, 4, source.Dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(dest.At(0, 0), RGB(7, 7, 7));
    EXPECT_EQ(dest.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dest.At(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(dest.At(3, 1), RGB(0, 255, 0));
    EXPECT_EQ(dest.At(4, 3), RGB(0, 0, 0));
    EXPECT_EQ(dest.At(1, 2), RGB(0, 0, 255));
    EXPECT_EQ(dest.At(5, 0), RGB(7, 7, 7));
    // Shrinking takes every other pixel; mirroring is refused.
    Canvas small(1, 1);
    ASSERT_TRUE(StretchBlt(small.Dc(), 0, 0, 1, 1, dest.Dc(), 1, 0, 4, 4, SRCCOPY));
    // Red comes from the top-left of the 4 x 4 area. Sampling its middle would find black, and
    // averaging would mix the colours.
    EXPECT_EQ(small.At(0, 0), RGB(255, 0, 0));
    EXPECT_FALSE(StretchBlt(small.Dc(), 0, 0, -1, 1, dest.Dc(), 0, 0, 1, 1, SRCCOPY));
    // A source reaching past its surface leaves those destination pixels alone.
    Canvas edge(4, 1, RGB(7, 7, 7));
    // Source columns 1 and 2 are requested but only column 1 exists. Destination pixels 0 and 1
    // take its green, 2 and 3 stay untouched, and the call still succeeds.
    ASSERT_TRUE(StretchBlt(edge.Dc(), 0, 0, 4, 1, source.Dc(), 1, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(edge.At(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(edge.At(2, 0), RGB(7, 7, 7));
}

// The row 0, 10, 20, 30 moves right by one and must become 0, 0, 10, 20. Copying in place from
// left to right would carry the first pixel along and leave 0 at the end.
TEST(GdiBlitTest, OverlappingBlitWithinOneSurfaceReadsTheOldPixels) {
    Canvas canvas(4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(canvas.Dc(), x, 0, RGB(x * 10, 0, 0));
    ASSERT_TRUE(BitBlt(canvas.Dc(), 1, 0, 3, 1, canvas.Dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(canvas.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(3, 0), RGB(20, 0, 0));
}

TEST(GdiBlitTest, TransparentImageLeavesOutTheKeyColour) {
    constexpr COLORREF kKey = RGB(255, 0, 255);
    Canvas source(3, 1, kKey);
    SetPixel(source.Dc(), 1, 0, RGB(0, 0, 255));
    for (bool fromBitmap : {false, true}) {
        Canvas dest(6, 1, RGB(0, 255, 0));
        // The source may be given as a DC or as a bitmap, here even one that is still selected
        // into a DC. The casts give both branches one type.
        HANDLE from = fromBitmap ? HANDLE(source.Bitmap()) : HANDLE(source.Dc());
        ASSERT_TRUE(TransparentImage(dest.Dc(), 0, 0, 6, 1, from, 0, 0, 3, 1, kKey)) << fromBitmap;
        // Three pixels stretch to six, so column x shows source column x / 2: the key covers 0, 1,
        // 4 and 5, and blue covers 2 and 3.
        EXPECT_EQ(dest.At(0, 0), RGB(0, 255, 0));
        EXPECT_EQ(dest.At(1, 0), RGB(0, 255, 0));
        EXPECT_EQ(dest.At(2, 0), RGB(0, 0, 255));
        EXPECT_EQ(dest.At(3, 0), RGB(0, 0, 255));
        EXPECT_EQ(dest.At(4, 0), RGB(0, 255, 0));
    }
    Canvas dest(1, 1);
    // A brush is neither a DC nor a bitmap, so it is refused as a source.
    EXPECT_FALSE(
        TransparentImage(dest.Dc(), 0, 0, 1, 1, HANDLE(GetStockObject(WHITE_BRUSH)), 0, 0, 1, 1, kKey));
}

TEST(GdiBlitTest, GradientFillRunsBetweenTheVertexColours) {
    Canvas canvas(5, 4);
    // Channels are 16 bits wide with the colour in the high byte. Vertices 0 and 1 span the upper
    // half, 2 and 3 the lower.
    TRIVERTEX vertices[] = {
        {0, 0, 0xFF00, 0x0000, 0x0000, 0},
        {5, 2, 0x0000, 0x0000, 0xFF00, 0},
        {0, 2, 0x0000, 0x0000, 0x0000, 0},
        {5, 4, 0xFF00, 0xFF00, 0xFF00, 0},
    };
    GRADIENT_RECT top{0, 1};
    GRADIENT_RECT bottom{2, 3};
    ASSERT_TRUE(GradientFill(canvas.Dc(), vertices, 4, &top, 1, GRADIENT_FILL_RECT_H));
    ASSERT_TRUE(GradientFill(canvas.Dc(), vertices, 4, &bottom, 1, GRADIENT_FILL_RECT_V));
    // Across: column i of 5 has i / 5 of the way.
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(0, 1), RGB(255, 0, 0));
    // Red is 255 - 255 * 2 / 5 = 153 and blue 255 * 2 / 5 = 102. The right edge is exclusive, so
    // even the last column stops short of pure blue.
    EXPECT_EQ(canvas.At(2, 1), RGB(153, 0, 102));
    EXPECT_EQ(canvas.At(4, 0), RGB(51, 0, 204));
    // Down: row i of 2.
    EXPECT_EQ(canvas.At(3, 2), RGB(0, 0, 0));
    // Halfway is 0xFF00 / 2 = 0x7F80, whose high byte is 127.
    EXPECT_EQ(canvas.At(3, 3), RGB(127, 127, 127));
    // Index 4 is one past the last of the four vertices.
    GRADIENT_RECT outside{0, 4};
    EXPECT_FALSE(GradientFill(canvas.Dc(), vertices, 4, &outside, 1, GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(GradientFill(canvas.Dc(), vertices, 4, &top, 1, 2));
}

}  // namespace
