// The text renderer: the built-in font table and its strips, cells of the fonts, measuring with
// wide characters and tabs, colours of attributes, and the DEC graphics glyph set.
#include <atomic>
#include <thread>

#include "platform/resources.h"
#include "tests/terminal/screen/text_renderer_fixture.h"

namespace {

// Most tests follow one path: choose a font, which also prepares the row, build lines from pieces,
// then measure them or draw them and look at pixels. Expected positions for the built-in fonts are
// plain arithmetic on 8 x 16 and 6 x 10 cells, while those for device fonts come from GDI's own
// widths. The renderer keeps state between draws, such as the loaded strip, the blink flags and
// the tab stops, and several tests rely on that order. The row holds only the latest line, so a
// picture to be compared later is taken before the next Draw.
constexpr WCHAR kFullBlock = 0x2588;  // every pixel of the cell is ink
constexpr WCHAR kBoxHorizontal = 0x2500;
constexpr WCHAR kCjk = 0x4E2D;

TEST(BuiltInFonts, TheCommittedStripsHaveTheTableSizesAndHoldEveryRange) {
    struct Bitmap {
        uint16_t id;
        int width;
        int height;
    };
    // With 8 x 16 cells, strip 411 has 192 columns in 2 rows and strip 410 has 131 columns in 6
    // rows; 421 and 420 divide the same way by 6 x 10.
    for (Bitmap b : {Bitmap{411, 1536, 32}, Bitmap{410, 1048, 96}, Bitmap{421, 1152, 20},
                     Bitmap{420, 786, 60}, Bitmap{400, 256, 16}}) {
        HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(b.id));
        ASSERT_NE(bitmap, nullptr) << b.id;
        BITMAP info{};
        ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, b.width) << b.id;
        EXPECT_EQ(info.bmHeight, b.height) << b.id;
        EXPECT_EQ(info.bmBitsPixel, 1) << b.id << " must load as a monochrome bitmap";
        DeleteObject(bitmap);
    }
    for (int32_t f = 0; f < kBuiltInFontCount; ++f) {
        const IDvBuiltInFont* font = BuiltInFont(f);
        ASSERT_NE(font, nullptr);
        for (int32_t s = 0; s < font->stripCount; ++s) {
            const IDvGlyphStrip& strip = font->strips[s];
            for (int32_t r = 0; r < strip.rangeCount; ++r) {
                const IDvGlyphRange& range = strip.ranges[r];
                // The last character is inclusive, hence the + 1: a range of 95 characters from
                // column 0 needs 760 pixels at a cell width of 8.
                EXPECT_LE((range.column + range.last - range.first + 1) * strip.cellWidth, strip.width)
                    << strip.bitmapId << " range " << r;
                EXPECT_LE((range.row + 1) * strip.cellHeight, strip.height)
                    << strip.bitmapId << " range " << r;
                if (r > 0) {
                    // The strict comparison also rules out ranges that overlap or share a
                    // character.
                    EXPECT_GT(range.first, strip.ranges[r - 1].last) << "ranges must be sorted";
                }
            }
        }
    }
    // Outside the table the lookup gives null, whereas SetUpFont accepts an unknown index and uses
    // the 8 x 16 font, as a later test shows with index 7.
    EXPECT_EQ(BuiltInFont(2), nullptr);
    EXPECT_EQ(BuiltInFont(-1), nullptr);
}

TEST(BuiltInFonts, PointSizeIsTheTallestCellAtTheDotsPerInch) {
    struct Case {
        int32_t index;
        int32_t dpi;
        int32_t points;
    };
    // Points are cell height * 72 / dpi with the fraction dropped: 16 * 72 / 96 is 12, and 10 * 72
    // / 96 is 7.5, giving 7. A dpi of 0 gives the same as 96, a result below one point becomes 1
    // (10 * 72 / 1000), and an unknown font gives 0.
    for (Case c : {Case{0, 96, 12}, Case{1, 96, 7}, Case{0, 192, 6}, Case{0, 0, 12}, Case{1, 1000, 1},
                   Case{2, 96, 0}, Case{-1, 96, 0}})
        EXPECT_EQ(GetBuiltInFontPointSize(c.index, c.dpi), c.points) << c.index << " at " << c.dpi;
}

