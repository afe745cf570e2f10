// Drawing runs of text into pixel memory: reference pictures, clipping, backgrounds, lines
// and explicit advances.
#include "tests/platform/font_test_support.h"

namespace {

using font_test::ExpectMatchesFixture;
using font_test::Font;
using font_test::Logical;
using font_test::Picture;
using platform::gdi::DrawTextRun;
using platform::gdi::FontInstance;
using platform::gdi::TextRun;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Differs from ink and paper, so a touched pixel stands out from one left alone. RGB() puts red in
// the low byte, while Picture stores red in bits 16 to 23, so in raw pixels this colour reads
// 0xFF0000.
constexpr COLORREF kSentinel = RGB(255, 0, 0);
constexpr COLORREF kInk = RGB(0, 0, 128);
constexpr COLORREF kPaper = RGB(0, 200, 0);

// The run only points at the text, so the characters must outlive it; the string literals used
// here do. The count is in UTF-16 units, so a surrogate pair counts as two.
TextRun TextAt(std::u16string_view text, int x, int y, COLORREF color = kBlack) {
    TextRun run;
    run.x = x;
    run.y = y;
    run.text = text.data();
    run.count = text.size();
    run.textColor = color;
    return run;
}

// Clips to the whole picture and passes on DrawTextRun's result, which the tests below take as the
// run's total advance in pixels.
int Draw(Picture& picture, FontInstance& font, const TextRun& run) {
    return DrawTextRun(picture.Buffer(), picture.Bounds(), font, run);
}

// Lines of text, one font each, black on white, as a dialog on the device's 240-pixel-wide
// screen shows them.
struct Line {
    LOGFONTW font;
    std::u16string_view text;
};

// Works in two passes because a Picture gets its size when it is made: the first adds up the line
// heights, the second draws each line at the sum of the heights before it. Both passes must use
// the same tmHeight, or the last line would not end at the picture's bottom edge.
Picture DrawLines(std::initializer_list<Line> lines) {
    int height = 0;
    for (const Line& line : lines) height += Font(line.font)->Metrics().tmHeight;
    Picture picture(240, height, kWhite);
    int y = 0;
    for (const Line& line : lines) {
        auto font = Font(line.font);
        Draw(picture, *font, TextAt(line.text, 2, y));
        y += font->Metrics().tmHeight;
    }
    return picture;
}

LOGFONTW Styled(std::u16string_view face, LONG height, bool underline, bool strikeOut) {
    LOGFONTW font = Logical(face, height);
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    return font;
}

LOGFONTW Italic(std::u16string_view face, LONG height) {
    LOGFONTW font = Logical(face, height);
    font.lfItalic = 1;
    return font;
}

// Adding or removing a line changes the height of the picture, which fails the size check before
// pixels are compared. The reference then has to be written anew.
TEST(FontRaster, ProportionalFacesMatchTheirReference) {
    ExpectMatchesFixture(
        DrawLines({
            {Logical(u"Tahoma", -10), u"Tahoma 8: The quick brown fox jumps over"},
            {Logical(u"Tahoma", -11), u"Tahoma 8.5: Session defaults 012345"},
            {Logical(u"Tahoma", -11, FW_BOLD), u"Bold: Screen & Font, Known Hosts"},
            {Logical(u"Arial", -12), u"Arial 9: \u00C5ngstr\u00F6m \u00E9t\u00E9 \u20AC 42 % {[()]}"},
            {Italic(u"Tahoma", -12), u"Italic: a slanted Tahoma 9, fjord"},
        }),
        "sans");
}

TEST(FontRaster, MonospacedFaceMatchesItsReference) {
    // The second line ends in two characters DejaVu lacks (U+4E00 and the pair for U+1D11E):
    // each shows the face's missing-glyph box.
    ExpectMatchesFixture(
        DrawLines({
            {Logical(u"Courier New", -12), u"$ ls -la ~/src | grep ssh"},
            {Logical(u"Courier New", -12, FW_BOLD), u"\u0424\u0416 \u2500\u2502\u253C x\u4E00\U0001D11E"},
            {Logical(u"Courier New", -16), u"user@host:~$ _"},
        }),
        "mono");
}

TEST(FontRaster, UnderlineAndStrikeOutMatchTheirReference) {
    ExpectMatchesFixture(DrawLines({
                             {Styled(u"Tahoma", -12, true, false), u"Underlined text, gjpqy"},
                             {Styled(u"Tahoma", -12, false, true), u"Struck out"},
                             {Styled(u"Courier New", -16, true, true), u"Both lines"},
                         }),
                         "lines");
}

// The space in the middle matters: the line has to run on where no glyph puts ink, from x = 10 up
// to but not including 10 + advance.
TEST(FontRaster, UnderlineRunsUnderTheWholeAdvance) {
    auto font = Font(Styled(u"Tahoma", -12, true, false));
    ASSERT_NE(font, nullptr);
    Picture picture(100, 30, kSentinel);
    int advance = Draw(picture, *font, TextAt(u"a b", 10, 5, kInk));
    const int row = 5 + font->UnderlineTop();
    // The rows above the baseline are 5 to 5 + tmAscent - 1, so the first row that passes is 5 +
    // tmAscent.
    EXPECT_GT(row, 5 + font->Metrics().tmAscent - 1);  // below the baseline
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(picture.At(x, row), x >= 10 && x < 10 + advance ? kInk : kSentinel) << x;
}

// Draws the same run with and without its background and derives the transparent picture from the
// opaque one. This holds only while glyph pixels take the full text colour: a shade blended with
// the background would fail the comparison.
TEST(FontRaster, OpaqueModeFillsExactlyTheTextCell) {
    auto font = Font(u"Tahoma", -12);
    ASSERT_NE(font, nullptr);
    Picture opaque(80, 30, kSentinel);
    TextRun run = TextAt(u"Wg", 7, 4, kInk);
    run.backgroundColor = kPaper;
    run.opaqueBackground = true;
    const int advance = Draw(opaque, *font, run);
    Picture transparent(80, 30, kSentinel);
    run.opaqueBackground = false;
    Draw(transparent, *font, run);
    const int height = font->Metrics().tmHeight;
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            // Right and bottom edges are exclusive, and the cell's width is the advance that the
            // opaque draw returned.
            bool inCell = x >= 7 && x < 7 + advance && y >= 4 && y < 4 + height;
            // 'W' and 'g' stay inside their cell at this size.
            EXPECT_EQ(opaque.At(x, y) != kSentinel, inCell) << x << "," << y;
            // Transparent mode leaves everything but the ink alone.
            EXPECT_EQ(transparent.At(x, y), opaque.At(x, y) == kInk ? kInk : kSentinel) << x << "," << y;
            inked += opaque.At(x, y) == kInk;
        }
    // Without this floor a run that drew no glyphs would pass: the cell would be plain paper and
    // the transparent picture all sentinel, just as the loop expects.
    EXPECT_GT(inked, 20);
}

