// Loading a text file into a multi-line EDIT control and saving it back.
#include <gtest/gtest.h>

#include <string>

#include "common/file_utils.h"
#include "platform/controls.h"
#include "platform/user.h"
#include "tests/common/host_file_size_limit.h"
#include "tests/common/temp_device_root.h"

namespace {

// Gives each test a fresh multi-line control without a parent, on top of the temporary device
// root.
class EditTextFile : public TempDeviceRoot {
  protected:
    void SetUp() override {
        TempDeviceRoot::SetUp();
        edit_ = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 200, 200,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(edit_, nullptr);
    }
    // Tears down in the reverse order of SetUp: the control goes before the device root.
    void TearDown() override {
        DestroyWindow(edit_);
        TempDeviceRoot::TearDown();
    }
    std::u16string Text() const {
        // The reported length leaves out the terminator, so one unit is added for it. The resize
        // below then cuts the text to the count really copied.
        std::u16string text(size_t(GetWindowTextLengthW(edit_)) + 1, u'\0');
        text.resize(size_t(GetWindowTextW(edit_, text.data(), int(text.size()))));
        return text;
    }
    HWND edit_ = nullptr;
};

TEST_F(EditTextFile, LoadsBigEndianAndUtf8FilesLineByLine) {
    // The same three lines as UTF-16 big-endian with CR LF, and as UTF-8 with mixed line ends.
    WriteHostFile("\\My Documents\\be.txt", std::string("\xFE\xFF\0a\0\r\0\n\0\xE9\0\r\0\n\0c", 17));
    WriteHostFile("\\My Documents\\u8.txt", "a\n\xC3\xA9\r\nc");
    for (const char16_t* path : {u"\\My Documents\\be.txt", u"\\My Documents\\u8.txt"}) {
        // Each load starts from an empty control, so the text compared comes from one file.
        SetWindowTextW(edit_, u"");
        EXPECT_EQ(LoadTextFile(path, AppendLineToEdit, edit_), 1);
        EXPECT_EQ(Text(), u"a\r\n\u00E9\r\nc");
    }
}

TEST_F(EditTextFile, SavesUtf8LinesSeparatedByCrLf) {
    // Covers an empty line in the middle and letters that take two bytes each in UTF-8. The last
    // line gets no CR LF of its own.
    SetWindowTextW(edit_, u"first\r\n\r\nd\u00E9j\u00E0 vu");
    ASSERT_TRUE(SaveEditToFile(edit_, u"\\My Documents\\memo.txt"));
    EXPECT_EQ(ReadHostFile("\\My Documents\\memo.txt"), "first\r\n\r\nd\xC3\xA9j\xC3\xA0 vu");
    // Saving an empty control must also shorten the file written just before to nothing.
    SetWindowTextW(edit_, u"");
    ASSERT_TRUE(SaveEditToFile(edit_, u"\\My Documents\\memo.txt"));
    EXPECT_EQ(ReadHostFile("\\My Documents\\memo.txt"), "");
}

TEST_F(EditTextFile, AFailedSaveLeavesTheOldFileIntact) {
    const std::string old = "the old memo\r\n";
    WriteHostFile("\\My Documents\\memo.txt", old);
    // 3000 units make 3000 bytes in UTF-8, three times the limit below, so the write cannot
    // finish.
    SetWindowTextW(edit_, std::u16string(3000, u'x').c_str());

    // The host refuses to grow any file past 1000 bytes: the write fails part way.
    BOOL ok;
    {
        // Lives just for this block, so the checks below run after it is gone.
        HostFileSizeLimit limit(1000);
        // Without a working limit the save could succeed and the test would show nothing.
        ASSERT_TRUE(limit.Active());
        ok = SaveEditToFile(edit_, u"\\My Documents\\memo.txt");
    }

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadHostFile("\\My Documents\\memo.txt"), old);
    // The unfinished text must not stay behind under the "~new" name either.
    EXPECT_FALSE(std::filesystem::exists(Host("\\My Documents\\memo.txt~new")));
}

}  // namespace