TEST_F(TextRendererTest, BuiltInFontsGiveTheirCellAndNominalWidth) {
    struct Case {
        int32_t index;
        int32_t width;
        int32_t height;
    };
    for (Case c : {Case{0, 8, 16}, Case{1, 6, 10}, Case{7, 8, 16}}) {
        renderer_.settings.fontKind = FONT_KIND_BUILTIN;
        renderer_.settings.builtInFont = c.index;
        EXPECT_EQ(renderer_.SetUpFont(), c.width) << c.index;
        EXPECT_EQ(renderer_.settings.cellWidth, c.width);
        EXPECT_EQ(renderer_.settings.cellHeight, c.height);
    }
}

TEST_F(TextRendererTest, DeviceFontCellsFollowTheLetterWidths) {
    // The expected widths from the platform's own per-character widths of the same font.
    auto letters = [](const char16_t* face, WCHAR first, int* largest, int* average) {
        LOGFONTW lf{};
        // A negative height asks for the character height without internal leading. 8 points at 96
        // dpi give 768 / 72, cut to 10, and the font here must match the renderer's for the widths
        // to be comparable.
        lf.lfHeight = -(8 * 96 / 72);
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfPitchAndFamily = FIXED_PITCH;
        // The copy leaves out the terminator; the zeroed LOGFONTW supplies it.
        std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        int widths[26];
        // The range is inclusive, so first + 25 makes 26 letters. ASSERT_TRUE needs a function
        // returning void, which is why the results leave through pointers.
        ASSERT_TRUE(GetCharWidth32W(dc, first, first + 25, widths));
        *largest = 0;
        int sum = 0;
        for (int w : widths) {
            *largest = std::max(*largest, w);
            sum += w;
        }
        *average = sum / 26;
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    };
    int lowerMax = 0, lowerAverage = 0, upperMax = 0, upperAverage = 0;

    UseDevice(u"Courier New", 8);
    letters(u"Courier New", u'a', &lowerMax, &lowerAverage);
    EXPECT_EQ(renderer_.settings.cellWidth, lowerMax);
    EXPECT_EQ(renderer_.CharacterWidth(), lowerAverage);
    EXPECT_EQ(lowerMax, lowerAverage) << "a monospaced face";

    // A proportional face gets cells a tenth wider than its widest letter.
    UseDevice(u"Tahoma", 8);
    letters(u"Tahoma", u'a', &lowerMax, &lowerAverage);
    letters(u"Tahoma", u'A', &upperMax, &upperAverage);
    // Integer arithmetic: a widest letter of 10 gives 110 / 10 = 11. The strict check on the next
    // line holds only from a width of 10 upwards, as 9 gives 99 / 10 = 9.
    EXPECT_EQ(renderer_.settings.cellWidth, std::max(lowerMax, upperMax) * 11 / 10);
    EXPECT_GT(renderer_.settings.cellWidth, std::max(lowerMax, upperMax));
    EXPECT_EQ(renderer_.CharacterWidth(), (lowerAverage + upperAverage) / 2);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(renderer_.RowDc(), &tm));
    EXPECT_EQ(renderer_.settings.cellHeight, tm.tmHeight + tm.tmExternalLeading);
}

TEST_F(TextRendererTest, MeasuringCountsWideCharactersTabStopsAndCellsPastTheEnd) {
    UseBuiltIn(0);
    IDvScreenLine* wide = Line({{u"ab"}, {std::u16string(1, kCjk) + u"c", Colored(1)}});
    IDvScreenLine* tabbed = Line({{u"a\tb"}});
    struct Case {
        IDvScreenLine* line;
        int32_t index;
        int32_t x;
    };
    // In the wide line the CJK character at index 2 spans 16 to 32, so index 3 starts at 32; the
    // text ends at 40 and index 6 lies two more cells on, at 56. In the tabbed line the tab runs
    // from 8 to the default stop at column 8, pixel 64. A null line counts plain cells, 3 * 8 =
    // 24.
    for (Case c :
         {Case{wide, 0, 0}, Case{wide, 2, 16}, Case{wide, 3, 32}, Case{wide, 4, 40}, Case{wide, 6, 56},
          Case{tabbed, 1, 8}, Case{tabbed, 2, 64}, Case{tabbed, 3, 72}, Case{nullptr, 3, 24}})
        EXPECT_EQ(renderer_.MeasureToIndex(c.line, c.index), c.x) << "index " << c.index;

    // Column 4 is pixel 32, ahead of the default stop at 64. The stop stays set for the rest of
    // the test, so the tab's gap below is 8 to 32, 24 pixels wide.
    tabs_.Set(4);
    EXPECT_EQ(renderer_.MeasureToIndex(tabbed, 2), 32) << "an explicit stop comes first";
    EXPECT_EQ(Draw(tabbed), 40);

    int32_t x = 0, width = 0;
    // Any pixel inside a wide character gives its index along with its left edge and full width:
    // 20 falls within 16 to 32.
    EXPECT_EQ(renderer_.IndexAtPixel(wide, 20, &x, &width), 2);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(renderer_.IndexAtPixel(wide, 60, &x, &width), 6) << "past the end, one cell per index";
    EXPECT_EQ(x, 56);
    EXPECT_EQ(renderer_.IndexAtPixel(tabbed, 20, &x, &width), 1) << "inside the tab's gap";
    EXPECT_EQ(x, 8);
    EXPECT_EQ(width, 24);
}

