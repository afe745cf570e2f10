// DrawTextW's layout over a measure with round numbers: every character 5 pixels wide but
// '.' (2 pixels, so the ellipsis is 6), lines 10 pixels high, tab stops every 40 pixels.
#include <gtest/gtest.h>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/font_text_measure.h"
#include "platform/gdi/text_layout.h"

namespace {

using platform::gdi::LaidOutRun;
using platform::gdi::LayoutDrawText;
using platform::gdi::TextLayout;

class RoundMeasure : public platform::gdi::TextMeasure {
  public:
    // Writes one advance for each UTF-16 unit, so a width in the tests is 5 times the characters,
    // less 3 for each '.'.
    void Advances(const WCHAR* text, size_t count, int* out) const override {
        for (size_t i = 0; i < count; ++i) out[i] = text[i] == u'.' ? 2 : 5;
    }
    int LineHeight() const override { return 10; }
    int AverageCharWidth() const override { return 5; }
};

struct Placed {
    std::u16string_view text;
    int x;
    int y;
};

// The runs are listed in the order the layout must return them, and their text is what is drawn,
// after prefixes are removed and an ellipsis is added. The height runs from the top of the
// rectangle to the bottom of the text, so it includes the offset of centred or bottom text: 15 +
// 10 = 25.
struct Case {
    const char* name;
    std::u16string_view text;
    UINT format;
    std::vector<Placed> runs;
    int height;
};

// Holds ten ordinary characters across and four lines down.
constexpr RECT kBox{0, 0, 50, 40};

TEST(FontTextLayout, Cases) {
    // "Hello" is 25 wide, so centring gives (50 - 25) / 2 = 12, rounded down, and right alignment
    // 25. The ellipsis leaves 50 - 6 = 44 pixels, room for eight characters; the 46 pixels then
    // centre at 2. With tabs, "a" ends at 5 and "b" starts at 40; "b" ends at 45, so two tabs lead
    // past 80 to 120. An empty line yields no run but still takes its 10 pixels.
    const Case cases[] = {
        {"left", u"Hello", DT_LEFT, {{u"Hello", 0, 0}}, 10},
        {"centre", u"Hello", DT_CENTER, {{u"Hello", 12, 0}}, 10},
        {"right", u"Hello", DT_RIGHT, {{u"Hello", 25, 0}}, 10},
        {"vertical centre", u"Hello", DT_SINGLELINE | DT_VCENTER, {{u"Hello", 0, 15}}, 25},
        {"bottom", u"Hello", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, {{u"Hello", 25, 30}}, 40},
        {"vertical centre needs a single line", u"Hello", DT_VCENTER, {{u"Hello", 0, 0}}, 10},
        {"line ends",
         u"ab\r\ncd\ref\ngh",
         0,
         {{u"ab", 0, 0}, {u"cd", 0, 10}, {u"ef", 0, 20}, {u"gh", 0, 30}},
         40},
        {"empty lines count", u"a\n\nb", 0, {{u"a", 0, 0}, {u"b", 0, 20}}, 30},
        {"a final line end opens no line", u"a\r\n", 0, {{u"a", 0, 0}}, 10},
        {"single line keeps line ends", u"ab\ncd", DT_SINGLELINE, {{u"ab\ncd", 0, 0}}, 10},
        {"empty", u"", 0, {}, 0},
        {"word break",
         u"the quick brown fox",
         DT_WORDBREAK,
         {{u"the quick", 0, 0}, {u"brown fox", 0, 10}},
         20},
        {"word break centred",
         u"the quick brown fox",
         DT_WORDBREAK | DT_CENTER,
         {{u"the quick", 2, 0}, {u"brown fox", 2, 10}},
         20},
        {"a long word stays whole", u"abcdefghijklmno", DT_WORDBREAK, {{u"abcdefghijklmno", 0, 0}}, 10},
        {"a long word gets its own line",
         u"ab abcdefghijkl cd",
         DT_WORDBREAK,
         {{u"ab", 0, 0}, {u"abcdefghijkl", 0, 10}, {u"cd", 0, 20}},
         30},
        {"an edit control breaks a long word where it must",
         u"ab abcdefghijkl cd",
         DT_WORDBREAK | DT_EDITCONTROL,
         {{u"ab", 0, 0}, {u"abcdefghij", 0, 10}, {u"kl cd", 0, 20}},
         30},
        {"an edit control breaks a long path on every line",
         u"\\My\\Documents\\x.pel",
         DT_WORDBREAK | DT_EDITCONTROL,
         {{u"\\My\\Docume", 0, 0}, {u"nts\\x.pel", 0, 10}},
         20},
        {"spaces at a break vanish",
         u"aaaa    bbbbbbb",
         DT_WORDBREAK,
         {{u"aaaa", 0, 0}, {u"bbbbbbb", 0, 10}},
         20},
        {"word break keeps line ends", u"ab\ncd", DT_WORDBREAK, {{u"ab", 0, 0}, {u"cd", 0, 10}}, 20},
        {"single line wins over word break",
         u"the quick brown fox",
         DT_WORDBREAK | DT_SINGLELINE,
         {{u"the quick brown fox", 0, 0}},
         10},
        {"end ellipsis", u"abcdefghijklmno", DT_SINGLELINE | DT_END_ELLIPSIS, {{u"abcdefgh...", 0, 0}}, 10},
        {"end ellipsis centred",
         u"abcdefghijklmno",
         DT_SINGLELINE | DT_END_ELLIPSIS | DT_CENTER,
         {{u"abcdefgh...", 2, 0}},
         10},
        {"no ellipsis when it fits",
         u"abcdefghij",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {{u"abcdefghij", 0, 0}},
         10},
        {"prefix", u"Save &As", 0, {{u"Save As", 0, 0}}, 10},
        {"doubled prefix", u"a&&b", 0, {{u"a&b", 0, 0}}, 10},
        {"final prefix", u"ab&", 0, {{u"ab", 0, 0}}, 10},
        {"no prefix", u"Save &As", DT_NOPREFIX, {{u"Save &As", 0, 0}}, 10},
        {"expanded tabs", u"a\tb\t\tc", DT_EXPANDTABS, {{u"a", 0, 0}, {u"b", 40, 0}, {u"c", 120, 0}}, 10},
        {"tabs not expanded", u"a\tb", 0, {{u"a\tb", 0, 0}}, 10},
    };
    const RoundMeasure measure;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout layout = LayoutDrawText(c.text, kBox, c.format, measure);
        // Has to stop the test on a mismatch, because the loop below indexes the layout's runs by
        // the expected count.
        ASSERT_EQ(layout.runs.size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(layout.runs[i].text, c.runs[i].text) << i;
            EXPECT_EQ(layout.runs[i].x, c.runs[i].x) << i;
            EXPECT_EQ(layout.runs[i].y, c.runs[i].y) << i;
        }
        EXPECT_EQ(layout.height, c.height);
        // Clipping is the default: none of the cases passes DT_NOCLIP.
        EXPECT_TRUE(layout.clip);
    }
}

