// The macro manager on the test device: the two modes (a path only from Run, never when
// managing), new macros kept when saved and gone when their editor is cancelled, folders,
// clone, rename (the extension kept), move and delete on disk, and the dialog's picture.
#include "tools/macros/macro_manager_dialog.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/tree_view.h"
#include "tests/common/file_views/tree_dialog_items.h"
#include "tests/common/kit/window_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

constexpr LPCWSTR kMacroFolder = u"\\My Documents\\Pelicanterm\\macro";
constexpr WORD kNewFolder = 1270, kNewMacro = 1272, kClone = 1281, kEdit = 1282, kRename = 1283, kMove = 1284,
               kDelete = 1285, kRun = 1290;

class MacroManagerDialogTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        fs::create_directories(Host("lab"));
        Write("lab/login.txt", "#waitfor \"login: \"\r\nuser\r\n");
        Write("uptime.txt", "uptime\r\n");
    }
    std::string Host(const std::string& name) const {
        return device_.Root() + "/My Documents/Pelicanterm/macro/" + name;
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Host(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every file and folder below the macro folder, relative, folders ending with '/'.
    std::set<std::string> Entries() const {
        std::set<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(Host("")))
            out.insert(fs::relative(entry.path(), Host("")).string() + (entry.is_directory() ? "/" : ""));
        return out;
    }
    void Select(const char16_t* path, int32_t kind) {
        ASSERT_TRUE(dialog_.tree.SelectPath(path, kind, false)) << std::string(path, path + 3);
        ASSERT_TRUE(RunUntilIdle());
    }
    void Command(WORD id) {
        SendMessageW(dialog_.window, WM_COMMAND, id, 0);
        ASSERT_TRUE(RunUntilIdle());
    }
    // The label edit a new, cloned or renamed item opens, typed and ended with Enter.
    void FinishLabelEdit(const char16_t* name) {
        HWND edit = reinterpret_cast<HWND>(SendMessageW(dialog_.tree.window, TVM_GETEDITCONTROL, 0, 0));
        ASSERT_TRUE(edit);
        SetWindowTextW(edit, name);
        PressKey(VK_RETURN);
        ASSERT_TRUE(RunUntilIdle());
    }
    bool RunKeyEnabled() const {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_STATE;
        SendMessageW(dialog_.menuBar, TB_GETBUTTONINFO, kRun, reinterpret_cast<LPARAM>(&info));
        return info.fsState & TBSTATE_ENABLED;
    }
    // The context menu's items at the selection, as the popup menu listed them.
    std::u16string ContextMenu() {
        device_.Script().CancelPopupMenu();
        SendMessageW(dialog_.tree.window, WM_KEYDOWN, VK_RETURN, 0);
        RunUntilIdle();
        const std::vector<std::u16string> asked = device_.Script().Asked();
        return asked.empty() ? u"" : asked.back();
    }
    // The memo editor's answer: text typed and saved, or cancelled without a change.
    void AnswerEditor(const char16_t* typed) {
        device_.Script().AnswerDialog(IDCANCEL, [typed](HWND memo) {
            if (!typed) return;
            SetFocus(GetDlgItem(memo, 100));
            platform::testing::TypeText(typed);
            RunUntilIdle();
            SendMessageW(memo, WM_COMMAND, IDOK, 0);
        });
    }

    IDvMacroManagerDialog dialog_;
};