// The unclipped drawing is the model for the clipped ones, so this also checks that a clip never
// shifts or reshapes the glyphs inside it. The clip starts at y = 10, below the text's top at 6,
// and at x = 20, right of its start at 3, so it cuts through the text.
TEST(FontRaster, ClippingKeepsEveryPixelOutsideTheClip) {
    auto font = Font(u"Tahoma", -16, FW_BOLD);
    ASSERT_NE(font, nullptr);
    Picture whole(120, 40, kSentinel);
    TextRun run = TextAt(u"Clipped Wj", 3, 6, kInk);
    run.backgroundColor = kPaper;
    run.opaqueBackground = true;
    Draw(whole, *font, run);
    const RECT clip{20, 10, 60, 18};
    // A failed ASSERT_EQ returns from this lambda only, so the second clipping method is still
    // checked when the first one fails.
    auto check = [&](const Picture& clipped, const char* how) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : kSentinel)
                    << how << " " << x << "," << y;
            }
    };
    Picture byClip(120, 40, kSentinel);
    DrawTextRun(byClip.Buffer(), clip, *font, run);
    check(byClip, "clip");
    // ETO_CLIPPED clips the text and its background to the rectangle as well.
    Picture byRect(120, 40, kSentinel);
    // Here the limit travels in the run itself while the clip argument stays the whole picture, so
    // only the ETO_CLIPPED option can do the cutting.
    TextRun clippedRun = run;
    clippedRun.options = ETO_CLIPPED;
    clippedRun.rect = clip;
    Draw(byRect, *font, clippedRun);
    check(byRect, "ETO_CLIPPED");
}

