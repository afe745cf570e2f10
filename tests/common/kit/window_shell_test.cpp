// The input-mode call, shortcut targets and resource bitmaps of the kit.
#include <string>

#include "common/kit/window_resource_bitmap.h"
#include "common/kit/window_shell.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tests/common/kit/window_test_support.h"

namespace {

class WindowShellTest : public KitDeviceTest {
  protected:
    // The ASSERT macros return from the function they stand in, which must therefore be void. A
    // failure here ends the helper, not the calling test.
    static void WriteFile(LPCWSTR path, const std::string& bytes) {
        HANDLE file =
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // The :: picks the platform's function; without it the name would find this helper.
        ASSERT_TRUE(::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        // The file was opened without sharing, so it must be closed before GetShortcutTarget can
        // read it.
        CloseHandle(file);
    }
};

TEST_F(WindowShellTest, InputModesSucceedOnlyWhenTheModeReadBackIsTheOneAsked) {
    // The device's keyboard has no keypad modes: every mode reads back as none.
    DWORD readBack = 99;
    EXPECT_EQ(SetInputMode(owner_, SHIME_MODE_NONE, &readBack), 1);
    EXPECT_EQ(readBack, SHIME_MODE_NONE);
    // The call fails because the mode read back differs from the one asked, yet it still reports
    // that mode.
    EXPECT_EQ(SetInputMode(owner_, SHIME_MODE_AMBIGUOUS, &readBack), 0);
    EXPECT_EQ(readBack, SHIME_MODE_NONE);
    // The read-back pointer is optional: with null the call still gives its result.
    EXPECT_EQ(SetInputMode(owner_, SHIME_MODE_SPELL, nullptr), 0);
}

TEST_F(WindowShellTest, ShortcutTargetsLoseTheirQuotes) {
    struct ShortcutCase {
        const char* content;
        const char16_t* target;
    };
    const ShortcutCase cases[] = {
        {"27#\"\\My Documents\\a file.txt\"", u"\\My Documents\\a file.txt"},
        {"17#\\Windows\\b.txt", u"\\Windows\\b.txt"},
    };
    for (const ShortcutCase& c : cases) {
        WriteFile(u"\\My Documents\\link.lnk", c.content);
        // The buffer is both input and output: the link's path goes in and the target replaces it,
        // hence the full kShortcutPathUnits.
        WCHAR path[kShortcutPathUnits] = u"\\My Documents\\link.lnk";
        EXPECT_TRUE(GetShortcutTarget(path)) << c.content;
        EXPECT_EQ(std::u16string(path), c.target);
    }
    WCHAR missing[kShortcutPathUnits] = u"\\My Documents\\none.lnk";
    EXPECT_FALSE(GetShortcutTarget(missing));
    // A failed call empties the buffer, so the link's own path cannot be mistaken for a target.
    EXPECT_EQ(missing[0], 0);
}

TEST_F(WindowShellTest, ResourceBitmapsAreSelectedIntoTheirOwnDC) {
    IDvResourceBitmap icons(2020);
    ASSERT_TRUE(icons.dc);
    EXPECT_EQ(GetCurrentObject(icons.dc, OBJ_BITMAP), reinterpret_cast<HGDIOBJ>(icons.bitmap));
    EXPECT_EQ(GetPixel(icons.dc, 0, 0), RGB(255, 0, 255));
    // An id without a bitmap leaves both handles null, so dc alone tells whether loading worked.
    IDvResourceBitmap missing(9999);
    EXPECT_EQ(missing.dc, nullptr);
    EXPECT_EQ(missing.bitmap, nullptr);
}

}  // namespace
