// Face resolution, text metrics, character widths and the font cache.
#include <thread>

#include "platform/gdi.h"
#include "tests/platform/font_test_support.h"

namespace {

using font_test::Font;
using font_test::Logical;
using platform::gdi::FontEngine;
using platform::gdi::ResolveFont;

TEST(FontResolution, FacesMapToTheDejaVuFiles) {
    struct Case {
        std::u16string_view face;
        LONG weight;
        BYTE pitch;
        const char* file;
    };
    const Case cases[] = {
        {u"Tahoma", FW_NORMAL, 0, "DejaVuSans.ttf"},
        {u"tahoma", FW_BOLD, 0, "DejaVuSans-Bold.ttf"},
        {u"Arial", 599, 0, "DejaVuSans.ttf"},
        {u"Nina", FW_SEMIBOLD, 0, "DejaVuSans-Bold.ttf"},
        {u"Courier New", FW_DONTCARE, 0, "DejaVuSansMono.ttf"},
        {u"COURIER NEW", 800, 0, "DejaVuSansMono-Bold.ttf"},
        {u"Courier", FW_NORMAL, FIXED_PITCH, "DejaVuSans.ttf"},
        {u"Lucida Console", FW_NORMAL, FIXED_PITCH, "DejaVuSans.ttf"},
        {u"", FW_NORMAL, FIXED_PITCH | FF_MODERN, "DejaVuSansMono.ttf"},
        {u"", FW_NORMAL, VARIABLE_PITCH, "DejaVuSans.ttf"},
    };
    for (const Case& c : cases) {
        LOGFONTW font = Logical(c.face, -12, c.weight);
        font.lfPitchAndFamily = c.pitch;
        platform::gdi::FontSpec spec = ResolveFont(font);
        EXPECT_EQ(spec.path, std::string(platform::gdi::kDejaVuFolder) + "/" + c.file)
            << std::string(c.face.begin(), c.face.end());
        EXPECT_EQ(spec.fixedPitch, std::string(c.file).starts_with("DejaVuSansMono"));
    }
}

TEST(FontResolution, AFaceNameFillingTheWholeArrayIsReadToItsEnd) {
    LOGFONTW font = Logical(u"", -12);
    for (WCHAR& c : font.lfFaceName) c = u'x';  // no terminator
    EXPECT_EQ(ResolveFont(font).path, std::string(platform::gdi::kDejaVuFolder) + "/DejaVuSans.ttf");
}

TEST(FontMetrics, KnownFacesAtKnownSizes) {
    struct Case {
        std::u16string_view face;
        LONG height;
        LONG weight;
        LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmAveCharWidth, tmMaxCharWidth;
    };
    // Heights as the window kit makes them from points at 96 dots per inch: 8 points -10,
    // 8.5 points -11, 9 points -12; 16 is a cell height.
    const Case cases[] = {
        {u"Tahoma", -10, FW_NORMAL, 11, 9, 2, 1, 5, 19},
        {u"Tahoma", -11, FW_NORMAL, 13, 10, 3, 2, 6, 21},
        {u"Tahoma", -11, FW_BOLD, 13, 10, 3, 2, 6, 22},
        {u"Tahoma", -12, FW_NORMAL, 14, 11, 3, 2, 6, 22},
        {u"Courier New", -12, FW_NORMAL, 14, 11, 3, 2, 7, 7},
        {u"Courier New", 16, FW_NORMAL, 16, 13, 3, 2, 8, 8},
    };
    for (const Case& c : cases) {
        auto font = Font(c.face, c.height, c.weight);
        ASSERT_NE(font, nullptr);
        const TEXTMETRICW& tm = font->Metrics();
        SCOPED_TRACE(testing::Message()
                     << std::string(c.face.begin(), c.face.end()) << " " << c.height << " " << c.weight);
        EXPECT_EQ(tm.tmHeight, c.tmHeight);
        EXPECT_EQ(tm.tmAscent, c.tmAscent);
        EXPECT_EQ(tm.tmDescent, c.tmDescent);
        EXPECT_EQ(tm.tmInternalLeading, c.tmInternalLeading);
        EXPECT_EQ(tm.tmExternalLeading, 0);
        EXPECT_EQ(tm.tmAveCharWidth, c.tmAveCharWidth);
        EXPECT_EQ(tm.tmMaxCharWidth, c.tmMaxCharWidth);
        EXPECT_EQ(tm.tmWeight, c.weight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL);
        const bool fixed = c.face == u"Courier New";
        // The platform's inverted bit: set for a font that is not of fixed pitch.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, !fixed);
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, fixed ? FF_MODERN : FF_SWISS);
    }
}

