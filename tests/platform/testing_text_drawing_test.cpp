// Text through device contexts: the selected font's measures, ExtTextOutW's fills and clips,
// DrawTextW's layout, and a window DC's clip, as the device's pixels show them.
#include "platform/gdi.h"
#include "platform/testing/screen_capture.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

// Returns a font the caller must delete. A negative height asks for the character height without
// internal leading, a positive one for the cell height. The 7 copied units are the six letters and
// the terminator.
HFONT Tahoma(LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    std::copy_n(u"Tahoma", 7, font.lfFaceName);
    return CreateFontIndirectW(&font);
}

// A white bitmap selected into its own memory DC, so that whatever a test draws can be found again
// by colour. The DC comes from a member initializer and therefore exists before the constructor
// body selects the bitmap into it.
struct MemoryCanvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    int width, height;
    MemoryCanvas(int w, int h) : width(w), height(h) {
        HDC screen = GetDC(nullptr);
        // The bitmap is made compatible with the screen DC, not with the new memory DC. A fresh
        // memory DC holds a monochrome bitmap, and one compatible with it would lose the colours
        // the tests look for.
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    ~MemoryCanvas() {
        // The original bitmap goes back first, because a bitmap cannot be deleted properly while
        // it is selected into a DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The bounding box of pixels of `color` (empty when none).
    RECT Find(COLORREF color) const {
        // The box starts inside out and each match widens it, with right and bottom exclusive. A
        // single match at (3, 4) gives {3, 4, 4, 5}. Without a match, left stays at the width and
        // right at 0, which is how the callers recognise that nothing was drawn.
        RECT box{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (GetPixel(dc, x, y) == color) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
};

TEST_F(DeviceTest, MeasuresFollowTheSelectedFont) {
    MemoryCanvas canvas(10, 10);
    TEXTMETRICW system{}, small{}, large{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc, &system));  // nothing selected: the system font
    HFONT smallFont = Tahoma(-11), largeFont = Tahoma(-22, FW_BOLD);
    SelectObject(canvas.dc, smallFont);
    GetTextMetricsW(canvas.dc, &small);
    SIZE smallExtent;
    GetTextExtentPoint32W(canvas.dc, u"Session", 7, &smallExtent);
    int widths[7];
    // The range runs from S to S, so only widths[0] is written.
    GetCharWidth32W(canvas.dc, u'S', u'S', widths);
    EXPECT_GT(widths[0], 0);
    SelectObject(canvas.dc, largeFont);
    GetTextMetricsW(canvas.dc, &large);
    SIZE largeExtent;
    GetTextExtentPoint32W(canvas.dc, u"Session", 7, &largeExtent);
    EXPECT_GT(large.tmHeight, small.tmHeight);
    EXPECT_GT(largeExtent.cx, smallExtent.cx);
    EXPECT_EQ(smallExtent.cy, small.tmHeight);
    EXPECT_GT(system.tmHeight, 0);

    // The extent is the sum of the characters' widths; GetTextExtentExPointW counts what fits.
    int fit = 0;
    int prefix[7];
    SIZE total;
    // With half the full width as the limit, fit must land strictly between 0 and 7. The prefix
    // widths are also read beyond fit, so the call has to fill all seven entries and not just
    // those that fit.
    ASSERT_TRUE(GetTextExtentExPointW(canvas.dc, u"Session", 7, largeExtent.cx / 2, &fit, prefix, &total));
    EXPECT_EQ(total.cx, largeExtent.cx);
    EXPECT_EQ(prefix[6], largeExtent.cx);
    EXPECT_GT(fit, 0);
    EXPECT_LT(fit, 7);
    // Each entry is the width up to and including that character. Entry fit - 1 is therefore the
    // last that stays within the limit, and entry fit the first that passes it.
    EXPECT_LE(prefix[fit - 1], largeExtent.cx / 2);
    EXPECT_GT(prefix[fit], largeExtent.cx / 2);

    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(largeFont, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back.lfHeight, -22);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"Tahoma");
    // A stock font replaces the large one, so neither font is selected when it is deleted.
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(smallFont);
    DeleteObject(largeFont);
}

TEST_F(DeviceTest, ExtTextOutFillsAndClipsToItsRectangle) {
    MemoryCanvas canvas(80, 30);
    HFONT font = Tahoma(-20);
    SelectObject(canvas.dc, font);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    SetBkColor(canvas.dc, RGB(255, 0, 0));
    // With a transparent background mode the glyphs bring no fill of their own, so the red found
    // below comes from ETO_OPAQUE alone.
    SetBkMode(canvas.dc, TRANSPARENT);
    const RECT box{10, 5, 40, 25};
    // The text starts at (2, 2), to the left of and above the box at (10, 5), so unclipped glyphs
    // could leave ink outside it.
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 2, 2, ETO_OPAQUE | ETO_CLIPPED, &box, u"WWWWWW", 6, nullptr));
    const RECT ink = canvas.Find(RGB(0, 0, 0));
    const RECT fill = canvas.Find(RGB(255, 0, 0));
    EXPECT_EQ(fill.left, box.left);
    EXPECT_EQ(fill.top, box.top);
    EXPECT_EQ(fill.right, box.right);
    EXPECT_EQ(fill.bottom, box.bottom);
    // An empty result would have left at 80 and right at 0. This stops the test there, since the
    // bounds below say nothing about text that was never drawn.
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GE(ink.left, box.left);
    EXPECT_LE(ink.right, box.right);
    EXPECT_GE(ink.top, box.top);
    EXPECT_LE(ink.bottom, box.bottom);
    DeleteObject(font);
}

