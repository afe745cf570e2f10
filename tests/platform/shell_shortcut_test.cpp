/*
 * Checks the shell calls that read shortcuts, describe files and locate special folders, against
 * files written into a temporary device root. Shortcut text has the form of a decimal length, a
 * '#' and a target, and TargetOf feeds such bytes through a real file to SHGetShortcutTarget.
 * SHGetFileInfo builds on the same format, since a shortcut's icon follows from its target. Errors
 * are read through GetLastError right after the failing call, before another call can replace
 * them.
 */
#include <gtest/gtest.h>

#include "platform/shell.h"
#include "tests/platform/files_fixture.h"

namespace {

class ShellShortcutTest : public DeviceRootTest {
  protected:
    // SHGetShortcutTarget of a shortcut holding `bytes`; empty when it fails.
    std::u16string TargetOf(const std::string& bytes, DWORD* error) {
        WriteHost(Host("My Documents/s.lnk"), bytes);
        // The filler text makes the check below meaningful: an empty result on failure must come
        // from the function clearing the buffer.
        WCHAR target[MAX_PATH] = u"unchanged";
        BOOL ok = SHGetShortcutTarget(u"\\My Documents\\s.lnk", target, MAX_PATH);
        *error = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok) {
            EXPECT_EQ(target[0], 0);
        }
        // The conversion stops at the first null character, so a failed call gives an empty
        // string.
        return target;
    }
};

TEST_F(ShellShortcutTest, ReadsTheTargetOfEveryForm) {
    struct Case {
        std::string bytes;
        std::u16string target;  // empty: not a shortcut
    };
    // Lengths are given explicitly because the text contains zero bytes, which would end a plain C
    // string. The first two bytes are the little-endian byte order mark, and the other ten are the
    // five characters 5#\xy.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("5\0#\0\\\0x\0y\0", 10);
    // The length is an upper bound on the characters after '#': 3 cuts \Temp to \Te, while 99 just
    // takes what is there. A quoted target ends at its closing quote and keeps both quotes, so
    // arguments behind it are dropped. Input with no digits, no '#', an embedded null or nothing
    // left as target is refused.
    for (const Case& c : {
             Case{"9#\\Windows", u"\\Windows"},
             Case{"23#\"\\My Documents\\a b.txt\"", u"\"\\My Documents\\a b.txt\""},
             Case{"27#\"\\Windows\\x.exe\" -a \"q\" z", u"\"\\Windows\\x.exe\""},
             Case{"13#\\Storage Card\r\n", u"\\Storage Card"},
             Case{"99#\\Temp", u"\\Temp"},     // a length beyond the text
             Case{"3#\\Temp", u"\\Te"},        // the length bounds the text
             Case{"8# \\Temp \t", u"\\Temp"},  // blanks around it
             Case{"6#\"\\Temp", u"\"\\Temp"},  // no closing quote: the caller removes the opening one
             Case{"8#\\caf\xC3\xA9", u"\\caf\u00e9"},
             Case{"5#\\caf\xE9", u"\\caf\u00e9"},  // not UTF-8: the system code page
             Case{utf16, u"\\xy"},
             Case{"", u""},
             Case{"#\\Temp", u""},
             Case{"5\\Temp", u""},
             Case{"x5#\\Temp", u""},
             Case{"123456#\\Temp", u""},  // more digits than any length
             Case{"4#", u""},
             Case{"4#  \r\n\\x", u""},
             Case{"4#\"\"", u""},
             Case{"4#\"", u""},
             Case{std::string("5#\0\\Temp", 8), u""},
             Case{"5#" + std::string(5000, 'a'), u""},  // no shortcut is that large
         }) {
        // The cut keeps the 5000-character case from flooding the failure output.
        SCOPED_TRACE(c.bytes.substr(0, 40));
        DWORD error = 0;
        std::u16string target = TargetOf(c.bytes, &error);
        if (c.target.empty()) {
            EXPECT_EQ(error, ERROR_INVALID_DATA);
        } else {
            EXPECT_EQ(error, ERROR_SUCCESS);
            EXPECT_EQ(target, c.target);
        }
    }
}

TEST_F(ShellShortcutTest, FailsForMissingFilesAndShortBuffers) {
    // \Windows has 8 characters and needs 9 with its terminator, so this buffer is one too small
    // and the one of 9 below fits exactly.
    WCHAR target[8];
    EXPECT_FALSE(SHGetShortcutTarget(u"\\none.lnk", target, 8));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    WriteHost(Host("s.lnk"), "9#\\Windows");
    EXPECT_FALSE(SHGetShortcutTarget(u"\\s.lnk", target, 8));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A target that does not fit is not cut short: the buffer comes back empty.
    EXPECT_EQ(target[0], 0);
    WCHAR fits[9];
    EXPECT_TRUE(SHGetShortcutTarget(u"\\s.lnk", fits, 9));
    EXPECT_EQ(std::u16string(fits), u"\\Windows");
}

