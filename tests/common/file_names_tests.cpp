/*
 * Checks the helpers that build and judge file names: numbering a name that is taken, swapping
 * extensions, replacing characters a name cannot hold, matching an extension and writing sizes as
 * text. The numbering tests put real files on a temporary device root, since the answer depends on
 * what the folder holds. The text tests work on strings alone, mostly from tables of input and
 * expected result. Several helpers edit the caller's buffer in place, so the tests hand them
 * writable copies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "tests/common/temp_device_root.h"

namespace {

// Uses the stored length, so a wrong length shows up as a wrong string.
std::u16string Of(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

using FileNames = TempDeviceRoot;

TEST_F(FileNames, MakeUniqueFileName) {
    // Plain files, even for "New Folder": a name is taken whatever kind of entry holds it.
    for (const char* name : {"New Folder", "New Folder (1)", "notes (3).txt", "x (0).txt", "key.pub"}) {
        WriteHostFile(std::string("\\My Documents\\") + name, "x");
    }
    struct Case {
        const char16_t* name;
        // Null leaves the extension to be found in the name; otherwise it is added just for the
        // search.
        const char16_t* extension;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"New Folder", nullptr, u"New Folder (2)"},
        {u"new folder", nullptr, u"new folder (2)"},  // names are case-insensitive
        {u"notes (3).txt", nullptr, u"notes (4).txt"},
        {u"x (0).txt", nullptr, u"x (0) (1).txt"},
        {u"key", u".pub", u"key (1)"},  // the extension given apart is not written back
        {u"fresh.txt", nullptr, u"fresh.txt"},
    };
    // A number at the end is continued: "notes (3).txt" gives 4. Zero does not count as one, so "x
    // (0).txt" gets a new " (1)". "New Folder" skips 1, which is taken, and gives 2.
    for (const Case& c : cases) {
        WCHAR name[MAX_PATH];
        lstrcpyW(name, c.name);
        EXPECT_TRUE(MakeUniqueFileName(name, c.extension, u"\\My Documents"));
        EXPECT_EQ(std::u16string(name), c.expected);
    }
    WCHAR path[MAX_PATH];
    lstrcpyW(path, u"\\My Documents\\New Folder");
    // Without a folder the name is a full path, and its folder part stays in the result.
    EXPECT_TRUE(MakeUniqueFileName(path, nullptr, nullptr));
    EXPECT_EQ(std::u16string(path), u"\\My Documents\\New Folder (2)");
}

TEST_F(FileNames, NumberingGoesOnAfter9999) {
    WriteHostFile("\\My Documents\\a (9998).txt", "x");
    WriteHostFile("\\My Documents\\a (9999).txt", "x");
    WriteHostFile("\\My Documents\\a (9999) (1).txt", "x");
    WCHAR name[MAX_PATH];
    lstrcpyW(name, u"a (9998).txt");
    // 9998 goes on to 9999, which is taken. The number does not become 10000; a second one starts
    // after it, " (1)" is taken, and " (2)" is free. The folder may end in a backslash.
    EXPECT_TRUE(MakeUniqueFileName(name, nullptr, u"\\My Documents\\"));
    EXPECT_EQ(std::u16string(name), u"a (9999) (2).txt");
}

TEST_F(FileNames, UnsearchableFolderOrLongNameLeavesTheNameAlone) {
    WCHAR name[MAX_PATH];
    lstrcpyW(name, u"a.txt");
    EXPECT_FALSE(MakeUniqueFileName(name, nullptr, u"\\No Such Folder"));
    EXPECT_EQ(std::u16string(name), u"a.txt");

    // A remote name that would make a path over 259 units.
    const std::u16string longName(250, u'n');
    lstrcpyW(name, longName.c_str());
    // The folder with its two backslashes is 14 units, and 14 + 250 = 264 is over the limit. The
    // name must come back unchanged.
    EXPECT_FALSE(MakeUniqueFileName(name, nullptr, u"\\My Documents"));
    EXPECT_EQ(std::u16string(name), longName);
}

TEST(FileNameText, ReplaceFileExtension) {
    IDvWideString path(u"key.PUB");
    // The old extension is matched without regard to case.
    EXPECT_EQ(std::u16string(ReplaceFileExtension(path, u".pub", u".ppk")), u"key.ppk");
    // A mismatch returns null and leaves the path as it was, which the next line checks.
    EXPECT_EQ(ReplaceFileExtension(path, u".txt", u".x"), nullptr);
    EXPECT_EQ(Of(path), u"key.ppk");
    // With no old extension given, the new one is added at the end.
    EXPECT_EQ(std::u16string(ReplaceFileExtension(path, nullptr, u".bak")), u"key.ppk.bak");
    IDvWideString bare(u"noext");
    EXPECT_EQ(ReplaceFileExtension(bare, u".txt", u".x"), nullptr);
    EXPECT_EQ(std::u16string(ReplaceFileExtension(bare, nullptr, nullptr)), u"noext");
}

TEST(FileNameText, SanitizeFileName) {
    struct Case {
        std::u16string name;
        std::u16string expected;
        BOOL changed;
    };
    const Case cases[] = {
        {u".hidden", u"_hidden", 1},
        {u"a:b", u"a_b", 1},
        {u"\\/:*?\"<>|", u"_________", 1},
        {u"tab\there\x01", u"tab_here_", 1},
        {u"fine name.txt", u"fine name.txt", 0},
        {u"a.b", u"a.b", 0},
    };
    for (const Case& c : cases) {
        // Each bad character is replaced by one underscore, so the length stays the same and the
        // edit fits in the string's own storage. A dot is replaced at the start but kept inside a
        // name.
        std::u16string name = c.name;
        EXPECT_EQ(SanitizeFileName(name.data()), c.changed);
        EXPECT_EQ(name, c.expected);
    }
}

TEST(FileNameText, PlainNamesAndMatchingExtensions) {
    struct Case {
        const char16_t* name;
        BOOL plain;
        // Index where ".pel" begins, or -1. "a.b.pel" gives 3. ".pel" gives -1, because nothing
        // stands before the extension. The match does not ask for a plain name: "..\\x.pel" still
        // gives 4.
        int32_t stemForPel;
    };
    const Case cases[] = {
        {u"a.pel", 1, 1},      {u"A.PEL", 1, 1},      {u"a.b.pel", 1, 3},  {u".pel", 1, -1},
        {u"a.pel.txt", 1, -1}, {u"apel", 1, -1},      {u"..", 0, -1},      {u".", 0, -1},
        {u"", 0, -1},          {u"..\\x.pel", 0, 4},  {u"a/b.pel", 0, 3},  {u"a:b", 0, -1},
        {u"x?.pel", 0, 2},     {u"new\nline", 0, -1}, {u"dots...", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainFileName(c.name), c.plain)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(MatchExtension(c.name, u".pel"), c.stemForPel);
    }
}

TEST(FileNameText, FormatByteSize) {
    struct Case {
        uint64_t size;
        // Drops the decimals of large values: 1023487 / 1024 is about 999.499, shown as 999 with
        // it and as 999.50 without. A small value such as 1.50 keeps them either way.
        BOOL whole;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, 0, u"0 Bytes"},
        {1023, 0, u"1023 Bytes"},
        {1024, 0, u"1 KB"},
        {1536, 0, u"1.50 KB"},
        {1048576, 0, u"1 MB"},
        {1023487, 1, u"999 KB"},
        {1023487, 0, u"999.50 KB"},
        {1536, 1, u"1.50 KB"},
        {uint64_t(5) << 40, 0, u"5 TB"},
        {uint64_t(3) << 50, 0, u"3072 TB"},  // TB is the largest unit
        {~uint64_t(0), 0, u"16777216 TB"},
    };
    for (const Case& c : cases) {
        WCHAR out[kByteSizeTextLength];
        // No buffer size is passed, so the array must have at least kByteSizeTextLength units. The
        // largest input is just under 16777216 TB and rounds up to it without decimals.
        FormatByteSize(out, c.size, c.whole);
        EXPECT_EQ(std::u16string(out), c.expected) << c.size;
    }
}

TEST_F(FileNames, ModuleFolder) {
    IDvWideString folder;
    GetModuleFolder(folder);
    // The folder ends in a backslash, so a file name can be added directly.
    EXPECT_EQ(Of(folder), u"\\Program Files\\Pelicanterm\\");
}

}  // namespace