TEST_F(TextRendererTest, DeviceFontMeasuresRunsWithTheFontsAdvances) {
    UseDevice(u"Tahoma", 8);
    // The second colour starts a new run at index 2. A proportional face has no fixed cell per
    // letter, so positions are the whole first run's extent plus the extent of the part of the
    // next run before the index.
    IDvScreenLine* line = Line({{u"iW"}, {u"mi", Colored(2)}});
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(renderer_.RowDc(), u"iW", 2, &size));
    EXPECT_EQ(renderer_.MeasureToIndex(line, 2), size.cx);
    SIZE run{};
    ASSERT_TRUE(GetTextExtentPoint32W(renderer_.RowDc(), u"m", 1, &run));
    EXPECT_EQ(renderer_.MeasureToIndex(line, 3), size.cx + run.cx);
    int32_t x = 0, width = 0;
    EXPECT_EQ(renderer_.IndexAtPixel(line, size.cx + 1, &x, &width), 2);
    EXPECT_EQ(x, size.cx);
    EXPECT_EQ(width, run.cx);
}

TEST_F(TextRendererTest, AttributesPickTheirColours) {
    UseBuiltIn(0);
    ASSERT_TRUE(renderer_.colorMap.Load(nullptr));
    // CLR_INVALID is not an RGB colour, so an entry missing from the map cannot pass for a drawn
    // one.
    auto entry = [&](int32_t i) { return renderer_.colorMap.Get(i, CLR_INVALID); };
    IDvCellAttribute blueOnRed = Colored(4);
    blueOnRed.colorFlags |= COLOR_BG_SET;
    blueOnRed.background = 1;
    struct Case {
        const char* name;
        IDvCellAttribute attribute;
        COLORREF ink;
        COLORREF paper;
    };
    // Bold moves a colour from entries 0-7 up by 8 (1 to 9) and dim moves it back down (9 to 1).
    // Reverse swaps ink and paper, hidden draws the ink in the paper's colour, and an index the
    // map lacks falls back to the default text colour.
    const Case cases[] = {
        {"default", {}, kInk, kPaper},
        {"red", Colored(1), entry(1), kPaper},
        {"bold red is bright red", Colored(1, ATTR_BOLD), entry(9), kPaper},
        {"dim bright red is red", Colored(9, ATTR_DIM), entry(1), kPaper},
        {"reverse", Colored(2, ATTR_REVERSE), kPaper, entry(2)},
        {"blue on red", blueOnRed, entry(4), entry(1)},
        {"hidden", Colored(3, ATTR_HIDDEN), kPaper, kPaper},
        {"colour index beyond the map", Colored(200), kInk, kPaper},
    };
    for (const Case& c : cases) {
        // The block fills the first cell with ink and the space leaves the second as paper, so one
        // pixel in each, at x 3 and 11, shows both colours of the attribute.
        IDvScreenLine* line = Line({{std::u16string(1, kFullBlock) + u" ", c.attribute}});
        Draw(line);
        EXPECT_EQ(Pixel(3, 7), c.ink) << c.name;
        EXPECT_EQ(Pixel(8 + 3, 7), c.paper) << c.name;
    }

    // Bold in a colour that is none of entries 0-7 stays as it is.
    renderer_.settings.textColor = RGB(0x12, 0x34, 0x56);
    Draw(Line({{std::u16string(1, kFullBlock), WithAttributes(ATTR_BOLD)}}));
    EXPECT_EQ(Pixel(3, 7), RGB(0x12, 0x34, 0x56));
}