TEST(FontRaster, OpaqueRectangleIsFilledEvenWithoutText) {
    auto font = Font(u"Tahoma", -12);
    ASSERT_NE(font, nullptr);
    Picture picture(50, 50, kSentinel);
    TextRun run = TextAt(u"", 0, 0);
    run.options = ETO_OPAQUE;
    // Cut by the clip {0, 0, 20, 50} passed below, this leaves x from 0 to 19 and y from 40 to 49.
    // The result is 0 because an empty text has no advance, however wide the fill is.
    run.rect = RECT{-10, 40, 30, 90};  // partly outside the buffer
    run.backgroundColor = kPaper;
    EXPECT_EQ(DrawTextRun(picture.Buffer(), RECT{0, 0, 20, 50}, *font, run), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) EXPECT_EQ(picture.At(x, y), x < 20 && y >= 40 ? kPaper : kSentinel);
}

TEST(FontRaster, TextPartlyOutsideTheBufferIsCut) {
    auto font = Font(u"Tahoma", -30);
    ASSERT_NE(font, nullptr);
    Picture picture(20, 10, kSentinel);
    // Starts left of and above a buffer that is smaller than the text cell, so the background has
    // to reach every pixel although the cell's top-left corner is outside.
    TextRun run = TextAt(u"MMM", -15, -12, kInk);
    run.opaqueBackground = true;
    run.backgroundColor = kPaper;
    Draw(picture, *font, run);
    // Clip rectangles beyond the buffer are cut to it too.
    EXPECT_EQ(DrawTextRun(picture.Buffer(), RECT{-100, -100, 100, 100}, *font, TextAt(u"MMM", 5, -5, kInk)),
              3 * font->CharWidth(u'M'));
    int painted = 0;
    // Reads the stored pixels, where the sentinel is 0xFF0000. The expected 200 is the whole 20 x
    // 10 buffer.
    for (uint32_t p : picture.pixels) painted += p != 0xFF0000;
    EXPECT_EQ(painted, 200);
}

