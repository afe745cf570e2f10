// Lines, shapes, frames, focus rectangles, edges and frame controls: exact pixels where the
// rule is simple, reference pictures for the rest.
#include "platform/user.h"
#include "tests/platform/gdi_drawing_support.h"

namespace {

using gdi_test::Canvas;

// Draws lines, shapes and control parts on a Canvas and checks them pixel by pixel, or as a whole
// against a stored picture. Most pen and brush work goes through Tools, a scope guard that selects
// both on construction and restores and deletes on destruction. The Canvas must therefore be
// declared before the Tools that uses its DC, so that the DC is destroyed last. The two picture
// tests draw many items onto one canvas and compare once at the end, so a change to any item
// alters the whole reference.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(10, 20, 200);

// Selects a pen and a brush for one test and deletes them afterwards.
class Tools {
  public:
    // Takes over the pen and brush, which callers create inline and never delete. The previous
    // objects are kept so that the DC can be put back.
    Tools(HDC dc, HPEN pen, HBRUSH brush) : dc_(dc), pen_(pen), brush_(brush) {
        oldPen_ = SelectObject(dc, pen);
        oldBrush_ = SelectObject(dc, brush);
    }
    // Selects the old objects first, so the pen and brush are no longer in use when they are
    // deleted. Stock objects may be passed too, since deleting one leaves it in place.
    ~Tools() {
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldBrush_);
        DeleteObject(pen_);
        DeleteObject(brush_);
    }

  private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_;
    HGDIOBJ oldBrush_;
};

TEST(GdiShapesTest, LinesStopBeforeTheirEndPoint) {
    Canvas canvas(8, 8);
    Tools tools(canvas.Dc(), CreatePen(PS_SOLID, 1, kInk), CreateSolidBrush(kWhite));
    // Starts at -1 so that the 0 read below must have been written by MoveToEx: a new DC has its
    // position at the origin.
    POINT previous{-1, -1};
    ASSERT_TRUE(MoveToEx(canvas.Dc(), 1, 1, &previous));
    EXPECT_EQ(previous.x, 0);
    // Paints x = 1 to 4 and leaves x = 5 for whatever line follows.
    ASSERT_TRUE(LineTo(canvas.Dc(), 5, 1));
    EXPECT_EQ(canvas.At(1, 1), kInk);
    EXPECT_EQ(canvas.At(4, 1), kInk);
    EXPECT_EQ(canvas.At(5, 1), kWhite);
    // The end point became the position: a diagonal continues from it.
    ASSERT_TRUE(LineTo(canvas.Dc(), 2, 4));
    EXPECT_EQ(canvas.At(5, 1), kInk);
    EXPECT_EQ(canvas.At(4, 2), kInk);
    EXPECT_EQ(canvas.At(3, 3), kInk);
    EXPECT_EQ(canvas.At(2, 4), kWhite);
    ASSERT_TRUE(MoveToEx(canvas.Dc(), 0, 0, &previous));
    // The position is the end point (2, 4), although that pixel itself was not painted.
    EXPECT_EQ(previous.x, 2);
    EXPECT_EQ(previous.y, 4);

    // Polyline neither uses nor moves the position.
    const POINT points[] = {{0, 7}, {0, 5}, {3, 5}};
    ASSERT_TRUE(Polyline(canvas.Dc(), points, 3));
    EXPECT_EQ(canvas.At(0, 7), kInk);
    EXPECT_EQ(canvas.At(0, 6), kInk);
    EXPECT_EQ(canvas.At(2, 5), kInk);
    EXPECT_EQ(canvas.At(3, 5), kWhite);
    // One point makes no segment, so the call is refused.
    EXPECT_FALSE(Polyline(canvas.Dc(), points, 1));
    MoveToEx(canvas.Dc(), 0, 0, &previous);
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
}

TEST(GdiShapesTest, NullPenAndNullBrushDrawNothing) {
    Canvas canvas(6, 6);
    // Both are stock objects, which survive the DeleteObject calls in the destructor.
    Tools tools(canvas.Dc(), HPEN(GetStockObject(NULL_PEN)), HBRUSH(GetStockObject(NULL_BRUSH)));
    MoveToEx(canvas.Dc(), 0, 0, nullptr);
    LineTo(canvas.Dc(), 5, 0);
    Rectangle(canvas.Dc(), 0, 0, 6, 6);
    Ellipse(canvas.Dc(), 0, 0, 6, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) ASSERT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
    }
}