TEST_F(TextRendererTest, BlinkingTextMarksTheLineAndHidesInTheHiddenPhase) {
    UseBuiltIn(1);
    // Only the second cell blinks, which shows that a single blinking run is enough to mark the
    // line. Cells are 6 wide here, so that cell starts at x 6.
    IDvScreenLine* line = Line({{u"a"}, {std::u16string(1, kFullBlock), WithAttributes(ATTR_BLINK)}});
    bool blink = false;
    Draw(line, &blink);
    EXPECT_TRUE(blink);
    EXPECT_TRUE(line->flags & LINE_HAS_BLINK);
    EXPECT_TRUE(renderer_.flags & RENDER_BLINK_DRAWN);
    EXPECT_EQ(Pixel(6 + 2, 5), kInk);

    renderer_.flags |= RENDER_BLINK_HIDDEN;
    Draw(line, &blink);
    EXPECT_EQ(Pixel(6 + 2, 5), kPaper);

    // Drawing only part of the line leaves the flag alone; the whole line without blink clears it.
    IDvScreenLine* plain = Line({{u"ab"}});
    // The flag is set by hand as if left over from earlier text. A partial draw has not seen the
    // whole line and so cannot decide that nothing blinks.
    plain->flags |= LINE_HAS_BLINK;
    renderer_.RenderLine(plain, 1, nullptr, &blink, true);
    EXPECT_TRUE(plain->flags & LINE_HAS_BLINK);
    Draw(plain, &blink);
    EXPECT_FALSE(blink);
    EXPECT_FALSE(plain->flags & LINE_HAS_BLINK);
}

TEST_F(TextRendererTest, UnderlineIsABarOneThicknessAboveTheCellBottom) {
    for (int32_t font : {0, 1}) {
        UseBuiltIn(font);
        // Spaces have no ink of their own, so whatever shows is the bar. It is one pixel high in
        // row 14 of 16 or row 8 of 10, and the last row stays clear.
        Draw(Line({{u"  ", WithAttributes(ATTR_UNDERLINE)}}));
        const int32_t h = renderer_.settings.cellHeight;
        for (int x : {0, renderer_.settings.cellWidth * 2 - 1}) {
            EXPECT_EQ(Pixel(x, h - 2), kInk) << font;
            EXPECT_EQ(Pixel(x, h - 1), kPaper) << font;
            EXPECT_EQ(Pixel(x, h - 3), kPaper) << font;
        }
        EXPECT_EQ(Pixel(renderer_.settings.cellWidth * 2, h - 2), kPaper) << "the bar ends with the run";
    }
}

TEST_F(TextRendererTest, StripsSwitchWhenACharacterOfAnotherStripIsDrawn) {
    UseBuiltIn(0);
    Draw(Line({{std::u16string(1, kBoxHorizontal)}}));
    ASSERT_NE(renderer_.BuiltInState(), nullptr);
    EXPECT_EQ(renderer_.BuiltInState()->Font().strips[renderer_.BuiltInState()->LoadedStrip()].bitmapId, 410);
    EXPECT_NE(CellPicture(0, kPaper).find("########\n"), std::string::npos) << CellPicture(0, kPaper);
    // The line needs both strips, first 410 for the box character and then 411 for the letter, and
    // the one used last stays loaded.
    Draw(Line({{std::u16string(1, kBoxHorizontal) + u"a"}}));
    EXPECT_EQ(renderer_.BuiltInState()->Font().strips[renderer_.BuiltInState()->LoadedStrip()].bitmapId, 411);
    // Measuring alone never loads a strip.
    renderer_.MeasureToIndex(Line({{std::u16string(1, kBoxHorizontal)}}), 1);
    EXPECT_EQ(renderer_.BuiltInState()->Font().strips[renderer_.BuiltInState()->LoadedStrip()].bitmapId, 411);
}

TEST_F(TextRendererTest, CharactersOutsideTheStripsTakeTheirCellsInTheFallbackFont) {
    UseBuiltIn(0);
    IDvScreenLine* line = Line({{std::u16string(1, kCjk) + u"a"}});
    // The CJK character takes two cells and the letter one: 16 + 8.
    EXPECT_EQ(Draw(line), 24);
    // The fallback cell is opaque in the run's background and spans two cells.
    IDvCellAttribute onRed = Colored(7);
    onRed.colorFlags |= COLOR_BG_SET;
    onRed.background = 1;
    ASSERT_TRUE(renderer_.colorMap.Load(nullptr));
    Draw(Line({{std::u16string(1, kCjk), onRed}}));
    const COLORREF red = renderer_.colorMap.Get(1, CLR_INVALID);
    // The opposite corners of the 16 x 16 area show the run's background, and the first pixel past
    // it is paper again.
    EXPECT_EQ(Pixel(0, 0), red);
    EXPECT_EQ(Pixel(15, 15), red);
    EXPECT_EQ(Pixel(16, 0), kPaper);
}