// A one-bit bitmap can hold only black and white, so a background colour has to be reduced to one
// of them: (250, 250, 240) becomes white and (100, 100, 100) becomes black.
TEST_F(DeviceTest, OpaqueFillOnAMonochromeBitmapTakesTheNearestOfTwoColours) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bits = CreateBitmap(9, 3, 1, 1, nullptr);  // all black
    HGDIOBJ old = SelectObject(dc, bits);
    SetBkColor(dc, RGB(250, 250, 240));
    // The rectangle overhangs the 9 by 3 bitmap on the left and at the bottom. What remains is x 0
    // to 4 and y 1 to 2.
    const RECT white{-2, 1, 5, 9};
    // With no text and a length of 0, the call only fills the rectangle.
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &white, nullptr, 0, nullptr));
    SetBkColor(dc, RGB(100, 100, 100));
    const RECT dark{3, 0, 4, 3};
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &dark, nullptr, 0, nullptr));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
            // The second fill blackens column 3 over the full height. So (4, 2) is white, (3, 2)
            // is black again, and (4, 0) was never filled.
            const bool isWhite = x < 5 && y >= 1 && x != 3;
            EXPECT_EQ(GetPixel(dc, x, y), isWhite ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
        }
    SelectObject(dc, old);
    DeleteObject(bits);
    DeleteDC(dc);
}

TEST_F(DeviceTest, DrawTextCentresMeasuresAndEndsWithAnEllipsis) {
    MemoryCanvas canvas(120, 40);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT writes the text's size into the rectangle. It starts at the origin, so its right
    // and bottom are directly the width and height.
    const int height = DrawTextW(canvas.dc, u"OK", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    SIZE extent;
    GetTextExtentPoint32W(canvas.dc, u"OK", 2, &extent);
    EXPECT_EQ(calc.right, extent.cx);
    EXPECT_EQ(calc.bottom, extent.cy);
    EXPECT_EQ(height, extent.cy);
    EXPECT_EQ(canvas.Find(RGB(0, 0, 0)).right, 0);  // DT_CALCRECT draws nothing

    RECT r{0, 0, 120, 40};
    DrawTextW(canvas.dc, u"OK", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const RECT ink = canvas.Find(RGB(0, 0, 0));
    const int middle = (ink.left + ink.right) / 2;
    // The ink box leaves out the blank parts of the character cells, and the halving drops
    // fractions, so the middle of the 120 by 40 area is met only within a few pixels.
    EXPECT_NEAR(middle, 60, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 20, 3);

    // An ellipsis keeps a long text inside the rectangle.
    MemoryCanvas narrow(60, 20);
    SetBkMode(narrow.dc, TRANSPARENT);
    RECT small{0, 0, 40, 20};
    // DT_NOCLIP switches clipping off, so only shortening the text can keep it within 40 pixels.
    // The canvas is 60 wide, which leaves 20 columns where an overflow would show.
    DrawTextW(narrow.dc, u"Connection Defaults", -1, &small, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(narrow.Find(RGB(0, 0, 0)).right, 40);
}

// The child sits at (20, 20) in a frameless popup at (0, 40), so on the screen it covers x 20 to
// 49 and y 60 to 79.
TEST_F(DeviceTest, TextInAChildWindowStaysInsideIt) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TextClipTestWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    HWND top = CreateWindowExW(0, u"TextClipTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 40, 240, 100, nullptr,
                               nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, u"TextClipTestWindow", u"", WS_CHILD | WS_VISIBLE, 20, 20, 30, 20, top,
                                 nullptr, nullptr, nullptr);
    // The windows paint their backgrounds now, so that a later erase cannot wipe out the text
    // drawn below.
    platform::testing::RunUntilIdle();
    HDC dc = GetDC(child);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"WWWWWWWWWW", 10, nullptr);
    ReleaseDC(child, dc);
    int width = 0, height = 0;
    const std::vector<COLORREF> screen = platform::testing::ScreenPixels(&width, &height);
    size_t inside = 0, outside = 0;
    // The whole screen is searched, not only the parent, so blue pixels that escape the child's
    // clip are counted wherever they land.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (screen[size_t(y) * size_t(width) + size_t(x)] != RGB(0, 0, 255)) continue;
            const bool in = x >= 20 && x < 50 && y >= 60 && y < 80;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u);
}

}  // namespace
