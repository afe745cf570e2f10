// The kit's painting: point-size fonts, fills and frames, and the dialog header band.
#include <memory>
#include <string>
#include <utility>

#include "common/kit/window_painting.h"
#include "platform/text.h"
#include "tests/common/kit/kit_canvas.h"
#include "tests/common/kit/window_test_support.h"

namespace {

// The colour a Canvas made without a fill colour is expected to show wherever nothing has been
// painted.
constexpr COLORREF kWhite = RGB(255, 255, 255);

using kit_test::Canvas;

class WindowPaintingTest : public KitDeviceTest {};

TEST_F(WindowPaintingTest, PointFontsFollowTheScreenDensity) {
    struct FontCase {
        int dpi;
        int tenths;
        LONG height;
    };
    // The height is tenths * dpi / 720 with the fraction dropped, and negative to ask for
    // character height. 80 tenths at 132 dpi give 14.67 and so -14, not -15; 90 at 96 give exactly
    // -12.
    const FontCase cases[] = {{96, 85, -11}, {96, 90, -12}, {132, 80, -14}, {192, 85, -22}};
    for (const FontCase& c : cases) {
        platform::SetScreen(240, 320, c.dpi);
        HFONT font = CreatePointFont(u"Tahoma", c.tenths, FW_BOLD);
        LOGFONTW logical{};
        ASSERT_TRUE(GetObjectW(font, sizeof logical, &logical));
        EXPECT_EQ(logical.lfHeight, c.height) << c.dpi << " " << c.tenths;
        EXPECT_EQ(logical.lfWeight, FW_BOLD);
        EXPECT_EQ(logical.lfWidth, 0);
        EXPECT_EQ(std::u16string(logical.lfFaceName), u"Tahoma");
        DeleteObject(font);
    }
}

TEST_F(WindowPaintingTest, FillsAndFramesCoverTheirRectangles) {
    Canvas canvas(40, 40);
    // An unlikely background colour, so the check after the fill shows that FillSolidRect leaves
    // the DC's own colour as it was.
    SetBkColor(canvas.Dc(), RGB(1, 2, 3));
    FillSolidRect(canvas.Dc(), RECT{2, 2, 6, 6}, RGB(200, 0, 0));
    EXPECT_EQ(GetBkColor(canvas.Dc()), RGB(1, 2, 3));
    // The right and bottom edges are exclusive: the rectangle 2 to 6 fills pixels 2 to 5, and (6,
    // 6) stays white.
    EXPECT_EQ(canvas.At(2, 2), RGB(200, 0, 0));
    EXPECT_EQ(canvas.At(5, 5), RGB(200, 0, 0));
    EXPECT_EQ(canvas.At(6, 6), kWhite);

    // The two-pixel frame lies inside the rectangle. It covers rows and columns 10, 11, 28 and 29,
    // leaving 12 to 27 and everything from 30 on untouched.
    DrawFrame(canvas.Dc(), RECT{10, 10, 30, 30}, RGB(0, 0, 200), 2);
    for (POINT p : {POINT{10, 10}, POINT{11, 20}, POINT{29, 29}, POINT{20, 28}, POINT{28, 15}})
        EXPECT_EQ(canvas.At(p.x, p.y), RGB(0, 0, 200)) << p.x << "," << p.y;
    for (POINT p : {POINT{12, 12}, POINT{20, 20}, POINT{27, 27}, POINT{30, 30}})
        EXPECT_EQ(canvas.At(p.x, p.y), kWhite) << p.x << "," << p.y;

    Canvas gradient(16, 16);
    ASSERT_TRUE(FillGradientRect(gradient.Dc(), RECT{0, 0, 16, 16}, RGB(0, 0, 0), RGB(240, 240, 240), true));
    EXPECT_EQ(gradient.At(0, 0), gradient.At(15, 0));  // vertical: rows are one colour
    EXPECT_LT(GetRValue(gradient.At(0, 0)), GetRValue(gradient.At(0, 15)));
    // Paints over the vertical gradient in the same canvas. With the last argument false the
    // colour runs from left to right, so each column is one colour.
    ASSERT_TRUE(FillGradientRect(gradient.Dc(), RECT{0, 0, 16, 16}, RGB(0, 0, 0), RGB(240, 240, 240), false));
    EXPECT_EQ(gradient.At(0, 0), gradient.At(0, 15));
    EXPECT_LT(GetRValue(gradient.At(0, 0)), GetRValue(gradient.At(15, 0)));
}

TEST_F(WindowPaintingTest, TheHeaderIsAsHighAsItsTextOrItsIcon) {
    Canvas canvas(240, 60);
    HFONT font = CreatePointFont(u"Tahoma", kHeaderFontTenths, FW_BOLD);
    // The text is measured in the header's own font, since the expected heights are derived from
    // it. The old font goes back before the delete, as a font must not be deleted while selected.
    HGDIOBJ old = SelectObject(canvas.Dc(), font);
    SIZE text{};
    GetTextExtentPoint32W(canvas.Dc(), u"Title", 5, &text);
    SelectObject(canvas.Dc(), old);
    DeleteObject(font);
    // Two fifths of the text height, in whole pixels: a height of 15 gives a margin of 6 and a
    // header of 15 + 12 = 27.
    const int margin = text.cy * 2 / 5;

    // The bitmaps are made from the screen DC to get its colour format; a new memory DC would give
    // monochrome ones.
    HDC screen = GetDC(nullptr);
    HBITMAP small = CreateCompatibleBitmap(screen, 8, 8);
    HBITMAP tall = CreateCompatibleBitmap(screen, 32, 32);
    ReleaseDC(nullptr, screen);
    struct HeaderCase {
        HBITMAP icon;
        int height;
    };
    // The 8-pixel icon is lower than the text band and changes nothing, while the 32-pixel one
    // sets the height.
    const HeaderCase cases[] = {
        {nullptr, text.cy + 2 * margin},
        {small, text.cy + 2 * margin},
        {tall, 32 + 8},  // the icon with four borders above and below
    };
    for (const HeaderCase& c : cases) {
        // The result is the bottom edge, not the height: with the top at 5, the tall icon's 40
        // pixels give 45.
        EXPECT_EQ(DrawDialogHeader(canvas.Dc(), u"Title", RECT{0, 5, 240, 60}, false, c.icon, 0, false),
                  5 + c.height);
        EXPECT_EQ(canvas.At(0, 5), kWhite);  // measuring paints nothing
    }
    EXPECT_EQ(DrawDialogHeader(canvas.Dc(), u"Title", RECT{0, 5, 240, 60}, false, nullptr, 0, true),
              5 + text.cy + 2 * margin);
    EXPECT_EQ(canvas.At(0, 5), GetSysColor(COLOR_STATIC));
    // The row just above the band must keep its colour, as the header starts at the rectangle's
    // top.
    EXPECT_EQ(canvas.At(0, 4), kWhite);
    DeleteObject(small);
    DeleteObject(tall);
}

TEST_F(WindowPaintingTest, LongPathsKeepTheirEndAndOtherTitlesTheirStart) {
    const std::u16string title = u"\\My Documents\\Sessions\\Work servers\\gateway.example.org";
    const RECT band{0, 0, 150, 30};
    // What each form must look like: the band with one text in the header's place.
    auto expected = [&](const std::u16string& text, UINT extra) {
        // Held by pointer so that the canvas can be moved out of the lambda together with the
        // shortened text.
        auto canvas = std::make_unique<Canvas>(150, 30);
        HFONT font = CreatePointFont(u"Tahoma", kHeaderFontTenths, FW_BOLD);
        HGDIOBJ old = SelectObject(canvas->Dc(), font);
        SIZE size{};
        GetTextExtentPoint32W(canvas->Dc(), title.c_str(), int(title.size()), &size);
        // The band's height comes from the full title's text height. It has to be worked out here,
        // because the loop below reuses size for other texts.
        const int bottom = size.cy + 2 * (size.cy * 2 / 5);
        FillSolidRect(canvas->Dc(), RECT{0, 0, 150, bottom}, GetSysColor(COLOR_STATIC));
        // With a text height of 15 the text runs from 15 / 4 + 3 = 6 to 150 - 7 = 143, so a
        // shortened title has 137 pixels to fit in.
        RECT r{size.cy / 4 + 3, 0, 150 - size.cy / 2, bottom};
        SetTextColor(canvas->Dc(), GetSysColor(COLOR_ACTIVECAPTION));
        SetBkMode(canvas->Dc(), TRANSPARENT);
        DrawTextW(canvas->Dc(), text.c_str(), int(text.size()), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | extra);
        // The shortened text: leading characters dropped until "..." and the rest fit.
        std::u16string shortened;
        // One character is dropped at a time, so the first text that fits is also the longest. The
        // bold font must still be selected for this measuring.
        for (size_t start = 1; start <= title.size(); ++start) {
            shortened = u"..." + title.substr(start);
            GetTextExtentPoint32W(canvas->Dc(), shortened.c_str(), int(shortened.size()), &size);
            if (size.cx <= r.right - r.left) break;
        }
        SelectObject(canvas->Dc(), old);
        DeleteObject(font);
        return std::make_pair(std::move(canvas), shortened);
    };
    // Only the string is used from this call; the picture drawn with the full title is thrown
    // away.
    const std::u16string shortened = expected(title, 0).second;
    ASSERT_EQ(shortened.substr(0, 3), u"...");
    // The dots add three units, so a shorter result means that more than three characters were
    // dropped.
    ASSERT_LT(shortened.size(), title.size());
    EXPECT_EQ(shortened.substr(shortened.size() - 11), u"example.org");

    Canvas withShortening(150, 30), withEllipsis(150, 30);
    DrawDialogHeader(withShortening.Dc(), title.c_str(), band, true, nullptr, 0, true);
    DrawDialogHeader(withEllipsis.Dc(), title.c_str(), band, false, nullptr, 0, true);
    EXPECT_TRUE(withShortening.SameAs(*expected(shortened, 0).first));
    EXPECT_TRUE(withEllipsis.SameAs(*expected(title, DT_END_ELLIPSIS).first));
    // Were the two forms to look alike, the comparisons above could not tell which one was drawn.
    EXPECT_FALSE(withShortening.SameAs(withEllipsis));
}

}  // namespace