TEST(FontRaster, ExplicitAdvancesAndCharacterSpacingPlaceEachGlyph) {
    auto font = Font(u"Courier New", -14);
    ASSERT_NE(font, nullptr);
    const int a = font->CharWidth(u'A');
    Picture separate(100, 20, kWhite);
    Draw(separate, *font, TextAt(u"A", 5, 2));
    Draw(separate, *font, TextAt(u"B", 30, 2));
    Draw(separate, *font, TextAt(u"C", 33, 2));

    Picture spaced(100, 20, kWhite);
    // Each entry is the distance to the next glyph: A at 5, B at 5 + 25 = 30, C at 30 + 3 = 33,
    // the places used for the separate draws. The last entry moves no glyph but counts in the
    // result, 25 + 3 + 9 = 37.
    const int dx[] = {25, 3, 9};
    TextRun run = TextAt(u"ABC", 5, 2);
    run.dx = dx;
    EXPECT_EQ(Draw(spaced, *font, run), 37);
    EXPECT_EQ(spaced, separate);

    // A pair takes the sum of its two entries.
    Picture pair(100, 20, kWhite);
    const int pairDx[] = {20, 5, 3};
    // The \U escape takes exactly eight hex digits, so the final C is a letter of its own. The run
    // has three units, one for each entry: the pair advances 20 + 5 = 25 and C 3, which makes 28.
    TextRun pairRun = TextAt(u"\U0001D11EC", 5, 2);
    pairRun.dx = pairDx;
    EXPECT_EQ(Draw(pair, *font, pairRun), 28);

    Picture extra(100, 20, kWhite);
    TextRun extraRun = TextAt(u"AB", 5, 2);
    // Makes each advance a + (20 - a) = 20 whatever the font's width is, as B is as wide as A in a
    // monospaced face. B lands at 25, and the result of 40 includes the spacing after the last
    // character.
    extraRun.extraSpacing = 20 - a;
    EXPECT_EQ(Draw(extra, *font, extraRun), 40);
    Picture expected(100, 20, kWhite);
    Draw(expected, *font, TextAt(u"A", 5, 2));
    Draw(expected, *font, TextAt(u"B", 25, 2));
    EXPECT_EQ(extra, expected);
}

TEST(FontRaster, BottomUpAndThreeByteBuffersGetTheSamePixels) {
    auto font = Font(u"Tahoma", -13);
    ASSERT_NE(font, nullptr);
    constexpr int kWidth = 61;
    constexpr int kHeight = 17;
    Picture reference(kWidth, kHeight, kWhite);
    TextRun run = TextAt(u"Ag&\u00FF", 1, 1, RGB(10, 20, 30));
    run.backgroundColor = RGB(200, 150, 100);
    run.opaqueBackground = true;
    Draw(reference, *font, run);

    // Rows stored last row first, as a bottom-up bitmap keeps them.
    std::vector<uint32_t> bottomUp(size_t(kWidth) * kHeight, 0xFFFFFF);
    // The first row on screen is the last one in memory, 16 * 61 pixels in, and the negative
    // stride of -244 bytes steps back towards the start of the vector.
    platform::gdi::PixelBuffer flipped{
        reinterpret_cast<uint8_t*>(bottomUp.data() + size_t(kHeight - 1) * kWidth), -ptrdiff_t(kWidth) * 4,
        kWidth, kHeight, 4};
    DrawTextRun(flipped, RECT{0, 0, kWidth, kHeight}, *font, run);

    // Three bytes a pixel with rows padded to four bytes.
    const int stride = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> packed(size_t(stride) * kHeight, 0xFF);
    DrawTextRun({packed.data(), stride, kWidth, kHeight, 3}, RECT{0, 0, kWidth, kHeight}, *font, run);

    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t p = bottomUp[size_t(kHeight - 1 - y) * kWidth + x];
            EXPECT_EQ(RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)), reference.At(x, y));
            const uint8_t* q = packed.data() + size_t(y) * stride + size_t(x) * 3;
            EXPECT_EQ(RGB(q[2], q[1], q[0]), reference.At(x, y));
        }
    for (int y = 0; y < kHeight; ++y)  // the padding stays untouched
        for (int i = kWidth * 3; i < stride; ++i) EXPECT_EQ(packed[size_t(y) * stride + size_t(i)], 0xFF);
}

}  // namespace

