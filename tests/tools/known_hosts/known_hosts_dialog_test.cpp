// The known-hosts manager on the test device: both files listed in host order, a row deleted
// after its question, Save rewriting both files (lines that make no row kept), a failed save
// that leaves both files as they were, a load failure, and the dialog's picture.
#include "tools/known_hosts/known_hosts_dialog.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/kit/message_box_layout.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/common/kit/window_test_support.h"
#include "tests/tools/known_hosts/known_host_fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

// Runs the dialog against files in the test device's folder and checks its list, its questions and
// the bytes left on disk. A test writes the files, registers a WhenShown callback, queues the
// answers for the boxes it expects and then calls Run; the callback works the dialog while Run is
// active. Answers are queued in the order the windows appear, so moving one changes which window
// it meets. The input files end their lines with a bare LF while Save writes CR LF, so the line
// ends also tell whether a file was rewritten.
constexpr LPCWSTR kFolder = u"\\My Documents\\Pelicanterm\\ssh";

class KnownHostsDialogTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        // The folder must exist before Write is called, because an output stream does not create
        // missing folders.
        fs::create_directories(Host(""));
        rsa_ = KnownHostFixture("rsa1024.b64");
        dsa_ = KnownHostFixture("dsa1024.b64");
        ssh1_ = KnownHostFixture("ssh1_rsa1024.txt");
    }
    // Gives the path on the machine running the test for a file that the dialog reaches through
    // kFolder.
    std::string Host(const std::string& name) const {
        return device_.Root() + "/My Documents/Pelicanterm/ssh/" + name;
    }
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the dialog opens the file. Binary mode keeps the line ends as given.
        std::ofstream(Host(name), std::ios::binary) << text;
    }
    // A missing file reads as an empty string, the same as an empty file.
    std::string Read(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Two SSH2 hosts, one on port 2222, an address with both files' keys, a comment and a
    // damaged entry.
    void WriteBothFiles() {
        ssh2_ = "zeta.example ssh-rsa " + rsa_ + "\n[srv]:2222 ssh-rsa " + rsa_ + "\n# kept comment\n" +
                "broken ssh-rsa " + KnownHostFixture("rsa_truncated.b64") + "\n10.0.0.1 ssh-dss " + dsa_ +
                "\n";
        // Kept without a line end, so a test can add LF for the untouched file or CR LF for the
        // rewritten one.
        ssh1Line_ = "[10.0.0.1]:2022 " + ssh1_;
        Write("known_hosts2", ssh2_);
        Write("known_hosts", ssh1Line_ + "\n");
    }

    static std::u16string Cell(HWND list, int row, int column) {
        WCHAR text[MAX_PATH] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static std::vector<std::u16string> Rows(HWND list) {
        std::vector<std::u16string> rows;
        const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            rows.push_back(Cell(list, i, 0) + u"|" + Cell(list, i, 1) + u"|" + Cell(list, i, 2));
        return rows;
    }
    static void Select(HWND list, std::vector<int> rows) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Item -1 addresses the whole list, and a zero state under this mask clears the old
        // selection and focus. Without it the row selected at the start would stay in the
        // selection and be deleted as well.
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
        for (int row : rows) {
            LVITEMW item{};
            item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        }
        RunUntilIdle();
    }
    static void Command(HWND dialog, WORD command) {
        PostMessageW(dialog, WM_COMMAND, command, 0);
        RunUntilIdle();
    }
    // The text a message box shows, without the blank the box pads its last line with.
    static std::u16string BoxText(HWND box) {
        HWND edit = GetDlgItem(box, kSheetTextId);
        // One unit more than the text length, for the terminator GetWindowTextW writes; the string
        // is then cut to the length actually copied.
        std::u16string shown(size_t(GetWindowTextLengthW(edit)) + 1, u'\0');
        shown.resize(size_t(GetWindowTextW(edit, shown.data(), int(shown.size()))));
        if (!shown.empty() && shown.back() == u' ') shown.pop_back();
        return shown;
    }
    // The next message box answers `result`; its text lands in `text`.
    void AnswerBox(int result, std::u16string* text) {
        // The callback runs later, inside Run, so `text` must point to a string that outlives that
        // call.
        device_.Script().AnswerDialog(result, [text](HWND box) {
            if (text) *text = BoxText(box);
        });
    }
    // Asks for the button by its command id, and TBIF_STATE limits the answer to its state.
    static bool DeleteKeyEnabled(HWND menuBar) {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_STATE;
        SendMessageW(menuBar, TB_GETBUTTONINFO, IDM_KNOWN_HOSTS_DELETE, reinterpret_cast<LPARAM>(&info));
        return info.fsState & TBSTATE_ENABLED;
    }

    std::string rsa_, dsa_, ssh1_, ssh2_, ssh1Line_;
};

