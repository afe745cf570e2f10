/*
 * Tests the 16-colour map in both directions: XML to table, and colours to XML attributes. The
 * file tests work in a temporary device root and compare saved bytes with a stored fixture, while
 * the others parse or build documents in memory. Loading fills the whole table, with defaults
 * standing in for what the XML lacks, so most checks compare all entries through ExpectTable.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/xml_document.h"
#include "terminal/screen/color_map.h"
#include "tests/common/temp_device_root.h"

namespace {

std::string Fixture(const char* name) {
    // Binary mode keeps line endings untranslated, which the byte comparison needs. A file that
    // can't be opened yields an empty string, so the caller asserts that the result isn't empty.
    std::ifstream in(std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/maps/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The palette of custom.colormap.inx.
const COLORREF kCustom[kColorMapSize] = {
    RGB(0x12, 0x34, 0x56), RGB(0xff, 0, 0),       RGB(0, 0x80, 0),       RGB(0xab, 0xcd, 0xef),
    RGB(0x40, 0x41, 0x42), RGB(0x50, 0x51, 0x52), RGB(0x60, 0x61, 0x62), RGB(0x70, 0x71, 0x72),
    RGB(0x80, 0x81, 0x82), RGB(0x90, 0x91, 0x92), RGB(0xa0, 0xa1, 0xa2), RGB(0xb0, 0xb1, 0xb2),
    RGB(0xc0, 0xc1, 0xc2), RGB(0xd0, 0xd1, 0xd2), RGB(0xe0, 0xe1, 0xe2), RGB(0xf0, 0xf1, 0xf2),
};

// Kind and count are asserted before the loop indexes the table. A failed ASSERT leaves only this
// helper, and the calling test carries on.
void ExpectTable(const IDvColorMap& map, const COLORREF (&expected)[kColorMapSize]) {
    ASSERT_EQ(map.kind, IDvColorMap::kKindTable);
    ASSERT_EQ(map.count, kColorMapSize);
    for (int i = 0; i < kColorMapSize; ++i) EXPECT_EQ(map.table[i], expected[i]) << "entry " << i;
}

using ColorMapFile = TempDeviceRoot;

TEST_F(ColorMapFile, WrittenAndReadBackByteForByte) {
    const std::string fixture = Fixture("custom.colormap.inx");
    ASSERT_FALSE(fixture.empty());

    IDvXmlDocument written;
    ASSERT_NE(WriteColorMap(written, kCustom), nullptr);
    ASSERT_TRUE(written.Save(u"\\custom.inx"));
    EXPECT_EQ(ReadHostFile("\\custom.inx"), fixture);

    // Loading starts from the fixture and not from the file just written, so reading is checked
    // independently of the writer.
    WriteHostFile("\\fixture.inx", fixture);
    IDvColorMap map;
    EXPECT_TRUE(map.LoadFile(u"\\fixture.inx"));
    ExpectTable(map, kCustom);

    // Reading and saving a file changes nothing in it.
    IDvXmlDocument read;
    ASSERT_TRUE(read.Load(u"\\fixture.inx"));
    IDvByteString bytes;
    ASSERT_TRUE(read.Serialize(bytes));
    EXPECT_EQ(std::string(bytes.Text(), size_t(bytes.length)), fixture);
}

TEST_F(ColorMapFile, MissingFileRootOrElementGivesTheStandardColours) {
    IDvColorMap map;
    // The result tells whether the file could be loaded, not whether it held a colour map: a
    // missing file gives false, the unusable contents further down give true. The table gets the
    // defaults either way.
    EXPECT_FALSE(map.LoadFile(nullptr));
    ExpectTable(map, kDefaultColorMap);
    EXPECT_FALSE(map.LoadFile(u""));
    ExpectTable(map, kDefaultColorMap);
    EXPECT_FALSE(map.LoadFile(u"\\colormap\\none.inx"));
    ExpectTable(map, kDefaultColorMap);

    // In order: an empty file, a wrong root, a wrong element under the right root, and a colour
    // attribute placed on the root instead of the element.
    const char* files[] = {
        "",
        "<Other><ColorMap16 color1=\"#010203\"/></Other>",
        "<PelicantermColorMap><ColorMap8 color1=\"#010203\"/></PelicantermColorMap>",
        "<PelicantermColorMap color1=\"#010203\"/>",
    };
    for (const char* content : files) {
        WriteHostFile("\\map.inx", content);
        // Makes sure a table exists before the next line writes into it.
        map.Load(nullptr);
        map.table[3] = 0;  // a stale entry must be replaced
        EXPECT_TRUE(map.LoadFile(u"\\map.inx")) << content;
        ExpectTable(map, kDefaultColorMap);
    }
}

TEST(ColorMap, EachMissingOrMalformedEntryFallsBackToItsOwnDefault) {
    IDvXmlDocument document;
    // Entry 2 has too few digits, 3 lacks the #, 5 is empty, 6 has no digits and 7 has a letter
    // before the #. Names color16 and color-1 lie outside 0 to 15 and must not affect any entry.
    const char text[] =
        "<PelicantermColorMap><ColorMap16 color1=\"#0a0b0c\" color2=\"#FF80\" color3=\"123456\""
        " color4=\" \t#A1B2C3\" color5=\"\" color6=\"#\" color7=\"x#010203\" color16=\"#010203\""
        " color-1=\"#010203\" color15=\"#10203040\"/></PelicantermColorMap>";
    // The size leaves out the literal's terminating NUL.
    ASSERT_TRUE(document.Parse(text, sizeof text - 1));
    IDvColorMap map;
    ASSERT_TRUE(map.Load(document.FindPath(kColorMapElementPath, FALSE)));

    COLORREF expected[kColorMapSize];
    for (int i = 0; i < kColorMapSize; ++i) expected[i] = kDefaultColorMap[i];
    expected[1] = RGB(0x0a, 0x0b, 0x0c);
    expected[4] = RGB(0xa1, 0xb2, 0xc3);   // leading blanks and tabs are skipped
    expected[15] = RGB(0x10, 0x20, 0x30);  // digits after the sixth are not read
    ExpectTable(map, expected);
}

TEST(ColorMap, LoadKeepsItsTableAndClearFreesIt) {
    IDvColorMap map;
    EXPECT_EQ(map.Get(1, 7u), 7u);  // no table: the caller's colour
    ASSERT_TRUE(map.Load(nullptr));
    COLORREF* table = map.table;
    ASSERT_TRUE(map.Load(nullptr));
    // A second load refills the existing allocation, so the pointer stays the same.
    EXPECT_EQ(map.table, table);
    EXPECT_EQ(map.Get(9, 0), RGB(255, 0, 0));
    // Valid indexes run from 0 to 15; 16 and -1 both return the caller's colour.
    EXPECT_EQ(map.Get(kColorMapSize, 7u), 7u);
    EXPECT_EQ(map.Get(-1, 7u), 7u);

    map.Clear();
    EXPECT_EQ(map.kind, IDvColorMap::kKindNone);
    EXPECT_EQ(map.table, nullptr);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.Get(0, 7u), 7u);
}

TEST(ColorMap, SaveColorMapEntryReadsAndWritesOneIndex) {
    IDvXmlDocument document;
    // TRUE creates the missing elements along the path, which gives the empty document an element
    // to write to.
    IDvXmlNode* element = document.FindPath(kColorMapElementPath, TRUE);
    ASSERT_NE(element, nullptr);

    EXPECT_EQ(SaveColorMapEntry(element, 12, 0x123u, FALSE), 0x123u);  // missing: the given one
    EXPECT_EQ(SaveColorMapEntry(element, 12, RGB(1, 0xab, 255), TRUE), RGB(1, 0xab, 255));
    // The text puts red first, in lowercase with two digits per channel, although a COLORREF keeps
    // red in its low byte: RGB(1, 0xab, 255) is 0xFFAB01 as a number.
    EXPECT_EQ(std::u16string(element->FindAttribute(u"color12", FALSE)->value), u"#01abff");
    // The stored colour now wins over the fallback 0 passed here.
    EXPECT_EQ(SaveColorMapEntry(element, 12, 0, FALSE), RGB(1, 0xab, 255));

    // Outside the table or without an element nothing is read or written.
    for (int index : {-1, kColorMapSize, 100, INT32_MIN}) {
        EXPECT_EQ(SaveColorMapEntry(element, index, 5u, TRUE), 5u);
        EXPECT_EQ(SaveColorMapEntry(element, index, 5u, FALSE), 5u);
    }
    // One attribute, color12, shows that neither the rejected indexes nor the read of a missing
    // entry added anything.
    int attributes = 0;
    for (IDvXmlAttribute* a = element->firstAttribute; a; a = a->next) ++attributes;
    EXPECT_EQ(attributes, 1);
    EXPECT_EQ(SaveColorMapEntry(nullptr, 1, 5u, TRUE), 5u);
    EXPECT_EQ(SaveColorMapEntry(nullptr, 1, 5u, FALSE), 5u);
}

}  // namespace