TEST(FontMetrics, HeightSignSelectsCharacterOrCellHeight) {
    for (LONG h = 6; h <= 60; ++h) {
        auto cell = Font(u"Tahoma", h);
        ASSERT_NE(cell, nullptr);
        const TEXTMETRICW& tm = cell->Metrics();
        // A positive height is the cell: the largest character height whose cell fits.
        LONG em = tm.tmHeight - tm.tmInternalLeading;
        EXPECT_LE(tm.tmHeight, h);
        EXPECT_GT(Font(u"Tahoma", -(em + 1))->Metrics().tmHeight, h) << h;
        // A negative height is the character height: the cell adds the internal leading.
        EXPECT_EQ(Font(u"Tahoma", -h)->Metrics().tmHeight - Font(u"Tahoma", -h)->Metrics().tmInternalLeading,
                  h);
    }
    EXPECT_EQ(Font(u"Tahoma", 0)->Metrics().tmHeight, Font(u"Tahoma", -12)->Metrics().tmHeight);
    // Absurd sizes are capped, not refused.
    EXPECT_LE(Font(u"Tahoma", -2000000000)->Metrics().tmHeight, 1024);
    EXPECT_GE(Font(u"Tahoma", 1)->Metrics().tmHeight, 1);
}

TEST(FontMetrics, WidthSetsTheAverageCharacterWidth) {
    // The terminal's fallback for characters its bitmap fonts lack: a fixed-pitch face in an
    // 8 x 16 cell.
    LOGFONTW logical = Logical(u"Courier New", 16);
    logical.lfWidth = 8;
    auto font = Font(logical);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Metrics().tmAveCharWidth, 8);
    EXPECT_EQ(font->Metrics().tmHeight, 16);
    for (char16_t c : std::u16string_view(u"aMW_|")) EXPECT_EQ(font->CharWidth(c), 8);

    logical.lfWidth = 16;
    EXPECT_EQ(Font(logical)->CharWidth(u'a'), 16);
    EXPECT_EQ(Font(logical)->Metrics().tmHeight, 16);
}

TEST(FontWidths, FixedAndProportionalFaces) {
    auto mono = Font(u"Courier New", -12);
    auto sans = Font(u"Tahoma", -12);
    ASSERT_TRUE(mono && sans);
    for (char16_t c = u'!'; c <= u'~'; ++c)
        EXPECT_EQ(mono->CharWidth(c), mono->Metrics().tmAveCharWidth) << char(c);
    EXPECT_LT(sans->CharWidth(u'i'), sans->CharWidth(u'm'));
    // Advances are whole pixels that add up to the extent.
    std::u16string_view text = u"Pelican wings";
    std::vector<int> advances(text.size());
    int sum = sans->Advances(text.data(), text.size(), advances.data());
    SIZE extent = sans->Extent(text.data(), text.size());
    EXPECT_EQ(extent.cx, sum);
    EXPECT_EQ(extent.cy, sans->Metrics().tmHeight);
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(advances[i], sans->CharWidth(text[i]));
    EXPECT_EQ(sans->Extent(nullptr, 0).cx, 0);
}

TEST(FontWidths, SurrogatesAndMissingGlyphs) {
    auto font = Font(u"Tahoma", -12);
    ASSERT_NE(font, nullptr);
    // U+1D11E (musical G clef) is not in DejaVu Sans, nor is U+4E00: both show the face's
    // missing-glyph box, whose width a lone surrogate shares.
    const int box = font->CharWidth(0x4E00);
    EXPECT_GT(box, 0);
    EXPECT_EQ(font->CharWidth(0x1D11E), box);
    const char16_t text[] = {u'a', 0xD834, 0xDD1E, 0xDC00, 0xD834};
    int advances[5];
    int total = font->Advances(text, 5, advances);
    EXPECT_EQ(advances[0], font->CharWidth(u'a'));
    EXPECT_EQ(advances[1], box);  // the pair's glyph
    EXPECT_EQ(advances[2], 0);    // its second unit
    EXPECT_EQ(advances[3], box);  // lone low surrogate
    EXPECT_EQ(advances[4], box);  // a high surrogate cut off by the end of the text
    EXPECT_EQ(total, advances[0] + 3 * box);
    // A pair whose glyph exists: U+1D538 (double-struck A) is in DejaVu Sans.
    const char16_t doubleStruck[] = {0xD835, 0xDD38};
    EXPECT_EQ(font->Extent(doubleStruck, 2).cx, font->CharWidth(0x1D538));
    EXPECT_NE(font->CharAbc(0x1D538).abcB, font->CharAbc(0x4E00).abcB);
}

