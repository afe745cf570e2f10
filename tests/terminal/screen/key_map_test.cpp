/*
 * Checks how a key map is filled from a key map file, from its built-in keys or by hand, and what
 * bytes each key then sends. Most tests build a small XML text, pass it through LoadText into a
 * fresh map and compare the result through Bytes, while NonEmptyKeys catches keys that were filled
 * without being expected. The tests that need real files run on a temporary device root and share
 * one fixture file, which is both the input of the loading tests and the expected output of the
 * writing test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/xml_document.h"
#include "platform/codepage.h"
#include "terminal/screen/key_map.h"
#include "tests/common/temp_device_root.h"

namespace {

// Opened in binary mode because the text is later compared byte for byte. A missing file gives an
// empty string rather than an error, hence the check for emptiness in the first test.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/maps/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A refused key, a key without bytes and an empty sequence all give "", so tests that must tell
// them apart look at Get() or at the tables directly. The explicit length keeps zero bytes inside
// a sequence.
std::string Bytes(const IDvKeyMap& map, int key, BOOL alternative) {
    const IDvKeySequence* sequence = map.Get(key, alternative);
    if (!sequence || !sequence->bytes) return std::string();
    return std::string(reinterpret_cast<const char*>(sequence->bytes), size_t(sequence->length));
}

// A failed ASSERT here leaves only this helper: the calling test goes on with the map as it was.
void LoadText(IDvKeyMap& map, const std::string& text, UINT codePage) {
    IDvXmlDocument document;
    ASSERT_TRUE(document.Parse(text.data(), text.size()));
    map.LoadDocument(document, codePage);
}

std::string Document(const std::string& sets) {
    return "<PelicantermKeyMap>" + sets + "</PelicantermKeyMap>";
}

// Counts sequences rather than keys: a key with both a normal and an alternative sequence adds 2.
int NonEmptyKeys(const IDvKeyMap& map) {
    int n = 0;
    for (int key = 0; key < kKeyMapKeyCount; ++key)
        n += (map.normal[key].length > 0) + (map.alternative[key].length > 0);
    return n;
}

using KeyMapFile = TempDeviceRoot;

TEST_F(KeyMapFile, LoadsEachKeyFromTheSetsItIsReadFrom) {
    const std::string fixture = Fixture("vt.keymap.inx");
    ASSERT_FALSE(fixture.empty());
    WriteHostFile("\\keymap\\vt.inx", fixture);
    IDvKeyMap map;
    ASSERT_TRUE(map.Load(u"\\keymap\\vt.inx", 1252));
    EXPECT_EQ(map.flags, IDvKeyMap::kFileLoaded);

    EXPECT_EQ(Bytes(map, KEYMAP_F1, FALSE), "\x1b[11~");
    EXPECT_EQ(Bytes(map, KEYMAP_F1, TRUE), "\x1bOP");
    EXPECT_EQ(Bytes(map, KEYMAP_F12, FALSE), "\x1b[24~");
    EXPECT_EQ(Bytes(map, KEYMAP_ARROW_UP, FALSE), "\x1b[A");
    EXPECT_EQ(Bytes(map, KEYMAP_ARROW_UP, TRUE), "\x1bOA");
    EXPECT_EQ(Bytes(map, KEYMAP_INSERT, FALSE), "\x1b[2~");
    EXPECT_EQ(Bytes(map, KEYMAP_PAGE_DOWN, FALSE), "\x1b[6~");
    EXPECT_EQ(Bytes(map, KEYMAP_BACKSPACE, FALSE), "\x7f");
    // Not read: the editing keys' alternative set, Enter, and the keypad without emulation.
    EXPECT_EQ(Bytes(map, KEYMAP_INSERT, TRUE), "");
    EXPECT_EQ(Bytes(map, KEYMAP_ENTER, FALSE), "");
    EXPECT_EQ(Bytes(map, KEYMAP_ENTER, TRUE), "");
    EXPECT_EQ(Bytes(map, KEYMAP_BACKSPACE, TRUE), "");
    EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_5, FALSE), "");
    EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_ENTER, TRUE), "");
    // F1 and the up arrow count twice, F12, Insert, Page Down and Backspace once: 2 + 2 + 4 = 8.
    EXPECT_EQ(NonEmptyKeys(map), 8);
}

TEST_F(KeyMapFile, KeypadKeysAreReadOnlyWithKeypadEmulation) {
    std::string text = Fixture("vt.keymap.inx");
    const size_t option = text.find("EmulTermKeypad=\"0\"");
    ASSERT_NE(option, std::string::npos);
    // EmulTermKeypad=" is 16 characters long, so this is the 0 between the quotes.
    text[option + 16] = '1';
    IDvKeyMap map;
    LoadText(map, text, 1252);
    EXPECT_EQ(map.flags, IDvKeyMap::kFileLoaded | IDvKeyMap::kKeypadEmulation);
    EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_5, FALSE), "keypad-ignored");
    EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_ENTER, TRUE), "\x1bOM");
    EXPECT_EQ(Bytes(map, KEYMAP_ENTER, FALSE), "");
    // The 8 sequences read without emulation plus the two keypad ones above. Enter stays empty
    // even now.
    EXPECT_EQ(NonEmptyKeys(map), 10);
}

TEST_F(KeyMapFile, UnreadableFileGivesTheBuiltInKeys) {
    IDvKeyMap map;
    // Leaves a key and a flag behind, to show that a failed Load also discards what the map held
    // before.
    map.SetKey(KEYMAP_NUMPAD_5, FALSE, reinterpret_cast<const BYTE*>("x"), 1);
    map.flags = IDvKeyMap::kKeypadEmulation;
    // The cast gives the list a single element type; a plain nullptr beside the literals would not
    // compile.
    for (LPCWSTR path : {static_cast<LPCWSTR>(nullptr), u"", u"\\keymap\\missing.inx"}) {
        EXPECT_FALSE(map.Load(path, 1252));
        EXPECT_EQ(map.flags, 0u);
        EXPECT_EQ(Bytes(map, KEYMAP_ENTER, TRUE), "\r\n");
        EXPECT_EQ(Bytes(map, KEYMAP_BACKSPACE, FALSE), "\b");
        EXPECT_EQ(Bytes(map, KEYMAP_BACKSPACE, TRUE), "\x7f");
        // The standard set: the cursor keys in both modes, the editing and function keys.
        EXPECT_EQ(Bytes(map, KEYMAP_ARROW_UP, FALSE), "\x1b[A");
        EXPECT_EQ(Bytes(map, KEYMAP_ARROW_LEFT, TRUE), "\x1bOD");
        EXPECT_EQ(Bytes(map, KEYMAP_PAGE_DOWN, FALSE), "\x1b[6~");
        EXPECT_EQ(Bytes(map, KEYMAP_F1, FALSE), "\x1bOP");
        EXPECT_EQ(Bytes(map, KEYMAP_F10, FALSE), "\x1b[21~");
        EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_5, FALSE), "");
        // The 3 are the alternative Enter and the two Backspace sequences; the standard set
        // supplies the rest.
        EXPECT_EQ(NonEmptyKeys(map), 3 + kStandardKeyCount);
    }
}

TEST(KeyMap, FilesWithoutRootOrSetsLeaveEveryKeyEmpty) {
    // In turn: no text at all, a foreign root, options without a set, and a set name in the wrong
    // case. The third switches keypad emulation on, yet the flag stays off because there is no set
    // to go with it.
    const std::string cases[] = {
        "",
        "<Other><NormalSet F1=\"a\"/></Other>",
        Document("<Options EmulTermKeypad=\"1\"/>"),
        Document("<normalset F1=\"a\" Backspace=\"b\"/>"),
    };
    for (const std::string& text : cases) {
        IDvKeyMap map;
        // Fills the map first, so that the zero count below proves that loading empties it.
        map.SetBuiltInKeys();
        LoadText(map, text, 1252);
        EXPECT_EQ(NonEmptyKeys(map), 0) << text;
        EXPECT_EQ(map.flags, IDvKeyMap::kFileLoaded) << text;
    }
}

TEST(KeyMap, BackspaceDefaultsToBsWhenASetHasNone) {
    // The normal set lacks the attribute, is missing altogether, holds an empty value, or holds a
    // lone backslash that converts to nothing. In the second case the alternative set's \x7f is
    // not taken over either.
    for (const char* sets : {"<NormalSet F1=\"a\"/>", "<AlternativeSet Backspace=\"\\x7f\"/>",
                             "<NormalSet Backspace=\"\"/>", "<NormalSet Backspace=\"\\\"/>"}) {
        IDvKeyMap map;
        LoadText(map, Document(sets), 1252);
        EXPECT_EQ(Bytes(map, KEYMAP_BACKSPACE, FALSE), "\b") << sets;
        EXPECT_EQ(Bytes(map, KEYMAP_BACKSPACE, TRUE), "") << sets;
    }
}

TEST(KeyMap, ValuesAreUnescapedAndConvertedWithTheCodePage) {
    struct Case {
        const char* value;  // as written in the file (UTF-8)
        UINT codePage;
        std::string bytes;
    };
    // Both the escapes and the code page shape the result: the two UTF-8 bytes c3 a9 become the
    // single byte e9 in 1252 but stay two bytes with CP_UTF8. The \x00 case needs the explicit
    // length, since a plain literal would end at the zero.
    const Case cases[] = {
        {"\\x1b[A", 1252, "\x1b[A"},
        {"\\q", 1252, "\\q"},
        {"\\\\", 1252, "\\"},
        {"\\e\\b\\n\\r\\t", 1252, "\x1b\b\n\r\t"},
        {"a\\x00b", 1252, std::string("a\0b", 3)},
        {"\\xFf", 1252, "\xff"},
        {"ab\\", 1252, "ab"},    // a final backslash is dropped
        {"ab\\x4", 1252, "ab"},  // so is an unfinished \x
        {"&amp;&lt;", 1252, "&<"},
        {"\xc3\xa9", 1252, "\xe9"},
        {"\xc3\xa9", CP_UTF8, "\xc3\xa9"},
        {"\xe4\xb8\xad", 1252, "?"},  // not in the code page: the replacement character
        {"\\", 1252, ""},             // converts to nothing: the key stays empty
        {"\\x4", 1252, ""},
    };
    for (const Case& c : cases) {
        IDvKeyMap map;
        LoadText(map, Document(std::string("<NormalSet F3=\"") + c.value + "\"/>"), c.codePage);
        EXPECT_EQ(Bytes(map, KEYMAP_F3, FALSE), c.bytes) << c.value;
        // An empty result must leave a null pointer, not an allocated block of length 0.
        EXPECT_EQ(map.normal[KEYMAP_F3].bytes == nullptr, c.bytes.empty()) << c.value;
    }
}

TEST(KeyMap, OverlongValuesLeaveTheKeyEmpty) {
    // The limit applies to the value as written, before unescaping. The up arrow's run of
    // backslashes is one unit too long and is refused, although each pair would shrink to a single
    // byte.
    const std::string longest(size_t(kMaxKeyValueUnits), 'a');
    IDvKeyMap map;
    LoadText(map,
             Document("<NormalSet F1=\"" + longest + "\" F2=\"" + longest + "a\" ArrowUp=\"" +
                      std::string(size_t(kMaxKeyValueUnits) + 1, '\\') + "\"/>"),
             1252);
    EXPECT_EQ(map.normal[KEYMAP_F1].length, kMaxKeyValueUnits);
    EXPECT_EQ(map.normal[KEYMAP_F2].length, 0);
    EXPECT_EQ(map.normal[KEYMAP_ARROW_UP].length, 0);
}

TEST(KeyMap, SetKeyCopiesAndRefusesKeysOutsideTheTable) {
    IDvKeyMap map;
    BYTE source[] = {1, 2, 3};
    ASSERT_TRUE(map.SetKey(KEYMAP_NUMPAD_9, TRUE, source, 3));
    // Changing the source afterwards must not reach the map, which holds its own copy.
    source[0] = 9;
    EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_9, TRUE), "\x01\x02\x03");
    EXPECT_EQ(Bytes(map, KEYMAP_NUMPAD_9, FALSE), "");

    // Just below, just past and far past the table. Get() answers null here, whereas a valid key
    // without bytes may still give a sequence.
    for (int key : {-1, kKeyMapKeyCount, INT32_MAX}) {
        EXPECT_FALSE(map.SetKey(key, FALSE, source, 3));
        EXPECT_EQ(map.Get(key, FALSE), nullptr);
    }
    // No bytes or no length: the key is emptied.
    EXPECT_TRUE(map.SetKey(KEYMAP_NUMPAD_9, TRUE, source, 0));
    EXPECT_EQ(map.alternative[KEYMAP_NUMPAD_9].bytes, nullptr);
    // The key is filled again before each attempt, so that its emptiness comes from the call under
    // test. Emptying a key counts as success, unlike a key outside the table.
    map.SetKey(KEYMAP_HOME, FALSE, source, 3);
    EXPECT_TRUE(map.SetKey(KEYMAP_HOME, FALSE, nullptr, 3));
    EXPECT_EQ(map.normal[KEYMAP_HOME].length, 0);
    map.SetKey(KEYMAP_HOME, FALSE, source, 3);
    EXPECT_TRUE(map.SetKey(KEYMAP_HOME, FALSE, source, -5));
    EXPECT_EQ(map.normal[KEYMAP_HOME].length, 0);

    map.SetBuiltInKeys();
    map.flags = IDvKeyMap::kKeypadEmulation | IDvKeyMap::kFileLoaded;
    map.Clear();
    EXPECT_EQ(NonEmptyKeys(map), 0);
    EXPECT_EQ(map.flags, 0u);
}

// With TRUE as its last argument KeyMapKeyName stores the value as the key's attribute, with FALSE
// it only looks it up. The saved text is compared with the fixture byte for byte, so a change to
// the values below needs the same change in the fixture file.
TEST_F(KeyMapFile, KeyMapKeyNameWritesAFileThatReadsBackByteForByte) {
    const std::string fixture = Fixture("vt.keymap.inx");
    IDvXmlDocument document;
    IDvXmlNode* root = document.FindPath(kKeyMapRootName, TRUE);
    IDvXmlNode* normal = root->AddChild(kKeyMapNormalSetName, FALSE, FALSE);
    IDvXmlNode* alternative = root->AddChild(kKeyMapAlternativeSetName, FALSE, FALSE);
    const struct {
        IDvXmlNode* set;
        int key;
        LPCWSTR value;
    } values[] = {
        {normal, KEYMAP_F1, u"\\e[11~"},          {normal, KEYMAP_F12, u"\\e[24~"},
        {normal, KEYMAP_ENTER, u"enter-ignored"}, {normal, KEYMAP_BACKSPACE, u"\\x7f"},
        {normal, KEYMAP_INSERT, u"\\e[2~"},       {normal, KEYMAP_PAGE_DOWN, u"\\e[6~"},
        {normal, KEYMAP_ARROW_UP, u"\\e[A"},      {normal, KEYMAP_NUMPAD_5, u"keypad-ignored"},
        {alternative, KEYMAP_F1, u"\\eOP"},       {alternative, KEYMAP_INSERT, u"alternative-ignored"},
        {alternative, KEYMAP_ARROW_UP, u"\\eOA"}, {alternative, KEYMAP_NUMPAD_ENTER, u"\\eOM"},
    };
    // Compares pointers, not text: a successful write hands back the caller's own string.
    for (const auto& v : values) EXPECT_EQ(KeyMapKeyName(v.set, v.key, v.value, TRUE), v.value);
    root->AddChild(kKeyMapOptionsName, FALSE, FALSE)->SetIntAttribute(kKeyMapKeypadOptionName, 0);
    ASSERT_TRUE(document.Save(u"\\vt.inx"));
    EXPECT_EQ(ReadHostFile("\\vt.inx"), fixture);

    IDvXmlDocument read;
    ASSERT_TRUE(read.Load(u"\\vt.inx"));
    IDvXmlNode* set = read.FindPath(u"PelicantermKeyMap/AlternativeSet", FALSE);
    EXPECT_EQ(std::u16string(KeyMapKeyName(set, KEYMAP_ARROW_UP, nullptr, FALSE)), u"\\eOA");
    // Null stands for an attribute that is absent, a key outside the table on either side, and a
    // missing set node, for reading and writing alike.
    EXPECT_EQ(KeyMapKeyName(set, KEYMAP_ARROW_DOWN, nullptr, FALSE), nullptr);
    EXPECT_EQ(KeyMapKeyName(set, kKeyMapKeyCount, u"x", TRUE), nullptr);
    EXPECT_EQ(KeyMapKeyName(set, -1, nullptr, FALSE), nullptr);
    EXPECT_EQ(KeyMapKeyName(nullptr, KEYMAP_F1, u"x", TRUE), nullptr);
    IDvByteString bytes;
    ASSERT_TRUE(read.Serialize(bytes));
    // Reading and serializing must lose nothing, including the values that a key map ignores.
    EXPECT_EQ(std::string(bytes.Text(), size_t(bytes.length)), fixture);
}

}  // namespace
