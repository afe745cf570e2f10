// The memo dialog on a real device root: a file is loaded, edited and saved through the
// replacing write; an empty memo removes its file; Cancel asks before changes are lost; a file
// that cannot be read is never saved over; and the line mode.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/kit/memo_dialog.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "tests/common/host_file_size_limit.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

// Drives the memo dialog over real files and checks both the editor and what is left on disk. A
// test prepares a file with Write, queues a step with WhenShown and calls Run, which returns once
// the memo has ended; the step works on the edit through Text, Type and SoftKey. Message boxes
// that come up on the way need their answers scripted beforehand, and TimesAsked counts them
// later. Read then shows whether the file was replaced or left alone.
class MemoDialogTest : public KitDeviceTest {
  protected:
    // The dialog knows the same file as "\My Documents\" plus the name. Going through the host
    // path lets a test prepare and check files without the code under test.
    std::filesystem::path Host(const std::string& name) const {
        return std::filesystem::path(device_.Root()) / "My Documents" / name;
    }
    // Binary mode keeps CR LF pairs as given. The stream is a temporary, so the file is closed
    // when the statement ends.
    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(Host(name), std::ios::binary) << content;
    }
    // A missing file also reads as an empty string, so tests that expect no file ask for its
    // existence instead.
    std::string Read(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // How many of the modals asked so far showed `text`.
    size_t TimesAsked(const std::u16string& text) {
        // A modal counts once, however often the text occurs in it.
        size_t times = 0;
        for (const std::u16string& asked : device_.Script().Asked())
            times += asked.find(text) != std::u16string::npos;
        return times;
    }
    static HWND Edit(HWND dialog) { return GetDlgItem(dialog, 100); }
    static std::u16string Text(HWND dialog) {
        // Room for 255 characters and the terminator; a longer text would be cut, which is why the
        // 3000-character test asks for the length instead.
        WCHAR text[256] = {};
        GetWindowTextW(Edit(dialog), text, 256);
        return text;
    }
    // Typed keys go to the window with the focus, so the edit gets it first. The caret is not
    // moved: the text lands wherever it stands.
    static void Type(HWND dialog, const std::u16string& text) {
        SetFocus(Edit(dialog));
        platform::testing::TypeText(text);
        RunUntilIdle();
    }
    // Key 0 is Save or Done, key 1 is Cancel. The queue is drained so that the command has run
    // before the caller looks at the result.
    static void SoftKey(int index) {
        platform::PressSoftKey(index);
        RunUntilIdle();
    }
};

TEST_F(MemoDialogTest, EditsAFileAndSavesIt) {
    Write("router.txt", "first line\r\nsecond");
    IDvMemoDialog memo;
    memo.caption = u"Memo";
    memo.filePath = u"\\My Documents\\router.txt";
    IDvWideString caption;
    memo.BuildCaption(caption);
    EXPECT_EQ(std::u16string(caption.Text()), u"router | Memo");
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), u"first line\r\nsecond");
        EXPECT_EQ(platform::SoftKeyTexts(memo.menuBar), (std::vector<std::u16string>{u"Save", u"Cancel"}));
        // The caret of a freshly loaded memo stands at the start, so the file becomes "new first
        // line" with its second line and CR LF untouched.
        Type(dialog, u"new ");
        SoftKey(0);
    });
    EXPECT_EQ(memo.Run(owner_), IDOK);
    EXPECT_EQ(Read("router.txt"), "new first line\r\nsecond");
}

TEST_F(MemoDialogTest, AnEmptyMemoIsNoFile) {
    // A file that does not exist opens empty, without a message, and an empty save makes none.
    IDvMemoDialog missing;
    missing.filePath = u"\\My Documents\\none.txt";
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), u"");
        // An x typed and deleted again leaves the memo empty after an edit, so Save has been
        // through a change and must still create nothing.
        Type(dialog, u"x");
        platform::testing::PressKey(VK_BACK);
        RunUntilIdle();
        SoftKey(0);
    });
    EXPECT_EQ(missing.Run(owner_), IDOK);
    EXPECT_FALSE(std::filesystem::exists(Host("none.txt")));

    // Clearing every line of a memo and saving removes its file.
    Write("old.txt", "old memo");
    IDvMemoDialog cleared;
    cleared.filePath = u"\\My Documents\\old.txt";
    WhenShown([&](HWND dialog) {
        SetFocus(Edit(dialog));
        // A range from 0 to -1 selects the whole text, which a single Delete then removes.
        SendMessageW(Edit(dialog), EM_SETSEL, 0, -1);
        platform::testing::PressKey(VK_DELETE);
        RunUntilIdle();
        EXPECT_EQ(Text(dialog), u"");
        SoftKey(0);
    });
    EXPECT_EQ(cleared.Run(owner_), IDOK);
    EXPECT_FALSE(std::filesystem::exists(Host("old.txt")));
}

