// The resource calls over the fixture folder tests/fixtures/resources, which the build
// compiles into this program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/resources.h"
#include "platform/resources/resource_table.h"

namespace {

// Reads strings, raw data, menus, accelerators, menu bars and a dialog back from the tables
// compiled into the program and compares them with the fixture's known contents. Raw data takes a
// fixed path: FindResourceW gives a handle, SizeofResource its length, and LoadResource followed
// by LockResource its bytes. Failures are told apart by the last error, which is cleared before a
// call where a stale code could mislead. The tables are shared by the whole process, so the final
// test, which registers one of its own, removes it again in each round.
HMODULE Program() {
    return GetModuleHandleW(nullptr);
}

// Takes the length from the caller instead of looking for a terminator, so a wrong count shows up
// in the comparison. The length must not be negative, since the cast would make it huge.
std::u16string Copy(LPCWSTR text, int length) {
    return std::u16string(text, size_t(length));
}

TEST(ResourceStrings, CopiesWholeAndTruncatedTexts) {
    struct Case {
        UINT id;
        // Room in UTF-16 units, terminator included: 7 leaves space for six characters, hence
        // "Sessio", and 1 for the terminator alone.
        int size;
        std::u16string expected;
    };
    // Lengths count UTF-16 units, so the character U+1F600 in string 7 counts as two, both in the
    // expected text and in the returned length.
    const Case cases[] = {
        {1100, 64, u"Session"},
        {1100, 8, u"Session"},  // exactly room for the terminator
        {1100, 7, u"Sessio"},
        {1100, 1, u""},
        {1101, 64, u"Menu"},  // id written as a defined name
        {65535, 64, u"last"},
        {7, 64, u"tab\there, quote \" backslash \\ A\u00e9 \u00e9 \U0001F600 end\n"},
        {2311, 128, u"Invalid character(s) used!\n\nA name cannot contain: \\ / : * ? \" < > |"},
    };
    for (const Case& c : cases) {
        WCHAR buffer[128];
        // The filler makes a stray write visible: the unit after the terminator must still be '#'.
        // The buffer is longer than the longest text, so that unit exists in each case.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const int length = LoadStringW(Program(), c.id, buffer, c.size);
        EXPECT_EQ(length, int(c.expected.size())) << c.id << " size " << c.size;
        EXPECT_EQ(Copy(buffer, length), c.expected) << c.id << " size " << c.size;
        EXPECT_EQ(buffer[length], 0) << c.id << " size " << c.size;
        EXPECT_EQ(buffer[length + 1], u'#') << "wrote past the terminator";
    }
}

TEST(ResourceStrings, ZeroSizeGivesPointerToTheStringAndItsLength) {
    LPCWSTR text = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, which receives the
    // location of the text. The result still counts units without the terminator.
    EXPECT_EQ(LoadStringW(Program(), 2311, reinterpret_cast<LPWSTR>(&text), 0), 68);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Copy(text, 68), u"Invalid character(s) used!\n\nA name cannot contain: \\ / : * ? \" < > |");
    EXPECT_EQ(text[68], 0);

    LPCWSTR again = nullptr;
    LoadStringW(nullptr, 2311, reinterpret_cast<LPWSTR>(&again), 0);
    EXPECT_EQ(again, text) << "the pointer is the table's own text, also through the null module";

    // Missing and empty strings both return 0 in this form, so the pointer tells them apart: null
    // for missing, an empty text for string 40.
    LPCWSTR empty = nullptr;
    EXPECT_EQ(LoadStringW(Program(), 40, reinterpret_cast<LPWSTR>(&empty), 0), 0);
    ASSERT_NE(empty, nullptr) << "an empty string exists";
    EXPECT_EQ(empty[0], 0);
}