TEST_F(KnownHostsDialogTest, DeletingARowAndSavingRewritesBothFilesInListOrder) {
    WriteBothFiles();
    IDvKnownHostsDialog dialog;
    std::u16string question;
    // This body runs inside Run below, so the answer queued after it is still in place before
    // Enter brings up the question.
    WhenShown([&](HWND hwnd) {
        HWND list = dialog.list.window;
        EXPECT_EQ(Rows(list),
                  (std::vector<std::u16string>{
                      u"10.0.0.1||DSA / 1024 bits / SSH2", u"10.0.0.1|2022|RSA1 / 1024 bits / SSH1",
                      u"srv|2222|RSA / 1024 bits / SSH2", u"zeta.example||RSA / 1024 bits / SSH2"}));
        // The fingerprint is plain ASCII, so widening it character by character gives the same
        // text.
        EXPECT_EQ(Cell(list, 2, 3), std::u16string(kRsaFingerprint.begin(), kRsaFingerprint.end()));
        // The first row starts selected and focused, with the list focused.
        EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED | LVNI_FOCUSED), 0);
        EXPECT_EQ(GetFocus(), list);
        EXPECT_TRUE(DeleteKeyEnabled(dialog.menuBar));
        // Row 2 is srv on port 2222, so Enter must act on the selection made here and not on the
        // first row.
        Select(list, {2});
        PressKey(VK_RETURN);
        RunUntilIdle();
        EXPECT_EQ(Rows(list).size(), 3u);
        Command(hwnd, IDM_KNOWN_HOSTS_SAVE);
    });
    AnswerBox(IDYES, &question);
    EXPECT_EQ(dialog.Run(owner_, kFolder), IDOK);
    const std::string fingerprint(kRsaFingerprint);
    // A port other than 22 follows the host in parentheses; a host on port 22 is named without
    // one.
    EXPECT_EQ(question, u"Delete srv(2222) / RSA / 1024 bits / SSH2 / " +
                            std::u16string(fingerprint.begin(), fingerprint.end()) + u" ?");
    // Rows in list order, then the lines that made no row; every line ends with CR LF.
    EXPECT_EQ(Read("known_hosts2"), "10.0.0.1 ssh-dss " + dsa_ + "\r\nzeta.example ssh-rsa " + rsa_ +
                                        "\r\n# kept comment\r\nbroken ssh-rsa " +
                                        KnownHostFixture("rsa_truncated.b64") + "\r\n");
    // No row of this file was deleted, yet its line end changed from LF to CR LF: one deletion
    // makes Save rewrite both files.
    EXPECT_EQ(Read("known_hosts"), ssh1Line_ + "\r\n");
}