TEST_F(TextRendererTest, DecGraphicsComeFromTheirBitmapStretchedToTheCell) {
    const IDvCellAttribute graphics = WithAttributes(0, CHARSET_DEC_GRAPHICS);
    // 'q' is a horizontal line across the cell, 'x' a vertical one from top to bottom, in the
    // 8 x 16 cell of the bitmap and stretched into the 6 x 10 cell.
    for (int32_t font : {0, 1}) {
        UseBuiltIn(font);
        Draw(Line({{u"qx", graphics}}));
        const std::string q = CellPicture(0, kPaper), x = CellPicture(1, kPaper);
        const std::string full(size_t(renderer_.settings.cellWidth), '#');
        EXPECT_NE(q.find(full + "\n"), std::string::npos) << q;
        // Together with the full row found above, a count equal to the cell width means that the
        // line is exactly one pixel thick and nothing else is inked.
        EXPECT_EQ(std::count(q.begin(), q.end(), '#'), renderer_.settings.cellWidth) << q;
        int32_t column = int32_t(x.find('#'));
        ASSERT_GE(column, 0) << x;
        // Each picture row ends with a newline, so the stride is the cell width plus one: at width
        // 8, column 3 of row 2 is at 2 * 9 + 3 = 21. The first ink lies in the top row, so its
        // position is the column itself.
        for (int32_t y = 0; y < renderer_.settings.cellHeight; ++y)
            EXPECT_EQ(x[size_t(y * (renderer_.settings.cellWidth + 1) + column)], '#') << x;
        // The same letters outside the set are letters.
        Draw(Line({{u"q"}}));
        EXPECT_NE(CellPicture(0, kPaper), q);
    }
}

TEST_F(TextRendererTest, AGlyphSetWithoutItsBitmapDrawsPlainly) {
    // This entry has the charset that the fixture's constructor already added, so it takes that
    // one's place. Its bitmap cannot be loaded, and the character is then drawn from the current
    // font.
    renderer_.AddGlyphSet(IDvGlyphSetEntry{3, 999, 95, 126, 0, 1});
    ASSERT_EQ(renderer_.glyphSets.size(), 1u) << "the entry replaces the one of the same charset";
    UseBuiltIn(0);
    Draw(Line({{u"q"}}));
    const std::string letter = CellPicture(0, kPaper);
    Draw(Line({{u"q", WithAttributes(0, CHARSET_DEC_GRAPHICS)}}));
    EXPECT_EQ(CellPicture(0, kPaper), letter);
}

TEST_F(TextRendererTest, NothingIsMeasuredOrDrawnWithoutAFont) {
    IDvScreenLine* line = Line({{u"abc"}});
    // Before any font is set up, measuring and drawing both return 0. Release brings that state
    // back by clearing the cell width, even for a line that measured 16 a moment earlier.
    EXPECT_EQ(renderer_.MeasureToIndex(line, 2), 0);
    EXPECT_EQ(renderer_.RenderLine(line, -1, nullptr, nullptr, true), 0);
    UseBuiltIn(0);
    EXPECT_EQ(renderer_.MeasureToIndex(line, 2), 16);
    renderer_.Release();
    EXPECT_EQ(renderer_.settings.cellWidth, 0);
    EXPECT_EQ(renderer_.MeasureToIndex(line, 2), 0);
}

}  // namespace

namespace {

// Measuring runs on the link thread while the window thread paints; both go through the glyph
// lock, and the measured widths never see a half-applied font.
TEST_F(TextRendererTest, MeasuringOnAnotherThreadWhileLinesAreDrawn) {
    UseBuiltIn(0);
    // The line mixes letters, a box character, a CJK character and a DEC graphics letter, so each
    // Draw goes through several glyph sources while the other thread measures.
    IDvScreenLine* line = Line({{u"ab\u2500c", Colored(1)}, {u"\u4E2Dq", WithAttributes(ATTR_UNDERLINE, 3)}});
    ASSERT_TRUE(renderer_.colorMap.Load(nullptr));
    // The reference width is taken before the second thread starts, with nothing else using the
    // renderer.
    const int32_t expected = renderer_.MeasureToIndex(line, 6);
    std::atomic<bool> wrong{false};
    std::thread measurer([&] {
        for (int i = 0; i < 500; ++i)
            if (renderer_.MeasureToIndex(line, 6) != expected) wrong = true;
    });
    for (int i = 0; i < 500; ++i) Draw(line);
    // The thread holds references to these locals, so it must end before they do, and its last
    // result has to be in before the flag is checked.
    measurer.join();
    EXPECT_FALSE(wrong);
}

}  // namespace