TEST_F(ShellShortcutTest, FileInfoNamesShortcutsAndGivesTheirTargetsIcons) {
    WriteHost(Host("My Documents/docs.lnk"), "15#\"\\My Documents\"");
    WriteHost(Host("My Documents/tool.LNK"), "11#\"\\x.exe\" -q");
    WriteHost(Host("My Documents/broken.lnk"), "garbage");
    WriteHost(Host("My Documents/.hidden.txt"), "h");
    struct Case {
        LPCWSTR path;
        std::u16string display;
        DWORD attributes;
        int icon;
    };
    // Display names lose the .lnk suffix in either letter case, but .hidden.txt keeps its
    // extension. A leading dot on the host makes a file hidden on the device. The root has no name
    // of its own and shows as "My Device".
    for (const Case& c : {
             Case{u"\\My Documents\\docs.lnk", u"docs", SFGAO_LINK | SFGAO_FILESYSTEM, platform::kIconFolder},
             Case{u"\\My Documents\\tool.LNK", u"tool", SFGAO_LINK | SFGAO_FILESYSTEM,
                  platform::kIconProgram},
             Case{u"\\My Documents\\broken.lnk", u"broken", SFGAO_LINK | SFGAO_FILESYSTEM,
                  platform::kIconDocument},
             Case{u"\\My Documents\\.hidden.txt", u".hidden.txt", SFGAO_HIDDEN | SFGAO_FILESYSTEM,
                  platform::kIconDocument},
             Case{u"\\My Documents", u"My Documents", SFGAO_FOLDER | SFGAO_FILESYSTEM, platform::kIconFolder},
             Case{u"\\", u"My Device", SFGAO_FOLDER | SFGAO_FILESYSTEM, platform::kIconFolder},
         }) {
        SCOPED_TRACE(std::string(c.display.begin(), c.display.end()));
        SHFILEINFO info;
        DWORD_PTR result =
            SHGetFileInfo(c.path, 0, &info, sizeof info,
                          SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        // When an icon index is asked for, the result is the image list handle; without that flag
        // a plain 1 means success, as the next test shows.
        EXPECT_EQ(result, reinterpret_cast<DWORD_PTR>(platform::kSystemImageList));
        EXPECT_EQ(std::u16string(info.szDisplayName), c.display);
        EXPECT_EQ(info.dwAttributes, c.attributes);
        EXPECT_EQ(info.iIcon, c.icon);
    }
}

TEST_F(ShellShortcutTest, FileInfoFromAttributesAloneAndItsFailures) {
    SHFILEINFO info;
    // The generic icons, without looking at the device.
    ASSERT_NE(SHGetFileInfo(u"\\none\\x", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                            SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_OPENICON),
              0u);
    // The directory attribute picks the folder icon and SHGFI_OPENICON its open form, though \none
    // does not exist.
    EXPECT_EQ(info.iIcon, platform::kIconOpenFolder);
    ASSERT_EQ(SHGetFileInfo(u"\\none\\x.lnk", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                            SHGFI_USEFILEATTRIBUTES | SHGFI_ATTRIBUTES | SHGFI_DISPLAYNAME),
              1u);
    // The link attribute follows from the .lnk suffix of the name, as no file is there to read.
    EXPECT_EQ(info.dwAttributes, SFGAO_LINK | SFGAO_FILESYSTEM);
    EXPECT_EQ(std::u16string(info.szDisplayName), u"x");

    // Without SHGFI_USEFILEATTRIBUTES the path must exist.
    EXPECT_EQ(SHGetFileInfo(u"\\none.txt", 0, &info, sizeof info, SHGFI_DISPLAYNAME), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHGetFileInfo(u"\\Windows", 0, &info, sizeof info, SHGFI_ICON), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The structure size is one byte short, which is refused although \Windows itself can be
    // described.
    EXPECT_EQ(SHGetFileInfo(u"\\Windows", 0, &info, sizeof info - 1, SHGFI_DISPLAYNAME), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With the backslash this makes 301 characters, more than a path may have. It fails even where
    // the device is not consulted.
    std::u16string longName = u"\\" + std::u16string(300, u'a');
    EXPECT_EQ(
        SHGetFileInfo(longName.c_str(), 0, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_DISPLAYNAME),
        0u);
}

// The last argument decides whether a missing folder is created. With FALSE the call for the
// startup folder fails, and with TRUE the same call makes it on the host and succeeds.
TEST_F(ShellShortcutTest, SpecialFoldersAreMadeWhenAsked) {
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(std::u16string(path), u"\\My Documents");
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, CSIDL_STARTUP, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_STARTUP, TRUE));
    EXPECT_EQ(std::u16string(path), u"\\Windows\\StartUp");
    EXPECT_TRUE(std::filesystem::is_directory(Host("Windows/StartUp")));
    // A standard folder that has been deleted is made again on request, not just one that was
    // never there.
    std::filesystem::remove_all(Host("My Documents"));
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE));
    EXPECT_TRUE(std::filesystem::is_directory(Host("My Documents")));
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PROGRAM_FILES, TRUE));
    EXPECT_EQ(std::u16string(path), u"\\Program Files");
    // An unknown folder number is an invalid parameter, even when creation is allowed.
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x7777, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