TEST(GdiShapesTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    constexpr COLORREF kFill = RGB(250, 200, 0);
    Canvas canvas(6, 6);
    {
        Tools tools(canvas.Dc(), CreatePen(PS_SOLID, 1, kInk), CreateSolidBrush(kFill));
        ASSERT_TRUE(Rectangle(canvas.Dc(), 1, 1, 5, 4));
    }
    // The right and bottom edges are exclusive: (1, 1) to (5, 4) covers columns 1 to 4 and rows 1
    // to 3. Here 'o' is the pen, '#' the brush and '.' the untouched canvas.
    const char* expected[] = {"......", ".oooo.", ".o##o.", ".oooo.", "......", "......"};
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const COLORREF want = expected[y][x] == 'o' ? kInk : expected[y][x] == '#' ? kFill : kWhite;
            EXPECT_EQ(canvas.At(x, y), want) << x << "," << y;
        }
    }
    // Without a pen the fill stops one pixel short of the right and bottom.
    Canvas bare(4, 4);
    Tools tools(bare.Dc(), HPEN(GetStockObject(NULL_PEN)), CreateSolidBrush(kFill));
    // Corners (0, 0) and (3, 3) fill only columns and rows 0 and 1, where a pen would have
    // outlined index 2 as well.
    Rectangle(bare.Dc(), 0, 0, 3, 3);
    EXPECT_EQ(bare.At(0, 0), kFill);
    EXPECT_EQ(bare.At(1, 1), kFill);
    EXPECT_EQ(bare.At(2, 1), kWhite);
    EXPECT_EQ(bare.At(1, 2), kWhite);
}

TEST(GdiShapesTest, FrameInvertAndFocusRectangles) {
    Canvas canvas(6, 5, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The one-pixel border lies inside the rectangle, so its far corner is (4, 3) and column 5
    // stays black.
    RECT frame{1, 1, 5, 4};
    ASSERT_TRUE(FrameRect(canvas.Dc(), &frame, red));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(4, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(5, 3), RGB(0, 0, 0));
    DeleteObject(red);

    RECT inverted{0, 0, 2, 2};
    ASSERT_TRUE(InvertRect(canvas.Dc(), &inverted));
    EXPECT_EQ(canvas.At(0, 0), kWhite);
    // This pixel was red from the frame above, so its inverse is cyan. Moving the InvertRect call
    // before FrameRect would change the expected value.
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 255, 255));
    EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));

    // The focus rectangle inverts every other outline pixel; twice restores the picture.
    Canvas focus(5, 4, RGB(0, 0, 0));
    const font_test::Picture before = focus.Picture();
    RECT r{0, 0, 5, 4};
    ASSERT_TRUE(DrawFocusRect(focus.Dc(), &r));
    EXPECT_EQ(focus.At(0, 0), kWhite);
    EXPECT_EQ(focus.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(focus.At(2, 0), kWhite);
    EXPECT_EQ(focus.At(1, 1), RGB(0, 0, 0));
    // An interior pixel, to show that the pattern stays on the outline.
    EXPECT_EQ(focus.At(2, 2), RGB(0, 0, 0));
    int lit = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) lit += focus.At(x, y) == kWhite;
    }
    // The outline of a 5 x 4 rectangle has 2 * 5 + 2 * 2 = 14 pixels.
    EXPECT_EQ(lit, 7);  // half of the 14 outline pixels
    ASSERT_TRUE(DrawFocusRect(focus.Dc(), &r));
    EXPECT_TRUE(focus.Picture() == before);
}