// With DT_CALCRECT the layout returns only bounds, which keep the rectangle's left and top and
// take right and bottom from the text. "ab\nabcd" is 20 wide and two lines high, so {10, 5} grows
// to {30, 25}. Wrapped text can come out narrower than the rectangle: "the quick" ends at 10 + 45
// = 55, not 60. The centring flags do not move the bounds.
TEST(FontTextLayout, CalcRectMeasuresWithoutRuns) {
    struct CalcCase {
        std::u16string_view text;
        UINT format;
        RECT bounds;
    };
    const CalcCase cases[] = {
        {u"ab\nabcd", 0, {10, 5, 30, 25}},
        {u"abcdefghijklmno", DT_SINGLELINE, {10, 5, 85, 15}},
        // The ellipsis is for drawing: the measured width is the whole text's.
        {u"abcdefghijklmno", DT_SINGLELINE | DT_END_ELLIPSIS, {10, 5, 85, 15}},
        {u"the quick brown fox", DT_WORDBREAK, {10, 5, 55, 25}},
        // A word wider than the rectangle widens it.
        {u"ab abcdefghijkl", DT_WORDBREAK, {10, 5, 70, 25}},
        {u"Hello", DT_SINGLELINE | DT_VCENTER | DT_CENTER, {10, 5, 35, 15}},
        {u"", 0, {10, 5, 10, 5}},
        {u"&File", 0, {10, 5, 30, 15}},
    };
    const RoundMeasure measure;
    for (const CalcCase& c : cases) {
        // The rectangle is as large as kBox but does not start at 0, so a size mistaken for a
        // coordinate shows up.
        TextLayout layout = LayoutDrawText(c.text, RECT{10, 5, 60, 45}, c.format | DT_CALCRECT, measure);
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_TRUE(layout.runs.empty());
        EXPECT_EQ(layout.bounds.left, c.bounds.left);
        EXPECT_EQ(layout.bounds.top, c.bounds.top);
        EXPECT_EQ(layout.bounds.right, c.bounds.right);
        EXPECT_EQ(layout.bounds.bottom, c.bounds.bottom);
    }
}