TEST_F(MacroManagerDialogTest, RunGivesTheChosenMacrosPathOnlyForAMacro) {
    WhenShown([&](HWND) {
        EXPECT_EQ(platform::SoftKeyTexts(dialog_.menuBar), (std::vector<std::u16string>{u"Run", u"Menu"}));
        Select(u"lab", kFolderTreeFolder);
        EXPECT_FALSE(RunKeyEnabled());
        Command(kRun);  // a folder runs nothing
        EXPECT_NE(ContextMenu().find(u"Rename"), std::u16string::npos);
        Select(u"lab\\login", kFolderTreeFile);
        EXPECT_TRUE(RunKeyEnabled());
        EXPECT_EQ(ContextMenu().find(u"Run"), 0u) << std::string(ContextMenu().begin(), ContextMenu().end());
        ASSERT_TRUE(platform::PressSoftKey(0));
        RunUntilIdle();
    });
    EXPECT_EQ(dialog_.Run(owner_, kMacroFolder, u"\\My Documents"), IDOK);
    EXPECT_EQ(std::u16string(dialog_.result.Text()), u"\\My Documents\\Pelicanterm\\macro\\lab\\login.txt");
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(MacroManagerDialogTest, ManagingOffersNoRunAndGivesNoPath) {
    dialog_.manageOnly = true;
    WhenShown([&](HWND) {
        EXPECT_EQ(platform::SoftKeyTexts(dialog_.menuBar), (std::vector<std::u16string>{u"New", u"Menu"}));
        Select(u"uptime", kFolderTreeFile);
        EXPECT_EQ(ContextMenu().find(u"Run"), std::u16string::npos);
        Command(kRun);
    });
    EXPECT_EQ(dialog_.Run(owner_, kMacroFolder, u"\\My Documents"), IDCANCEL);
    EXPECT_EQ(dialog_.result.length, 0);
}

TEST_F(MacroManagerDialogTest, TheFileOperationsChangeTheMacroFolder) {
    WhenShown([&](HWND) {
        // A new macro whose editor is cancelled leaves nothing; a saved one takes its name.
        Select(u"lab", kFolderTreeFolder);
        AnswerEditor(nullptr);
        Command(kNewMacro);
        AnswerEditor(u"echo saved");
        Command(kNewMacro);
        FinishLabelEdit(u"saved");
        // One saved empty is no file, and no item is left for it.
        device_.Script().AnswerDialog(IDCANCEL, [](HWND memo) {
            SetFocus(GetDlgItem(memo, 100));
            platform::testing::TypeText(u"x");
            PressKey(VK_BACK);
            RunUntilIdle();
            SendMessageW(memo, WM_COMMAND, IDOK, 0);
        });
        Select(u"lab", kFolderTreeFolder);
        Command(kNewMacro);
        EXPECT_FALSE(dialog_.tree.SelectPath(u"lab\\New Macro", kFolderTreeFile, false));
        // Edit opens the macro in the editor.
        Select(u"uptime", kFolderTreeFile);
        AnswerEditor(u"w; ");
        Command(kEdit);
        Command(kClone);
        FinishLabelEdit(u"uptime copy");
        Select(u"", kFolderTreeRoot);
        Command(kNewFolder);
        FinishLabelEdit(u"spare");
        // Move the copy into the new folder, delete the login macro after its question.
        Select(u"uptime copy", kFolderTreeFile);
        device_.Script().AnswerDialog(IDCANCEL, [](HWND picker) {
            // The picker opens at the item's folder, the root; the destination is chosen there.
            ASSERT_TRUE(SelectRootChild(FindDialogTree(picker), u"spare"));
            SendMessageW(picker, WM_COMMAND, IDOK, 0);
        });
        Command(kMove);
        Select(u"lab\\login", kFolderTreeFile);
        device_.Script().AnswerMessageBox(IDYES);
        Command(kDelete);
        Select(u"lab\\saved", kFolderTreeFile);
        Command(kRename);
        FinishLabelEdit(u"renamed");
    });
    dialog_.manageOnly = true;
    dialog_.Run(owner_, kMacroFolder, u"\\My Documents");
    EXPECT_EQ(Entries(), (std::set<std::string>{"lab/", "lab/renamed.txt", "spare/", "uptime.txt", "spare/uptime copy.txt"}))
        << Read("uptime.txt");
    EXPECT_EQ(Read("lab/renamed.txt"), "echo saved");
    EXPECT_EQ(Read("uptime.txt"), "w; uptime\r\n");
}

TEST_F(MacroManagerDialogTest, Picture) {
    WhenShown([&](HWND) {
        Select(u"lab\\login", kFolderTreeFile);
        ExpectScreenMatches("macro_manager", "tools");
    });
    dialog_.Run(owner_, kMacroFolder, u"\\Storage Card");
}

}  // namespace