TEST(GdiShapesTest, DrawEdgeUsesTheSystemColoursAndAdjusts) {
    Canvas canvas(6, 6);
    RECT r{0, 0, 6, 6};
    // A sunken edge has an outer and an inner ring of one pixel each, so BF_ADJUST shrinks the 6 x
    // 6 rectangle by 2 on every side.
    ASSERT_TRUE(DrawEdge(canvas.Dc(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 4);
    // Row 2 is clear of the corners, so each sample belongs to a single vertical side: outer left
    // and right first, then inner left and right.
    EXPECT_EQ(canvas.At(0, 2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.At(5, 2), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.At(1, 2), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(canvas.At(4, 2), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(canvas.At(2, 2), GetSysColor(COLOR_BTNFACE));
    // Only the sides asked for; no adjustment without BF_ADJUST.
    Canvas side(4, 4);
    RECT s{0, 0, 4, 4};
    ASSERT_TRUE(DrawEdge(side.Dc(), &s, BDR_RAISEDOUTER, BF_BOTTOM));
    EXPECT_EQ(s.bottom, 4);
    EXPECT_EQ(side.At(1, 3), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(side.At(0, 1), kWhite);
}

TEST(GdiShapesTest, ShapesPicture) {
    Canvas canvas(96, 64);
    HDC dc = canvas.Dc();
    TRIVERTEX band[] = {{0, 0, 0x0000, 0x4000, 0x8000, 0}, {96, 10, 0xFF00, 0xFF00, 0xFF00, 0}};
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, band, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
    {
        // Each block ends before the next begins, so every Tools restores the DC before another
        // pen and brush are selected.
        Tools tools(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), CreateSolidBrush(RGB(255, 220, 0)));
        Rectangle(dc, 2, 14, 30, 34);
        Ellipse(dc, 34, 14, 62, 34);
        // A 13 x 13 circle, to cover an odd size next to the 28 x 20 ellipse.
        Ellipse(dc, 66, 14, 79, 27);
    }
    {
        Tools tools(dc, CreatePen(PS_DASH, 1, RGB(200, 0, 0)), HBRUSH(GetStockObject(NULL_BRUSH)));
        const POINT zigzag[] = {{2, 40}, {20, 58}, {38, 40}, {56, 58}};
        Polyline(dc, zigzag, 4);
    }
    {
        Tools tools(dc, CreatePen(PS_SOLID, 3, RGB(0, 120, 0)), HBRUSH(GetStockObject(NULL_BRUSH)));
        MoveToEx(dc, 62, 40, nullptr);
        LineTo(dc, 92, 60);
    }
    RECT raised{66, 30, 94, 38};
    DrawEdge(dc, &raised, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    RECT focus{80, 14, 94, 27};
    DrawFocusRect(dc, &focus);
    gdi_test::ExpectMatchesFixture(canvas, "shapes");
}

TEST(GdiShapesTest, FrameControlsPicture) {
    Canvas canvas(100, 40);
    HDC dc = canvas.Dc();
    // The flat check box is 16 x 13 and the right arrow 18 x 9, so the picture also covers glyphs
    // in boxes that are not square.
    const struct {
        RECT box;
        UINT type;
        UINT state;
    } controls[] = {
        {{2, 2, 15, 15}, DFC_BUTTON, DFCS_BUTTONCHECK},
        {{18, 2, 31, 15}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
        {{34, 2, 47, 15}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE},
        {{50, 2, 63, 15}, DFC_BUTTON, DFCS_BUTTONRADIO},
        {{66, 2, 79, 15}, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED},
        {{82, 2, 98, 15}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT},
        {{2, 20, 30, 36}, DFC_BUTTON, DFCS_BUTTONPUSH},
        {{32, 20, 60, 36}, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED},
        {{62, 20, 71, 29}, DFC_SCROLL, DFCS_SCROLLUP},
        {{72, 20, 81, 29}, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED},
        {{82, 20, 91, 29}, DFC_SCROLL, DFCS_SCROLLLEFT},
        {{62, 30, 80, 39}, DFC_SCROLL, DFCS_SCROLLRIGHT | DFCS_INACTIVE},
    };
    for (const auto& control : controls) {
        // DrawFrameControl takes a pointer to a modifiable RECT, and the table is const.
        RECT box = control.box;
        EXPECT_TRUE(DrawFrameControl(dc, &box, control.type, control.state));
    }
    RECT caption{0, 0, 10, 10};
    // The refused caption overlaps the first check box, so anything drawn despite the FALSE would
    // also show up in the comparison below.
    EXPECT_FALSE(DrawFrameControl(dc, &caption, DFC_CAPTION, 0));
    gdi_test::ExpectMatchesFixture(canvas, "frame_controls");
}

}  // namespace