TEST(FontWidths, AbcWidthsAddUpToTheAdvance) {
    auto font = Font(u"Tahoma", -24);
    ASSERT_NE(font, nullptr);
    for (char16_t c : std::u16string_view(u"AjfW.\u00C5\u2500")) {
        ABC abc = font->CharAbc(c);
        EXPECT_EQ(abc.abcA + int(abc.abcB) + abc.abcC, font->CharWidth(c)) << int(c);
        EXPECT_GT(abc.abcB, 0u);
    }
    ABC space = font->CharAbc(u' ');
    EXPECT_EQ(space.abcB, 0u);
    EXPECT_EQ(space.abcC, font->CharWidth(u' '));
    // 'j' reaches left of its pen position.
    EXPECT_LT(font->CharAbc(u'j').abcA, 0);
}

TEST(FontEngine, EqualRequestsShareOneRealisedFont) {
    LOGFONTW logical = Logical(u"Arial", -12);
    auto first = Font(logical);
    EXPECT_EQ(Font(Logical(u"Tahoma", -12)), first);  // same file, same size
    logical.lfUnderline = 1;
    auto underlined = Font(logical);
    EXPECT_NE(underlined, first);
    EXPECT_TRUE(underlined->Metrics().tmUnderlined);
    EXPECT_FALSE(first->Metrics().tmUnderlined);
}

TEST(FontEngine, AMissingFontFileGivesNoFont) {
    platform::gdi::FontSpec spec = ResolveFont(Logical(u"Tahoma", -12));
    spec.path = std::string(platform::gdi::kDejaVuFolder) + "/NoSuchFace.ttf";
    EXPECT_EQ(FontEngine::Instance().Realize(spec), nullptr);
    spec.path = std::string(PELICAN_SOURCE_DIR) + "/CMakeLists.txt";  // not a font
    EXPECT_EQ(FontEngine::Instance().Realize(spec), nullptr);
}

TEST(FontEngine, FontsAreUsedFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> widths(8, 0);
    std::vector<int> cyrillic(8, -1);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &widths, &cyrillic] {
            // A size shared between the threads and one of each thread's own, glyphs inside
            // and outside Latin-1, so that realising, caching and rendering all overlap.
            auto shared = FontEngine::Instance().Realize(Logical(u"Tahoma", -13));
            auto own = FontEngine::Instance().Realize(Logical(u"Courier New", -(14 + t)));
            if (!shared || !own) return;
            for (int round = 0; round < 20; ++round) {
                int sum = 0;
                for (char32_t c = 0x400; c < 0x480; ++c) sum += own->CharWidth(c);
                // Every Cyrillic letter of the monospaced face has the common advance.
                cyrillic[size_t(t)] = sum - 0x80 * own->Metrics().tmAveCharWidth;
                std::u16string_view text = u"concurrent \u0416\u2603 text";
                widths[size_t(t)] = shared->Extent(text.data(), text.size()).cx;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int w : widths) EXPECT_EQ(w, widths[0]);
    for (int difference : cyrillic) EXPECT_EQ(difference, 0);
    EXPECT_GT(widths[0], 0);
}

TEST(FontFamilies, TheDeviceFacesAreListedAndOneCanBeAskedFor) {
    struct Seen {
        std::vector<std::u16string> faces;
        std::vector<BYTE> pitches;
        int stopAfter = 100;
    };
    auto collect = [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
        auto* seen = reinterpret_cast<Seen*>(data);
        EXPECT_EQ(type, TRUETYPE_FONTTYPE);
        seen->faces.emplace_back(font->lfFaceName);
        seen->pitches.push_back(font->lfPitchAndFamily & 0x3);
        return int(seen->faces.size()) < seen->stopAfter ? 1 : 0;
    };
    Seen all;
    EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&all)), 1);
    EXPECT_EQ(all.faces, (std::vector<std::u16string>{u"Arial", u"Courier New", u"Nina", u"Tahoma"}));
    EXPECT_EQ(all.pitches, (std::vector<BYTE>{VARIABLE_PITCH, FIXED_PITCH, VARIABLE_PITCH, VARIABLE_PITCH}));
    Seen one;
    EnumFontFamiliesW(nullptr, u"courier NEW", collect, reinterpret_cast<LPARAM>(&one));
    EXPECT_EQ(one.faces, std::vector<std::u16string>{u"Courier New"});
    Seen first;
    first.stopAfter = 1;
    EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.faces.size(), 1u);
}

}  // namespace