TEST(ResourceStrings, MissingStringsAndBadArguments) {
    // Starts with text in it, so a zero in the first unit proves that the failed load wrote an
    // empty string.
    WCHAR buffer[16] = {u'x', u'y', 0};
    SetLastError(0);
    EXPECT_EQ(LoadStringW(Program(), 1102, buffer, 16), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    // Starts non-null, so the null found afterwards must have been stored by the call.
    LPCWSTR text = u"stale";
    EXPECT_EQ(LoadStringW(Program(), 1102, reinterpret_cast<LPWSTR>(&text), 0), 0);
    EXPECT_EQ(text, nullptr);

    // An empty string loads as 0 units, like a missing one, but without an error.
    buffer[0] = u'x';
    // The missing string above left an error behind; without this reset the check for 0 would
    // fail.
    SetLastError(0);
    EXPECT_EQ(LoadStringW(Program(), 40, buffer, 16), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetLastError(), 0u);

    // A handle that is neither null nor the program's own fails at the module step, with a
    // different code from a string missing in a known module.
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(uintptr_t(0x2340000)), 1100, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    // Only size 0 selects the pointer form, so a null buffer with room for 16 units and a negative
    // size both give 0.
    EXPECT_EQ(LoadStringW(Program(), 1100, nullptr, 16), 0);
    EXPECT_EQ(LoadStringW(Program(), 1100, buffer, -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ResourceData, FindsRawDataByIntegerAndNamedTypes) {
    // The zero in the first place and the bytes above 0x7F would expose any handling of the data
    // as text.
    const BYTE blob[] = {0, 1, 2, 0xFE, 0xFF};
    struct Case {
        LPCWSTR name;
        LPCWSTR type;
    };
    // All five spellings lead to the same bytes. "#42" is the text form of the integer id 42 and
    // "#10" that of RT_RCDATA, and named types match whatever their case.
    const Case cases[] = {
        {MAKEINTRESOURCEW(42), RT_RCDATA},      {u"#42", RT_RCDATA}, {MAKEINTRESOURCEW(42), u"Custom_Type"},
        {MAKEINTRESOURCEW(42), u"CUSTOM_TYPE"}, {u"#42", u"#10"},
    };
    for (const Case& c : cases) {
        HRSRC found = FindResourceW(Program(), c.name, c.type);
        ASSERT_NE(found, nullptr);
        // The size is asserted before the comparison, so memcmp cannot run past the end of a
        // shorter resource.
        ASSERT_EQ(SizeofResource(Program(), found), sizeof blob);
        const void* data = LockResource(LoadResource(Program(), found));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::memcmp(data, blob, sizeof blob), 0);
    }

    HRSRC wave = FindResourceW(nullptr, MAKEINTRESOURCEW(499), u"wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, wave), 52u);  // the whole file
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, wave)), "RIFF", 4), 0);

    // The data under the icon group starts with the PNG signature: it is the image file itself,
    // not a directory of icon sizes.
    HRSRC icon = FindResourceW(Program(), MAKEINTRESOURCEW(100), RT_GROUP_ICON);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(Program(), icon)), "\x89PNG", 4), 0);
}

