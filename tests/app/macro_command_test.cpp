// The run-macro command on a connected session: the macro picked in the macro manager plays on
// the session's runner, a running macro is replaced only after Yes, and a macro file that cannot
// be read is reported and leaves no runner.
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "common/kit/message_box_layout.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/common/file_views/tree_dialog_items.h"
#include "tools/buttons/button_actions.h"
#include "tools/buttons/hardware_button_map.h"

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

// The keybar's macro menu (Right in the popup keybar) and a button that runs a macro: a chosen
// file plays as the run-macro command plays it, asking before it replaces a running macro and
// reporting a file it cannot read.
TEST_F(MacroCommandTest, TheMacroMenusOfTheKeybarAndOfAButtonAskAndReportAsTheCommandDoes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    app_->options.defaults.block.optionFlags &= uint16_t(~OPTION_USE_SLIDING_KEYBAR);
    auto button = std::make_unique<IDvHardwareButtonMap>();
    button->keyCode = 0xC1;
    button->action = BUTTON_ACTION_MACRO_MENU;
    app_->options.hardwareButtons = std::move(button);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The menu lists held.txt (1) and hello.txt (2).
    // Each opener queues the answers of what the menu's choice brings after its own.
    using Answers = std::function<void()>;
    const std::function<void(const Answers&)> openers[] = {
        [&](const Answers& answers) {
            device_.Script().AnswerDialog(IDCANCEL, [](HWND) {
                ASSERT_TRUE(RunUntilIdle());
                platform::testing::PressKey(VK_RIGHT);
                RunUntilIdle();
            });
            answers();
            Command(IDM_KEYBAR);
        },
        [&](const Answers& answers) {
            answers();
            SendMessageW(app_->mainWindow, WM_KEYUP, 0xC1, 0);
            RunUntilIdle();
        },
    };
    // Whether a modal asked since `from` showed the text.
    const auto askedSince = [&](size_t from, const std::u16string& text) {
        const std::vector<std::u16string> asked = device_.Script().Asked();
        for (size_t i = from; i < asked.size(); ++i)
            if (asked[i].find(text) != std::u16string::npos) return true;
        return false;
    };
    for (size_t opener = 0; opener < std::size(openers); ++opener) {
        SCOPED_TRACE(opener);
        const auto& open = openers[opener];
        open([&] { device_.Script().AnswerPopupMenu(2); });
        ASSERT_EQ(device_.Script().Pending(), 0u);
        EXPECT_EQ(ReceivedUntil("hello"), "hello");
        IDvMacroRunner* running = app_->host.session->macroRunner;
        ASSERT_NE(running, nullptr);

        // No keeps the running macro.
        std::u16string question;
        open([&] {
            device_.Script().AnswerPopupMenu(2);
            device_.Script().AnswerDialog(IDNO, [&](HWND box) {
                WCHAR text[256] = {};
                GetWindowTextW(GetDlgItem(box, kSheetTextId), text, 256);
                question = text;
            });
        });
        EXPECT_EQ(app_->host.session->macroRunner, running);
        EXPECT_EQ(question, u"Macro already in progress. Abort? ");

        // Yes stops it; a file that cannot be read is reported and leaves no runner.
        const size_t before = device_.Script().Asked().size();
        HANDLE held = CreateFileW(u"\\My Documents\\Pelicanterm\\macro\\held.txt", GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        open([&] {
            device_.Script().AnswerPopupMenu(1);
            device_.Script().AnswerDialog(IDYES);
            device_.Script().AnswerMessageBox(IDOK);
        });
        CloseHandle(held);
        EXPECT_EQ(device_.Script().Pending(), 0u);
        EXPECT_EQ(app_->host.session->macroRunner, nullptr);
        EXPECT_TRUE(askedSince(before, u"Failed to read from file.\n(\\My Documents\\Pelicanterm\\macro\\held.txt)"));
    }
}

}  // namespace
