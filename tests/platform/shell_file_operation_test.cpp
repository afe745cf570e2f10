/*
 * Drives SHFileOperationW through copy, move, rename and delete, and checks the files that result
 * on the host. Tests create files with WriteHost, name them to the shell by device paths such as
 * \src, and read the outcome back through Host. Run builds the argument lists, makes the call and
 * leaves the aborted flag in aborted_, which the next Run overwrites. Confirmation questions go to
 * an Answers object, which has to be alive while the operation runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "platform/shell.h"
#include "platform/user.h"
#include "tests/platform/files_fixture.h"

namespace {

namespace fs = std::filesystem;

// Message-box answers in order; every question asked is kept.
class Answers : public platform::ModalAnswerSource {
  public:
    // Registers this object by address, so it must stay in place until destroyed. Two of them must
    // not overlap: the destructor of either sets the source back to null.
    explicit Answers(std::deque<INT_PTR> results) : results_(std::move(results)) {
        platform::SetModalAnswerSource(this);
    }
    ~Answers() override { platform::SetModalAnswerSource(nullptr); }
    bool NextAnswer(platform::ModalKind kind, const std::u16string& what,
                    platform::ModalAnswer* answer) override {
        EXPECT_EQ(kind, platform::ModalKind::MessageBox);
        // Recorded before the check for an empty queue, so an unanswered question still counts in
        // questions.size().
        questions.push_back(what);
        // False means no answer; the tests expect the operation to take that as a refusal.
        if (results_.empty()) return false;
        answer->result = results_.front();
        results_.pop_front();
        return true;
    }
    std::vector<std::u16string> questions;

  private:
    std::deque<INT_PTR> results_;
};

class ShellFileOperationTest : public DeviceRootTest {
  protected:
    // Runs one operation over the lists (entries separated by '|'); gives the result.
    int Run(UINT function, const std::u16string& from, const std::u16string& to, FILEOP_FLAGS flags) {
        // Both lists are locals of Run because op keeps bare pointers into them for the length of
        // the call.
        std::u16string fromList = List(from), toList = List(to);
        SHFILEOPSTRUCT op{};
        op.wFunc = function;
        op.pFrom = fromList.c_str();
        // The check is on `to`, since toList holds at least one terminator and is never empty.
        op.pTo = to.empty() ? nullptr : toList.c_str();
        op.fFlags = flags;
        // Preset to TRUE, so a FALSE afterwards proves that the call wrote the field.
        op.fAnyOperationsAborted = TRUE;
        int result = SHFileOperationW(&op);
        aborted_ = op.fAnyOperationsAborted;
        // The last error has to equal the return value, on success (0) as well as on failure.
        EXPECT_EQ(GetLastError(), DWORD(result));
        return result;
    }
    // Works on its own copy of the text: "\a|\b" becomes \a, null, \b, null, and the null behind
    // c_str() ends the list.
    static std::u16string List(std::u16string text) {
        for (char16_t& c : text)
            if (c == u'|') c = 0;
        text.push_back(0);  // c_str() adds the second terminator
        return text;
    }
    bool aborted_ = false;
};

// The steps build on each other: the copy must leave \src for the move, and \moved supplies the
// files for the last two operations.
TEST_F(ShellFileOperationTest, CopiesAndMovesFoldersWithTheirContent) {
    // Created as src but passed below as \SRC, so the lookup has to ignore case.
    WriteHost(Host("src/a.txt"), "A");
    WriteHost(Host("src/sub/b.txt"), "B");
    fs::create_directories(Host("dest"));
    // An existing folder as target takes the source inside it.
    EXPECT_EQ(Run(FO_COPY, u"\\SRC", u"\\dest", 0), 0);
    EXPECT_FALSE(aborted_);
    EXPECT_EQ(ReadHost(Host("dest/src/a.txt")), "A");
    EXPECT_EQ(ReadHost(Host("dest/src/sub/b.txt")), "B");
    EXPECT_EQ(ReadHost(Host("src/sub/b.txt")), "B");
    // A missing target is the new name.
    EXPECT_EQ(Run(FO_MOVE, u"\\src", u"\\moved", 0), 0);
    EXPECT_FALSE(fs::exists(Host("src")));
    EXPECT_EQ(ReadHost(Host("moved/sub/b.txt")), "B");
    // Several sources go into one folder, which is made.
    EXPECT_EQ(Run(FO_COPY, u"\\moved\\a.txt|\\moved\\sub\\b.txt", u"\\both", 0), 0);
    EXPECT_EQ(ReadHost(Host("both/a.txt")), "A");
    EXPECT_EQ(ReadHost(Host("both/b.txt")), "B");
    // Paired targets.
    EXPECT_EQ(Run(FO_MOVE, u"\\both\\a.txt|\\both\\b.txt", u"\\x.txt|\\y.txt", FOF_MULTIDESTFILES), 0);
    // FOF_MULTIDESTFILES pairs the lists by position: a.txt, holding A, becomes x.txt and b.txt
    // becomes y.txt.
    EXPECT_EQ(ReadHost(Host("x.txt")), "A");
    EXPECT_EQ(ReadHost(Host("y.txt")), "B");
}

TEST_F(ShellFileOperationTest, ReplacingAsksAndARefusalKeepsBothFiles) {
    struct Case {
        const char* name;
        UINT function;
        FILEOP_FLAGS flags;
        std::deque<INT_PTR> answers;
        // Decides the expected result, aborted flag, content of old.txt and, for a move, whether
        // new.txt is gone.
        bool replaced;
    };
    for (const Case& c : {
             Case{"copy, no confirmation", FO_COPY, FOF_NOCONFIRMATION, {}, true},
             Case{"copy, yes", FO_COPY, 0, {IDYES}, true},
             Case{"copy, no", FO_COPY, 0, {IDNO}, false},
             Case{"copy, unanswered", FO_COPY, 0, {}, false},
             Case{"move, yes", FO_MOVE, 0, {IDYES}, true},
             Case{"move, no", FO_MOVE, FOF_SILENT, {IDNO}, false},
         }) {
        SCOPED_TRACE(c.name);
        // Both files are written again for each row, because an earlier row may have overwritten
        // old.txt or moved new.txt away.
        WriteHost(Host("new.txt"), "new");
        WriteHost(Host("old.txt"), "old");
        Answers answers(c.answers);
        int result = Run(c.function, u"\\new.txt", u"\\old.txt", c.flags);
        // Only FOF_NOCONFIRMATION drops the question; the FOF_SILENT row still expects one.
        EXPECT_EQ(answers.questions.size(), (c.flags & FOF_NOCONFIRMATION) ? 0u : 1u);
        EXPECT_EQ(result, c.replaced ? 0 : int(ERROR_CANCELLED));
        EXPECT_EQ(aborted_, !c.replaced);
        EXPECT_EQ(ReadHost(Host("old.txt")), c.replaced ? "new" : "old");
        // The source disappears only when a move went through; a copy or a refused move keeps it.
        EXPECT_EQ(fs::exists(Host("new.txt")), !c.replaced || c.function == FO_COPY);
    }
}

TEST_F(ShellFileOperationTest, MergingFoldersMovesWhatTheUserAllows) {
    WriteHost(Host("a/keep.txt"), "mine");
    WriteHost(Host("a/free.txt"), "free");
    WriteHost(Host("b/a/keep.txt"), "theirs");
    Answers answers({IDYES, IDNO});  // merge into b\a: yes; replace keep.txt: no
    // One refusal makes the call report ERROR_CANCELLED, yet free.txt, which had no counterpart in
    // b\a, stays moved: nothing is rolled back.
    EXPECT_EQ(Run(FO_MOVE, u"\\a", u"\\b", 0), int(ERROR_CANCELLED));
    EXPECT_EQ(answers.questions.size(), 2u);
    EXPECT_EQ(ReadHost(Host("b/a/free.txt")), "free");
    EXPECT_EQ(ReadHost(Host("b/a/keep.txt")), "theirs");
    // The refused file stays where it was, with its folder.
    EXPECT_EQ(ReadHost(Host("a/keep.txt")), "mine");
    EXPECT_FALSE(fs::exists(Host("a/free.txt")));
}

TEST_F(ShellFileOperationTest, RenameNeverReplaces) {
    WriteHost(Host("a.pel"), "a");
    WriteHost(Host("b.txt"), "b");
    // FOF_NOCONFIRMATION does not let a rename overwrite another file.
    EXPECT_EQ(Run(FO_RENAME, u"\\a.pel", u"\\b.txt", FOF_NOCONFIRMATION), int(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadHost(Host("b.txt")), "b");
    // With case ignored, the target name finds the source itself, which must not count as an
    // existing file.
    EXPECT_EQ(Run(FO_RENAME, u"\\a.pel", u"\\A.PEL", 0), 0);  // a change of case
    EXPECT_EQ(ReadHost(Host("A.PEL")), "a");
    EXPECT_EQ(Run(FO_RENAME, u"\\A.PEL", u"\\c.pel", 0), 0);
    EXPECT_EQ(ReadHost(Host("c.pel")), "a");
    EXPECT_FALSE(fs::exists(Host("A.PEL")));
}

TEST_F(ShellFileOperationTest, DeletesFoldersButNotWhatALinkLeadsTo) {
    WriteHost(Host("kept/precious.txt"), "p");
    WriteHost(Host("gone/sub/x.txt"), "x");
    // Made read-only below; the delete has to remove it all the same.
    WriteHost(Host("gone/ro.txt"), "r");
    ::chmod(Host("gone/ro.txt").c_str(), 0444);
    // The target is relative to gone/sub: two levels up is the device root, then kept.
    fs::create_directory_symlink("../../kept", Host("gone/sub/link"));
    Answers answers({});
    EXPECT_EQ(Run(FO_DELETE, u"\\gone", u"", 0), int(ERROR_CANCELLED));  // the unanswered question is a no
    EXPECT_TRUE(fs::exists(Host("gone/sub/x.txt")));
    EXPECT_EQ(Run(FO_DELETE, u"\\gone", u"", FOF_NOCONFIRMATION | FOF_ALLOWUNDO), 0);
    EXPECT_FALSE(fs::exists(Host("gone")));
    EXPECT_EQ(ReadHost(Host("kept/precious.txt")), "p");
    // The first Run asked once; the second, with FOF_NOCONFIRMATION, added nothing.
    EXPECT_EQ(answers.questions.size(), 1u);
}

TEST_F(ShellFileOperationTest, CopyDoesNotFollowFolderLinks) {
    WriteHost(Host("tree/f.txt"), "f");
    fs::create_directory_symlink("..", Host("tree/up"));  // would copy without end
    EXPECT_EQ(Run(FO_COPY, u"\\tree", u"\\copy", 0), 0);
    EXPECT_EQ(ReadHost(Host("copy/f.txt")), "f");
    // fs::exists follows links, and a copied ".." link would resolve to the folder above, so this
    // rules out a copied link as well as a copied folder.
    EXPECT_FALSE(fs::exists(Host("copy/up")));
}

TEST_F(ShellFileOperationTest, RefusesWhatWouldLoseData) {
    WriteHost(Host("f.txt"), "data");
    WriteHost(Host("d/inner.txt"), "i");
    // A folder named f.txt inside e: copying \f.txt to \e would land on it, which the "file over
    // folder" row needs.
    fs::create_directories(Host("e/f.txt"));
    struct Case {
        const char* name;
        UINT function;
        std::u16string from, to;
        int result;
    };
    for (const Case& c : {
             Case{"copy onto itself", FO_COPY, u"\\f.txt", u"\\F.TXT", int(ERROR_ALREADY_EXISTS)},
             Case{"folder into itself", FO_COPY, u"\\d", u"\\d\\deeper", int(ERROR_ACCESS_DENIED)},
             Case{"move folder into itself", FO_MOVE, u"\\d", u"\\D\\deeper", int(ERROR_ACCESS_DENIED)},
             Case{"file over folder", FO_COPY, u"\\f.txt", u"\\e", int(ERROR_ALREADY_EXISTS)},
             Case{"dot-dot", FO_COPY, u"\\f.txt", u"\\d\\..\\d", int(ERROR_INVALID_NAME)},
             Case{"missing source", FO_MOVE, u"\\none.txt", u"\\x.txt", int(ERROR_FILE_NOT_FOUND)},
             Case{"no target", FO_COPY, u"\\f.txt", u"", int(ERROR_INVALID_PARAMETER)},
             Case{"unknown function", 9, u"\\f.txt", u"\\g.txt", int(ERROR_INVALID_PARAMETER)},
             Case{"read-only program folder", FO_COPY, u"\\f.txt", u"\\Program Files\\Pelicanterm\\f.txt",
                  int(ERROR_ACCESS_DENIED)},
         }) {
        SCOPED_TRACE(c.name);
        // No row can be refused through a question, as confirmation is off. The rows share one set
        // of files, so the checks below also show that the next row starts from an unchanged tree.
        EXPECT_EQ(Run(c.function, c.from, c.to, FOF_NOCONFIRMATION), c.result);
        EXPECT_EQ(ReadHost(Host("f.txt")), "data");
        EXPECT_EQ(ReadHost(Host("d/inner.txt")), "i");
        EXPECT_FALSE(fs::exists(Host("d/deeper")));
    }
}

}  // namespace