TEST_F(MemoDialogTest, CancelAsksBeforeChangesAreLost) {
    Write("keep.txt", "kept");
    IDvMemoDialog memo;
    memo.filePath = u"\\My Documents\\keep.txt";
    WhenShown([&](HWND dialog) {
        Type(dialog, u"typed");
        // The answer must be scripted before the soft key, because the question is asked and
        // answered inside SoftKey. No keeps the memo open, Yes lets the second Cancel end it.
        device_.Script().AnswerMessageBox(IDNO);
        SoftKey(1);
        EXPECT_TRUE(IsWindow(dialog));
        device_.Script().AnswerMessageBox(IDYES);
        SoftKey(1);
    });
    EXPECT_EQ(memo.Run(owner_), IDCANCEL);
    EXPECT_EQ(Read("keep.txt"), "kept");
    EXPECT_EQ(TimesAsked(u"Discard changes?"), 2u);
}

TEST_F(MemoDialogTest, AFileThatCannotBeReadIsNeverSavedOver) {
    Write("locked.txt", "precious");
    // Held open without sharing: the memo cannot open it.
    HANDLE holder = CreateFileW(u"\\My Documents\\locked.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    IDvMemoDialog memo;
    memo.filePath = u"\\My Documents\\locked.txt";
    device_.Script().AnswerMessageBox(IDOK);
    // The load fails before the memo can be used, so this step must not run; if it does, the test
    // fails.
    WhenShown([](HWND) { ADD_FAILURE() << "the memo stayed open"; });
    EXPECT_EQ(memo.Run(owner_), IDCANCEL);
    // The handle stays open across Run, since closing it earlier would let the memo read the file.
    CloseHandle(holder);
    EXPECT_EQ(Read("locked.txt"), "precious");
    // The message names the file without its folder.
    EXPECT_EQ(TimesAsked(u"Failed to read from file 'locked.txt'!"), 1u);
}

TEST_F(MemoDialogTest, AFailedSaveKeepsTheOldFileAndTheEditor) {
    Write("memo.txt", "the old memo");
    IDvMemoDialog memo;
    memo.filePath = u"\\My Documents\\memo.txt";
    WhenShown([&](HWND dialog) {
        SetWindowTextW(Edit(dialog), std::u16string(3000, u'x').c_str());
        // Setting the text from code clears the edit's modified flag, so it is set by hand to make
        // the text count as a change.
        SendMessageW(Edit(dialog), EM_SETMODIFY, TRUE, 0);
        device_.Script().AnswerMessageBox(IDOK);
        {
            // The host refuses to grow any file past 1000 bytes.
            HostFileSizeLimit limit(1000);
            // Without an active limit the save would go through. With it, 3000 letters of at least
            // one byte each cannot fit into 1000 bytes.
            ASSERT_TRUE(limit.Active());
            SoftKey(0);
        }
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(GetWindowTextLengthW(Edit(dialog)), 3000);  // the text stays for another try
        EXPECT_EQ(TimesAsked(u"Failed to create or write to file!"), 1u);
    });
    EXPECT_EQ(memo.Run(owner_), IDCANCEL);
    // The failed write must leave the old content complete, neither cut short nor mixed with the
    // new text.
    EXPECT_EQ(Read("memo.txt"), "the old memo");
}

TEST_F(MemoDialogTest, LineModeKeepsEveryLineAndATrailingEmptyOne) {
    IDvStringArray lines;
    lines.Add(u"one");
    lines.Add(u"two");
    IDvMemoDialog memo;
    memo.caption = u"Commands";
    // The memo works on the caller's array and Done writes the edited lines back into it, so the
    // array must outlive Run.
    memo.lines = &lines;
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), u"one\r\ntwo");
        EXPECT_EQ(platform::SoftKeyTexts(memo.menuBar), (std::vector<std::u16string>{u"Done", u"Cancel"}));
        SetFocus(Edit(dialog));
        // "one", CR LF and "two" are 3 + 2 + 3 = 8 characters, so 8 is the end of the text and
        // Enter there opens an empty third line.
        SendMessageW(Edit(dialog), EM_SETSEL, 8, 8);
        platform::testing::PressKey(VK_RETURN);
        RunUntilIdle();
        SoftKey(0);
    });
    EXPECT_EQ(memo.Run(owner_), IDOK);
    // Asserted, because the items read below exist only if the count is 3.
    ASSERT_EQ(lines.count, 3);
    EXPECT_EQ(std::u16string(lines.items[1]), u"two");
    EXPECT_EQ(std::u16string(lines.items[2]), u"");
}

// BuildCaption needs the two fields and no window, so no device is set up. The name is what
// follows the last backslash, cut at its last dot: "b.c.txt" gives "b.c". Without a backslash the
// extension stays, as in "plain.txt". An empty name, as from ".txt", or a null path leaves the
// caption alone, without the separator.
TEST(MemoCaption, FromTheFileName) {
    struct Case {
        LPCWSTR path;
        LPCWSTR caption;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"\\a\\b.c.txt", u"Memo", u"b.c | Memo"},
        {u"\\a\\noext", u"Memo", u"noext | Memo"},
        {u"plain.txt", u"Memo", u"plain.txt | Memo"},
        {u"\\a\\.txt", u"Memo", u"Memo"},
        {nullptr, u"Memo", u"Memo"},
    };
    for (const Case& c : cases) {
        IDvMemoDialog memo;
        memo.filePath = c.path;
        memo.caption = c.caption;
        IDvWideString out;
        memo.BuildCaption(out);
        EXPECT_EQ(std::u16string(out.Text()), c.expected);
    }
}

}  // namespace