// The opaque fill against a byte-level model: every pixel of rectangle & clip & buffer takes
// B, G, R (and 0 in the unused byte), every other byte keeps its value, row padding included.
TEST(FontRaster, OpaqueFillCoversExactlyTheClippedRectangleAtEachDepth) {
    auto font = Font(u"Tahoma", -12);
    ASSERT_NE(font, nullptr);
    constexpr int kWidth = 13;  // odd, so three-byte rows carry padding
    constexpr int kHeight = 7;
    // Equals none of the bytes the fill writes (0x56, 0x34, 0x12 and 0), so every written byte
    // shows. The three channels differ from each other too, which exposes a swapped order.
    constexpr uint8_t kUntouched = 0xEE;
    const COLORREF color = RGB(0x12, 0x34, 0x56);
    struct Case {
        RECT rect;
        RECT clip;
    };
    // Right and bottom are exclusive. In the last three cases the larger left edge is not below
    // the smaller right edge (6 and 6, 5 and 5, 8 and 2), so no byte may change.
    const Case cases[] = {
        {{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}},  // the whole buffer
        {{3, 2, 4, 3}, {0, 0, kWidth, kHeight}},             // one pixel
        {{1, 4, 12, 5}, {0, 0, kWidth, kHeight}},            // one odd-width row
        {{5, 0, 6, kHeight}, {0, 0, kWidth, kHeight}},       // one column
        {{-4, -3, 3, 20}, {0, 0, kWidth, kHeight}},          // beyond the top, left and bottom
        {{2, 1, 40, 6}, {-10, -10, 100, 100}},               // clip larger than the buffer
        {{0, 0, kWidth, kHeight}, {4, 1, 9, 6}},             // cut by the clip
        {{2, 2, 11, 5}, {7, 0, 8, kHeight}},                 // clip one column wide
        {{6, 3, 6, 5}, {0, 0, kWidth, kHeight}},             // empty rectangle
        {{0, 0, 5, 5}, {5, 0, 10, 5}},                       // disjoint from the clip
        {{8, 5, 2, 1}, {0, 0, kWidth, kHeight}},             // inverted rectangle
    };
    for (int bytes : {4, 3}) {
        const ptrdiff_t stride = (kWidth * bytes + 3) & ~3;
        for (bool bottomUp : {false, true}) {
            for (const Case& c : cases) {
                // Fresh memory for each case, so that a fill from an earlier one cannot hide a
                // missing write.
                std::vector<uint8_t> memory(size_t(stride) * kHeight, kUntouched);
                platform::gdi::PixelBuffer buffer{memory.data(), stride, kWidth, kHeight, bytes};
                // Points at the last row in memory and walks backwards. The check below goes
                // through firstRow and stride as well, so the same row numbers serve both
                // directions.
                if (bottomUp) {
                    buffer.firstRow = memory.data() + (kHeight - 1) * stride;
                    buffer.stride = -stride;
                }
                TextRun run = TextAt(u"", 0, 0);
                run.options = ETO_OPAQUE;
                run.rect = c.rect;
                run.backgroundColor = color;
                EXPECT_EQ(DrawTextRun(buffer, c.clip, *font, run), 0);
                for (int y = 0; y < kHeight; ++y) {
                    const uint8_t* row = buffer.firstRow + y * buffer.stride;
                    for (int i = 0; i < stride; ++i) {
                        const int x = i / bytes;
                        // The first test leaves out the padding: with three bytes a pixel, byte 39
                        // would give x = 13, outside the buffer. The buffer's other edges need no
                        // test, as the loops stay inside them. The rectangle {-4, -3, 3, 20} thus
                        // fills x from 0 to 2 in all seven rows.
                        const bool filled = i < kWidth * bytes && x >= std::max(c.rect.left, c.clip.left) &&
                                            x < std::min(c.rect.right, c.clip.right) &&
                                            y >= std::max(c.rect.top, c.clip.top) &&
                                            y < std::min(c.rect.bottom, c.clip.bottom);
                        const uint8_t pixel[] = {GetBValue(color), GetGValue(color), GetRValue(color), 0};
                        ASSERT_EQ(row[i], filled ? pixel[i % bytes] : kUntouched)
                            << bytes << " bytes, bottom-up " << bottomUp << ", rect " << c.rect.left << ","
                            << c.rect.top << "," << c.rect.right << "," << c.rect.bottom << ", byte " << i
                            << " of row " << y;
                    }
                }
            }
        }
    }
}