TEST(FontTextLayout, PrefixMarksTheCharacterToUnderline) {
    const RoundMeasure measure;
    TextLayout layout = LayoutDrawText(u"Save &As", RECT{100, 0, 200, 10}, DT_RIGHT, measure);
    ASSERT_EQ(layout.runs.size(), 1u);
    // "Save As" is 35 wide, right-aligned at 200: 'A' is the sixth character.
    EXPECT_EQ(layout.runs[0].x, 165);
    // Five characters come before the 'A': 165 + 5 * 5 = 190. The marks are in the same
    // coordinates as the rectangle, not relative to the run.
    EXPECT_EQ(layout.runs[0].underlineLeft, 190);
    EXPECT_EQ(layout.runs[0].underlineRight, 195);
    // Two ways to have no mark: prefixes switched off, and a doubled prefix that stands for a
    // plain '&'. Equal left and right edges mean nothing is underlined. The cast gives both list
    // elements one type, which the loop needs.
    for (UINT format : {DT_NOPREFIX, UINT(0)}) {
        const char16_t* text = format ? u"Save &As" : u"a&&b";
        TextLayout plain = LayoutDrawText(text, RECT{0, 0, 100, 10}, format, measure);
        ASSERT_EQ(plain.runs.size(), 1u);
        EXPECT_EQ(plain.runs[0].underlineLeft, plain.runs[0].underlineRight);
    }
    // A marked character cut off by the ellipsis is not underlined.
    TextLayout cut = LayoutDrawText(u"abcdefghij&k", kBox, DT_SINGLELINE | DT_END_ELLIPSIS, measure);
    // Without its prefix the text is 11 characters, 55 pixels in a box of 50, so only "abcdefgh"
    // stays before the ellipsis and the marked 'k' is gone.
    ASSERT_EQ(cut.runs.size(), 1u);
    EXPECT_EQ(cut.runs[0].underlineLeft, cut.runs[0].underlineRight);
}

TEST(FontTextLayout, NoClipAndWidthsOfRuns) {
    const RoundMeasure measure;
    TextLayout layout = LayoutDrawText(u"a.b\tcc", kBox, DT_NOCLIP | DT_EXPANDTABS, measure);
    EXPECT_FALSE(layout.clip);
    ASSERT_EQ(layout.runs.size(), 2u);
    // 5 + 2 + 5 for "a.b". The tab splits the text into two runs and belongs to neither width.
    EXPECT_EQ(layout.runs[0].width, 12);
    EXPECT_EQ(layout.runs[1].width, 10);
    EXPECT_EQ(layout.bounds.right, 50);  // tab stop at 40 plus "cc"
}

TEST(FontTextLayout, RealFontsBreakAndEllipsizeWithinTheRectangle) {
    auto font = platform::gdi::FontEngine::Instance().Realize([] {
        LOGFONTW f{};
        f.lfHeight = -11;
        std::u16string_view face = u"Tahoma";
        // The structure starts zeroed and the name is shorter than lfFaceName, so the copy stays
        // terminated.
        std::copy(face.begin(), face.end(), f.lfFaceName);
        return f;
    }());
    ASSERT_NE(font, nullptr);
    const platform::gdi::FontTextMeasure measure(*font);
    const RECT box{0, 0, 90, 200};
    TextLayout wrapped =
        LayoutDrawText(u"Failed to create or write to file! Please check available storage space.", box,
                       DT_WORDBREAK, measure);
    ASSERT_GT(wrapped.runs.size(), 3u);
    for (const LaidOutRun& run : wrapped.runs) {
        EXPECT_LE(run.width, 90) << std::string(run.text.begin(), run.text.end());
        // The width has to be that of the run's own text, without the space dropped at the break.
        EXPECT_EQ(run.width, font->Extent(run.text.data(), run.text.size()).cx);
        EXPECT_NE(run.text.front(), u' ');
        EXPECT_NE(run.text.back(), u' ');
    }
    // The text has no tabs or empty lines, so each line gives exactly one run and the runs can be
    // counted as lines.
    EXPECT_EQ(wrapped.height, int(wrapped.runs.size()) * font->Metrics().tmHeight);
    TextLayout cut = LayoutDrawText(u"\\My Documents\\Sessions\\a long folder name", box,
                                    DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, measure);
    ASSERT_EQ(cut.runs.size(), 1u);
    EXPECT_TRUE(cut.runs[0].text.ends_with(u"..."));
    EXPECT_LE(cut.runs[0].width, 90);
    // The room left over must be less than the widest character, or the text was cut earlier than
    // needed.
    EXPECT_GT(cut.runs[0].width, 90 - font->Metrics().tmMaxCharWidth);
}

}  // namespace
