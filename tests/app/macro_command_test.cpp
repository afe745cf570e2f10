// The run-macro command on a connected session: the macro picked in the macro manager plays on
// the session's runner, a running macro is replaced only after Yes, and a macro file that cannot
// be read is reported and leaves no runner.
#include <string>

#include "app/command_ids.h"
#include "common/kit/message_box_layout.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/common/file_views/tree_dialog_items.h"

namespace {

using platform::testing::RunUntilIdle;

class MacroCommandTest : public ConnectedAppTest {
  protected:
    void SetUp() override {
        ConnectedAppTest::SetUp();
        MakeFile(u"\\My Documents\\Pelicanterm\\macro\\hello.txt");  // and its folders
        WriteMacro(u"hello", "#send hello\n#waitfor never\n");
        WriteMacro(u"held", "#send held\n");
    }
    static void WriteMacro(const std::u16string& name, const std::string& text) {
        const std::u16string path = u"\\My Documents\\Pelicanterm\\macro\\" + name + u".txt";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    // The run-mode manager answered with Run on the macro of that name.
    void AnswerManagerWithRun(const std::u16string& name) {
        device_.Script().AnswerDialog(IDCANCEL, [name](HWND manager) {
            ASSERT_TRUE(SelectRootChild(FindDialogTree(manager), name));
            RunUntilIdle();
            ASSERT_TRUE(platform::PressSoftKey(0));
            RunUntilIdle();
        });
    }
};

TEST_F(MacroCommandTest, TheChosenMacroRunsAndReplacesARunningOneOnlyAfterYes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    AnswerManagerWithRun(u"hello");
    Command(IDM_RUN_MACRO);
    EXPECT_EQ(ReceivedUntil("hello"), "hello");
    IDvMacroRunner* running = app_->host.session->macroRunner;
    ASSERT_NE(running, nullptr);  // waiting for a text that never comes

    // No keeps it, and no manager opens.
    std::u16string question;
    device_.Script().AnswerDialog(IDNO, [&](HWND box) {
        WCHAR text[256] = {};
        GetWindowTextW(GetDlgItem(box, kSheetTextId), text, 256);
        question = text;
    });
    Command(IDM_RUN_MACRO);
    EXPECT_EQ(app_->host.session->macroRunner, running);
    EXPECT_EQ(question, u"Macro already in progress. Abort? ");

    // Yes stops it; the next macro cannot be read (another program holds it) and is reported.
    HANDLE held = CreateFileW(u"\\My Documents\\Pelicanterm\\macro\\held.txt", GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    device_.Script().AnswerDialog(IDYES);
    AnswerManagerWithRun(u"held");
    device_.Script().AnswerMessageBox(IDOK);
    Command(IDM_RUN_MACRO);
    CloseHandle(held);
    EXPECT_EQ(app_->host.session->macroRunner, nullptr);
    const std::u16string reported = device_.Script().Asked().back();
    EXPECT_NE(reported.find(u"Failed to read from file.\n(\\My Documents\\Pelicanterm\\macro\\held.txt)"),
              std::u16string::npos)
        << std::string(reported.begin(), reported.end());
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

}  // namespace