TEST_F(KnownHostsDialogTest, SaveWithoutDeleteAndCancelAfterDeleteLeaveTheFiles) {
    WriteBothFiles();
    // Both passes must leave the files as they were, so the second can use them without writing
    // them again.
    for (const bool deleteFirst : {false, true}) {
        IDvKnownHostsDialog dialog;
        std::u16string question;
        WhenShown([&](HWND hwnd) {
            if (deleteFirst) {
                // Two rows from the same file, the first and the last. With more than one
                // selected, the question gives their number instead of a description.
                Select(dialog.list.window, {0, 3});
                Command(hwnd, IDM_KNOWN_HOSTS_DELETE);
                EXPECT_EQ(Rows(dialog.list.window).size(), 2u);
                Command(hwnd, IDCANCEL);
            } else {
                Command(hwnd, IDM_KNOWN_HOSTS_SAVE);
            }
        });
        // Only the deleting pass brings up a question, so only that pass queues an answer.
        if (deleteFirst) AnswerBox(IDYES, &question);
        EXPECT_EQ(dialog.Run(owner_, kFolder), deleteFirst ? IDCANCEL : IDOK);
        if (deleteFirst) {
            EXPECT_EQ(question, u"Delete selected 2 items?");
        }
        // The bare LF line ends are still there, so Save with nothing deleted did not write the
        // files again.
        EXPECT_EQ(Read("known_hosts2"), ssh2_);
        EXPECT_EQ(Read("known_hosts"), ssh1Line_ + "\n");
    }
}

TEST_F(KnownHostsDialogTest, AnsweringNoKeepsTheRowsAndAnEmptyListDisablesDelete) {
    // The known_hosts file is not created here, so the dialog also has to open with one of its two
    // files missing.
    Write("known_hosts2", "[srv]:2222 ssh-rsa " + rsa_ + "\n");
    IDvKnownHostsDialog dialog;
    WhenShown([&](HWND hwnd) {
        // The first Enter is answered No and keeps the row, the second is answered Yes and removes
        // it; both answers are queued below in that order.
        PressKey(VK_RETURN);
        RunUntilIdle();
        EXPECT_EQ(Rows(dialog.list.window).size(), 1u);
        PressKey(VK_RETURN);
        RunUntilIdle();
        EXPECT_EQ(Rows(dialog.list.window).size(), 0u);
        EXPECT_FALSE(DeleteKeyEnabled(dialog.menuBar));
        // IDOK saves as well: the one line of known_hosts2 is gone from disk afterwards.
        Command(hwnd, IDOK);
    });
    AnswerBox(IDNO, nullptr);
    AnswerBox(IDYES, nullptr);
    EXPECT_EQ(dialog.Run(owner_, kFolder), IDOK);
    EXPECT_EQ(Read("known_hosts2"), "");
    EXPECT_EQ(Read("known_hosts"), "");
}

TEST_F(KnownHostsDialogTest, HoldingTheStylusOnARowAsksToDeleteThatRow) {
    WriteBothFiles();
    IDvKnownHostsDialog dialog;
    std::u16string question;
    WhenShown([&](HWND hwnd) {
        HWND list = dialog.list.window;
        // LVM_GETITEMRECT reads the wanted part from the left field before it fills the rectangle,
        // so LVIR_LABEL has to be set there first.
        RECT row{LVIR_LABEL, 0, 0, 0};
        // Row 3 is zeta.example, while the selection starts on row 0, so the question shows that
        // the row under the stylus is the one taken.
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row)));
        POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        // The rectangle is in the list's own coordinates, while the pen is placed on the screen.
        ClientToScreen(list, &at);
        platform::testing::PenDown(at.x, at.y);
        // Moves the manual clock past the hold time instead of waiting. It has to happen between
        // pen down and pen up, or the touch would count as a short tap.
        platform::AdvanceManualClock(platform::kTapAndHoldMs);
        RunUntilIdle();
        platform::testing::PenUp(at.x, at.y);
        RunUntilIdle();
        EXPECT_EQ(Rows(list), (std::vector<std::u16string>{u"10.0.0.1||DSA / 1024 bits / SSH2",
                                                           u"10.0.0.1|2022|RSA1 / 1024 bits / SSH1",
                                                           u"srv|2222|RSA / 1024 bits / SSH2"}));
        Command(hwnd, IDM_KNOWN_HOSTS_SAVE);
    });
    AnswerBox(IDYES, &question);
    EXPECT_EQ(dialog.Run(owner_, kFolder), IDOK);
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the question and leaves out the fingerprint.
    EXPECT_EQ(question.rfind(u"Delete zeta.example / RSA / 1024 bits / SSH2 / ", 0), 0u);
    EXPECT_EQ(Read("known_hosts2").find("zeta.example"), std::string::npos);
}