TEST(ResourceData, ReportsWhatIsMissing) {
    struct Case {
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    };
    // The code names the first step that fails: module, then type, then name. Id 42 exists as
    // RCDATA, yet asking for it as a cursor reports the type. "CUSTOM" is only the start of an
    // existing type name and does not match, and 99999 is above 65535, the largest integer id.
    const Case cases[] = {
        {Program(), MAKEINTRESOURCEW(43), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {Program(), u"BLOB", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {Program(), u"#99999", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {Program(), MAKEINTRESOURCEW(42), RT_CURSOR, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {Program(), MAKEINTRESOURCEW(42), u"CUSTOM", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {reinterpret_cast<HMODULE>(uintptr_t(0x2340000)), MAKEINTRESOURCEW(42), RT_RCDATA,
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ResourceData, RefusesHandlesThatAreNotResources) {
    HRSRC found = FindResourceW(Program(), MAKEINTRESOURCEW(42), RT_RCDATA);
    ASSERT_NE(found, nullptr);
    int local = 0;
    // The last handle points one byte into a real one. A check that only asked whether the address
    // lies inside the table would accept it, so the handle has to match an entry exactly.
    const HRSRC bad[] = {nullptr, reinterpret_cast<HRSRC>(&local),
                         reinterpret_cast<HRSRC>(reinterpret_cast<char*>(found) + 1)};
    for (HRSRC handle : bad) {
        SetLastError(0);
        EXPECT_EQ(SizeofResource(Program(), handle), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(LoadResource(Program(), handle), nullptr);
    }
}

TEST(ResourceMenus, DecodesNestedMenusWithTheirFlags) {
    // The result is a tree: each item points to its own children and carries their count, so the
    // counts are asserted before the children are read.
    const platform::MenuTemplate* menu = platform::FindMenuTemplate(Program(), MAKEINTRESOURCEW(1000));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->itemCount, 2u);
    const platform::MenuItemTemplate& session = menu->items[0];
    EXPECT_EQ(std::u16string(session.text), u"Session");
    EXPECT_EQ(session.flags, 0x10u);  // MF_POPUP
    ASSERT_EQ(session.itemCount, 4u);

    const platform::MenuItemTemplate& recent = session.items[0];
    EXPECT_EQ(std::u16string(recent.text), u"Recent");
    ASSERT_EQ(recent.itemCount, 1u);
    EXPECT_EQ(recent.items[0].id, 1500u);
    EXPECT_EQ(recent.items[0].flags, 0x1u);  // MF_GRAYED

    EXPECT_EQ(session.items[1].id, 1230u);
    EXPECT_EQ(session.items[1].flags, 0u);
    EXPECT_EQ(session.items[2].flags, 0x800u);  // MF_SEPARATOR
    // A separator has an empty text rather than a null pointer, so code that builds a string from
    // it needs no special case.
    EXPECT_EQ(std::u16string(session.items[2].text), u"");
    EXPECT_EQ(session.items[3].flags, 0x8u | 0x2u);  // MF_CHECKED | MF_DISABLED

    ASSERT_EQ(menu->items[1].itemCount, 1u);
    EXPECT_EQ(menu->items[1].items[0].id, 1213u);  // a defined name

    // The menu is also found through the null module and through the text form of its id.
    EXPECT_NE(platform::FindMenuTemplate(nullptr, u"#1001"), nullptr);
    SetLastError(0);
    EXPECT_EQ(platform::FindMenuTemplate(Program(), MAKEINTRESOURCEW(1002)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(ResourceMenus, DecodesAcceleratorTables) {
    const platform::AcceleratorTable* table = platform::FindAccelerators(Program(), MAKEINTRESOURCEW(500));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 4u);
    struct Expected {
        BYTE flags;
        WORD key;
        WORD command;
    };
    // The flags are bits: the second entry's four add up to 0x0F. With FVIRTKEY the key is a
    // virtual-key code, such as 0x79 for F10; without it the key is a character, so 'q' is lower
    // case here.
    const Expected expected[] = {
        {0x01 | 0x08, 'Q', 1213},                 // FVIRTKEY | FCONTROL
        {0x01 | 0x02 | 0x04 | 0x08, 0x79, 1300},  // Ctrl+Shift+F10, FNOINVERT
        {0x01 | 0x10, 0x2E, 0x102},               // Alt+Delete
        {0x00, 'q', 7},                           // a character
    };
    // The loop runs over the expected list; the count asserted above keeps it inside the decoded
    // entries.
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(table->entries[i].flags, expected[i].flags) << i;
        EXPECT_EQ(table->entries[i].key, expected[i].key) << i;
        EXPECT_EQ(table->entries[i].command, expected[i].command) << i;
    }
    EXPECT_EQ(platform::FindAccelerators(Program(), MAKEINTRESOURCEW(501)), nullptr);
}

TEST(ResourceMenus, DecodesMenuBarRecordsKeptAsRcdata) {
    // Id 1000 is also a menu. The two do not clash because the menu bar is stored as RCDATA, and
    // ids only need to differ within one type.
    const platform::MenuBarTemplate* bar = platform::FindMenuBar(Program(), MAKEINTRESOURCEW(1000));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->menuId, 1000u);
    ASSERT_EQ(bar->buttonCount, 3u);
    struct Expected {
        int image;
        BYTE state;
        BYTE style;
        UINT stringId;
        std::u16string text;
        UINT command;
        int popup;
    };
    // The first two buttons take their text from strings 1100 and 1101 and use the same numbers as
    // commands. "Done" has its own text, so its stringId is 0, and it opens no menu, so its popup
    // is -1.
    const Expected expected[] = {
        {-2, 0x4, 0x8 | 0x10, 1100, u"Session", 1100, 0},  // drop-down keys by default
        {3, 0x4 | 0x1, 0x8 | 0x10, 1101, u"Menu", 1101, 1},
        {-2, 0x4, 0x10, 0, u"Done", 1, -1},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const platform::MenuBarButton& button = bar->buttons[i];
        EXPECT_EQ(button.image, expected[i].image) << i;
        EXPECT_EQ(button.state, expected[i].state) << i;
        EXPECT_EQ(button.style, expected[i].style) << i;
        EXPECT_EQ(button.stringId, expected[i].stringId) << i;
        EXPECT_EQ(std::u16string(button.text), expected[i].text) << i;
        EXPECT_EQ(button.command, expected[i].command) << i;
        EXPECT_EQ(button.popup, expected[i].popup) << i;
    }
    // Being decoded as a menu bar does not hide the record: a plain RCDATA lookup still finds it.
    EXPECT_NE(FindResourceW(Program(), MAKEINTRESOURCEW(1000), RT_RCDATA), nullptr);
    // RCDATA 42 is plain bytes, not a menu-bar record.
    SetLastError(0);
    // The id and its RCDATA type exist, but the kind of content is wrong, so the error is about
    // the type and not the name.
    EXPECT_EQ(platform::FindMenuBar(Program(), MAKEINTRESOURCEW(42)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

// Builds the value from single bytes, low one first, so it works at any offset whatever the
// alignment. The caller must keep offset + 1 inside the data.
WORD WordAt(const BYTE* p, size_t offset) {
    return WORD(p[offset] | (p[offset + 1] << 8));
}
// The low word comes first: the bytes 40 00 00 90 give 0x90000040.
DWORD DwordAt(const BYTE* p, size_t offset) {
    return DWORD(WordAt(p, offset)) | (DWORD(WordAt(p, offset + 2)) << 16);
}
// Moves offset past the terminator, ready for the next field: "Keys" at 22 takes five units, so
// offset becomes 32. An empty text still moves it by 2. There is no length limit, so the data must
// hold a terminator.
std::u16string TextAt(const BYTE* p, size_t& offset) {
    std::u16string text;
    for (WCHAR c; (c = WordAt(p, offset)) != 0; offset += 2) text.push_back(c);
    offset += 2;
    return text;
}

TEST(ResourceDialogs, StoresTheTemplateInThePlatformLayout) {
    HRSRC found = FindResourceW(Program(), MAKEINTRESOURCEW(900), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* t = static_cast<const BYTE*>(LockResource(LoadResource(Program(), found)));
    // The 4-byte alignment of controls is counted from the start of the template, so it holds for
    // real addresses only if the template itself is aligned.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(t) % 4, 0u);
    ASSERT_EQ(SizeofResource(Program(), found), 130u);

    EXPECT_EQ(DwordAt(t, 0), 0x90000000u | 0x40u);  // DS_SETFONT added for the font
    EXPECT_EQ(DwordAt(t, 4), 0x80000000u);
    EXPECT_EQ(WordAt(t, 8), 2);  // controls
    EXPECT_EQ(WordAt(t, 14), 240);
    EXPECT_EQ(WordAt(t, 16), 26);
    EXPECT_EQ(WordAt(t, 18), 0);  // no menu
    EXPECT_EQ(WordAt(t, 20), 0);  // the dialog class
    // The fixed part and the two empty menu and class words end here; texts make the rest
    // variable. The title ends at 32, the point size at 34 and the font name at 48, already a
    // multiple of 4.
    size_t offset = 22;
    EXPECT_EQ(TextAt(t, offset), u"Keys");
    EXPECT_EQ(WordAt(t, offset), 8);
    offset += 2;
    EXPECT_EQ(TextAt(t, offset), u"Tahoma");

    // Each control starts on a 4-byte boundary.
    offset = (offset + 3) & ~size_t(3);
    ASSERT_EQ(offset, 48u);
    EXPECT_EQ(DwordAt(t, offset), 0x50000000u);  // the default: a visible child
    EXPECT_EQ(WordAt(t, offset + 8), 1);
    EXPECT_EQ(WordAt(t, offset + 16), 100);
    // 0xFFFF says that a predefined class number follows instead of a name. The second control has
    // its class spelled out, so its text starts directly at this place.
    EXPECT_EQ(WordAt(t, offset + 18), 0xFFFF);
    EXPECT_EQ(WordAt(t, offset + 20), 0x82);  // "STATIC"
    offset += 22;
    EXPECT_EQ(TextAt(t, offset), u"F1");
    EXPECT_EQ(WordAt(t, offset), 0);  // no creation data
    // The creation-data word at 76 ends at 78, and rounding up puts the second control at 80.
    offset = (offset + 2 + 3) & ~size_t(3);

    EXPECT_EQ(DwordAt(t, offset), 0x50000001u);
    EXPECT_EQ(WordAt(t, offset + 12), 0xFFFF);  // width -1
    EXPECT_EQ(WordAt(t, offset + 16), 101);
    offset += 18;
    EXPECT_EQ(TextAt(t, offset), u"SysListView32");
    EXPECT_EQ(TextAt(t, offset), u"");
    EXPECT_EQ(WordAt(t, offset), 0);
    // From 80, the 18-byte header leads to 98, the class name to 126, the empty title to 128 and
    // the last word to 130. No padding follows the final control.
    EXPECT_EQ(offset + 2, 130u);
}

// A table registered while other threads read: lookups see it only while it is registered,
// and the first registered table wins over a later one with the same ids.
TEST(ResourceTables, RegisterAndUnregisterWhileOtherThreadsRead) {
    // String 1100 is also in the program's table, with seven units against five here, so the
    // returned length shows which table answered. Static storage keeps the data alive for readers
    // still holding pointers to it.
    static constexpr platform::StringEntry kStrings[] = {{1100, 5, u"Other"}, {3000, 5, u"Added"}};
    static constexpr BYTE kBytes[] = {7};
    static constexpr platform::ResourceEntry kEntries[] = {
        {10, nullptr, 3000, platform::ResourceKind::Bytes, kBytes, sizeof kBytes}};
    static constexpr platform::ResourceTable kTable{kStrings, std::size(kStrings), kEntries,
                                                    std::size(kEntries)};

    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&stop] {
            while (!stop.load()) {
                WCHAR buffer[16];
                // Must be 7 at any moment, whether or not the second table is registered; 5 would
                // mean that the later table had won.
                EXPECT_EQ(LoadStringW(nullptr, 1100, buffer, 16), 7);
                // The results of these two lookups are not checked, because the table may come or
                // go at any instant. They are here to read while it changes.
                LoadStringW(nullptr, 3000, buffer, 16);
                FindResourceW(nullptr, MAKEINTRESOURCEW(3000), RT_RCDATA);
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        // Registration lasts as long as this object. Holding it by pointer lets the round end it
        // at a chosen point and look again afterwards.
        auto added = std::make_unique<platform::ResourceTableRegistration>(kTable);
        WCHAR buffer[16];
        // Certain on this thread, unlike on the readers: the constructor has returned and nothing
        // else removes the table.
        EXPECT_EQ(LoadStringW(nullptr, 3000, buffer, 16), 5);
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(3000), RT_RCDATA);
        EXPECT_EQ(SizeofResource(nullptr, found), 1u);
        added.reset();
        EXPECT_EQ(LoadStringW(nullptr, 3000, buffer, 16), 0);
        // The handle was good a moment ago, so its validity has to be looked up anew in each call
        // and not remembered.
        EXPECT_EQ(SizeofResource(nullptr, found), 0u) << "a handle of a table that is gone";
    }
    // The readers loop until they see this, so setting it after the joins would wait forever.
    stop = true;
    for (std::thread& reader : readers) reader.join();
}

}  // namespace