TEST_F(KnownHostsDialogTest, AFailedSaveLeavesBothFilesAndRetryWritesThem) {
    WriteBothFiles();
    // Cancel comes first because it leaves both files intact, and the Retry pass then starts from
    // the same contents.
    for (const int answer : {IDCANCEL, IDRETRY}) {
        // The second file's temporary name is taken by a folder: its write fails.
        fs::create_directories(Host("known_hosts2~new"));
        IDvKnownHostsDialog dialog;
        std::u16string failure;
        WhenShown([&](HWND hwnd) {
            // Row 1 is the only row from known_hosts, so a successful save empties that file while
            // known_hosts2 keeps its lines.
            Select(dialog.list.window, {1});
            Command(hwnd, IDM_KNOWN_HOSTS_DELETE);
            Command(hwnd, IDM_KNOWN_HOSTS_SAVE);
        });
        AnswerBox(IDYES, nullptr);
        device_.Script().AnswerDialog(answer, [&](HWND box) {
            failure = BoxText(box);
            // Checked while the failure box is still open: the first file must not have been
            // replaced although only the second one's write is blocked.
            EXPECT_EQ(Read("known_hosts2"), ssh2_);
            EXPECT_EQ(Read("known_hosts"), ssh1Line_ + "\n");
            // Frees the temporary name before the box is answered, so that Retry can succeed.
            // After Cancel it also lets the check for leftover temporary files hold.
            fs::remove(Host("known_hosts2~new"));
        });
        EXPECT_EQ(dialog.Run(owner_, kFolder), answer == IDRETRY ? IDOK : IDCANCEL);
        EXPECT_EQ(failure,
                  u"Saving known host list failed! Please make sure you have enough free storage space "
                  u"and proper write-permission.");
        if (answer == IDCANCEL) {
            EXPECT_EQ(Read("known_hosts2"), ssh2_);
            EXPECT_EQ(Read("known_hosts"), ssh1Line_ + "\n");
        } else {
            EXPECT_EQ(Read("known_hosts"), "");  // its one row was deleted
            EXPECT_NE(Read("known_hosts2").find("srv"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(Host("known_hosts~new")));
        EXPECT_FALSE(fs::exists(Host("known_hosts2~new")));
    }
}

TEST_F(KnownHostsDialogTest, AFileThatCannotBeReadEndsTheDialogAfterItsMessage) {
    WriteBothFiles();
    // A share mode of 0 keeps others from opening the file while this handle is open, so it has to
    // stay open until Run has returned.
    HANDLE held = CreateFileW(u"\\My Documents\\Pelicanterm\\ssh\\known_hosts2", GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::u16string message;
    // The load message appears before the dialog's own turn in the script, so its answer is queued
    // first.
    AnswerBox(IDOK, &message);
    device_.Script().AnswerDialog(IDCANCEL);  // the dialog, which ends at once
    IDvKnownHostsDialog dialog;
    EXPECT_EQ(dialog.Run(owner_, kFolder), IDCANCEL);
    CloseHandle(held);
    EXPECT_EQ(message,
              u"Loading known host list failed! Please check the known host files in "
              u"'\\My Documents\\Pelicanterm\\ssh' and try again.");
    EXPECT_EQ(Read("known_hosts2"), ssh2_);
}

TEST_F(KnownHostsDialogTest, Picture) {
    WriteBothFiles();
    IDvKnownHostsDialog dialog;
    // Taken before any input, so the picture shows the list as it opens, with its first row
    // selected.
    WhenShown([&](HWND) { ExpectScreenMatches("known_hosts", "tools"); });
    dialog.Run(owner_, kFolder);
}

}  // namespace
