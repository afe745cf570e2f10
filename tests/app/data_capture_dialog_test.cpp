// The session data capture dialog on the headless device: what it proposes from its settings
// file, what OK writes back and which capture file it opens, and the folder picked for it.
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "app/data_capture_dialog.h"
#include "app/settings/data_home.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/settings/property_grid.h"
#include "platform/shell.h"
#include "platform/testing/message_pump.h"
#include "terminal/screen/data_capture.h"
#include "terminal/session/terminal_session.h"
#include "tests/app/app_fixture.h"

namespace {

// Answers the capture dialog by script: a callback is queued first, then RunDataCaptureDialog runs
// and the callback reads or changes the grid's items by their ids. After OK the tests write
// through the capture that the dialog left in session_ and compare the file's bytes. The settings
// file stays on the device for the length of a test, so a later dialog in the same test proposes
// what an earlier OK wrote.
constexpr char kSettingsFile[] = "/My Documents/Pelicanterm/options/session.data.capture.inx";

class DataCaptureDialogTest : public AppTest {
  protected:
    void SetUp() override { ASSERT_TRUE(ValidateHomeFolder(app_->options.homePath, u"\\My Documents")); }

    // The dialog keeps its property grid in its window user data. The result is null when there is
    // no grid or no such id, and most callers dereference it unchecked, so a wrong id crashes the
    // test instead of failing it.
    static IDvPropertyGridItem* Item(HWND dialog, int32_t id) {
        auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        return grid && grid->root ? grid->root->Find(id, nullptr, true) : nullptr;
    }
    // A missing item and an empty value both give an empty string.
    static std::u16string Text(HWND dialog, int32_t id) {
        IDvPropertyGridItem* item = Item(dialog, id);
        IDvWideString text;
        if (item) item->GetValueText(text);
        return text.Text() ? std::u16string(text.Text()) : std::u16string();
    }
    // Reads through the host's file system below the device root, hence the forward slashes. A
    // file that does not exist gives "", the same as an empty one.
    std::string ReadFile(const std::string& path) {
        std::ifstream file(device_.Root() + path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    void WriteFile(const std::string& path, const std::string& bytes) {
        // The temporary stream replaces the old content and closes at the end of the statement, so
        // the bytes are in place when the program next opens the file.
        std::ofstream(device_.Root() + path, std::ios::binary) << bytes;
    }
    // Runs the dialog, changing the file name and the options before OK.
    bool RunWith(CaptureMode mode, LPCWSTR fileName, bool append, bool remember,
                 std::function<void(HWND)> check = nullptr) {
        // The answer must be queued before the dialog runs, because RunDataCaptureDialog returns
        // after the dialog has closed. The check comes first in the callback, so it sees the
        // proposed values and not the ones set below it. A null file name keeps the proposed one.
        device_.Script().AnswerDialog(IDOK, [&](HWND dialog) {
            if (check) check(dialog);
            if (fileName) Item(dialog, 6512)->SetText(fileName);
            Item(dialog, 6521)->value.number = append;
            Item(dialog, 6522)->value.number = remember;
        });
        return RunDataCaptureDialog(nullptr, app_->options, session_, mode);
    }

    IDvTerminalSession session_;
};

// The device has no settings file yet, so mode none falls back to "Text Only" and both options are
// off.
TEST_F(DataCaptureDialogTest, AFreshDialogProposesTextOnlyADatedNameInTheDocumentsFolder) {
    std::string proposed;
    const bool opened = RunWith(CAPTURE_NONE, nullptr, false, false, [&](HWND dialog) {
        EXPECT_EQ(Text(dialog, 6501), u"Text Only");
        EXPECT_EQ(Text(dialog, 6511), u"\\My Documents");
        const std::u16string name = Text(dialog, 6512);
        // Kept outside the callback because the dialog is gone when the capture file is looked
        // for. The name is plain ASCII, so copying it char by char loses nothing.
        proposed.assign(name.begin(), name.end());
        EXPECT_TRUE(std::regex_match(std::string(name.begin(), name.end()),
                                     std::regex(R"(session\.\d{4}-\d\d-\d\d\.\d{6}\.txt)")))
            << std::string(name.begin(), name.end());
        EXPECT_EQ(Item(dialog, 6521)->value.number, 0);
        EXPECT_EQ(Item(dialog, 6522)->value.number, 0);
    });
    ASSERT_TRUE(opened);
    ASSERT_NE(session_.capture, nullptr);
    session_.capture->AppendText("text", 4);
    // The capture is still open here, so it is flushed before the file is read.
    session_.capture->Flush();
    EXPECT_EQ(ReadFile("/My Documents/" + proposed), "text");
    // Nothing pending means that the dialog really came up and used its scripted answer.
    EXPECT_EQ(device_.Script().Pending(), 0u);
    // The dated name is not remembered.
    EXPECT_NE(ReadFile(kSettingsFile).find("FileName=\"\""), std::string::npos) << ReadFile(kSettingsFile);
}

TEST_F(DataCaptureDialogTest, OkSavesTheChoicesAndTheNextDialogProposesThem) {
    // With no settings file to read, "Raw Data" can come only from the mode the caller passed.
    ASSERT_TRUE(RunWith(CAPTURE_RAW_DATA, u"kept.log", true, true,
                        [&](HWND dialog) { EXPECT_EQ(Text(dialog, 6501), u"Raw Data"); }));
    const std::string saved = ReadFile(kSettingsFile);
    for (const char* attribute :
         {"Mode=\"Raw Data\"", "FolderPath=\"\\My Documents\"", "FileName=\"kept.log\"",
          "AppendToFileIfAlreadyExists=\"1\"", "RememberFileName=\"1\""})
        EXPECT_NE(saved.find(attribute), std::string::npos) << attribute << " in " << saved;

    // The caller's mode none takes the file's; a mode name is read ignoring case.
    WriteFile(kSettingsFile, std::regex_replace(saved, std::regex("Raw Data"), "rAW dATA"));
    // The checks see the saved 1 for both options; RunWith then sets remember to 0 before OK,
    // which is what the next step relies on.
    ASSERT_TRUE(RunWith(CAPTURE_NONE, nullptr, true, false, [&](HWND dialog) {
        EXPECT_EQ(Text(dialog, 6501), u"Raw Data");
        EXPECT_EQ(Text(dialog, 6512), u"kept.log");
        EXPECT_EQ(Item(dialog, 6521)->value.number, 1);
        EXPECT_EQ(Item(dialog, 6522)->value.number, 1);
    }));
    // Remember file name now off: the name is written empty and a dated one comes next.
    EXPECT_NE(ReadFile(kSettingsFile).find("FileName=\"\""), std::string::npos);
    // rfind with position 0 tests the prefix only: a result of 0 means that the name starts with
    // "session.". Cancel makes the call return false.
    device_.Script().AnswerDialog(
        IDCANCEL, [&](HWND dialog) { EXPECT_EQ(Text(dialog, 6512).rfind(u"session.", 0), 0u); });
    EXPECT_FALSE(RunDataCaptureDialog(nullptr, app_->options, session_, CAPTURE_NONE));
}

// Raw and text data are both offered to the capture in each row, and the mode decides which one is
// stored. Raw mode with append gives "old" and the 7 raw bytes, ESC[1m and "new"; text mode with
// append gives "oldnew".
TEST_F(DataCaptureDialogTest, TheModeAndAppendChoiceDecideWhatTheFileHolds) {
    struct Case {
        CaptureMode mode;
        bool append;
        const char* expected;
    } cases[] = {
        {CAPTURE_RAW_DATA, false, "\x1b[1mnew"},
        {CAPTURE_RAW_DATA, true, "old\x1b[1mnew"},
        {CAPTURE_TEXT_ONLY, false, "new"},
        {CAPTURE_TEXT_ONLY, true, "oldnew"},
    };
    for (const Case& c : cases) {
        // Written anew for each row, so that no output of the row before is left in the file.
        WriteFile("/My Documents/out.txt", "old");
        ASSERT_TRUE(RunWith(c.mode, u"out.txt", c.append, false));
        session_.capture->WriteRaw("\x1b[1mnew", 7);
        session_.capture->AppendText("new", 3);
        session_.capture->Flush();
        session_.capture->Stop();
        EXPECT_EQ(ReadFile("/My Documents/out.txt"), c.expected) << int(c.mode) << " append " << c.append;
    }
}

TEST_F(DataCaptureDialogTest, TheFolderPickerChoosesWhereTheFileGoes) {
    CreateDirectoryW(u"\\Storage Card", nullptr);
    // Two answers are queued in the order in which the dialogs open. The picker opens from inside
    // this callback, so the second callback runs while the first one is still waiting in
    // SendMessageW.
    device_.Script().AnswerDialog(IDOK, [&](HWND dialog) {
        auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        ASSERT_NE(grid, nullptr);
        // The pick command carries no item id, so the folder item has to be selected first.
        grid->ChangeSelection(Item(dialog, 6511));
        SendMessageW(grid->window, WM_COMMAND, MAKEWPARAM(GRID_CMD_PICK_VALUE, 0), LPARAM(grid->window));
        EXPECT_EQ(Text(dialog, 6511), u"\\Storage Card");
        Item(dialog, 6512)->SetText(u"picked.txt");
    });
    device_.Script().AnswerDialog(IDOK, [&](HWND picker) {
        // The picker keeps its object in DWL_USER, unlike the capture dialog, which has its grid
        // in GWLP_USERDATA. It opens at the folder that the grid showed.
        auto* self = reinterpret_cast<IDvFolderPickerDialog*>(GetWindowLongPtrW(picker, DWL_USER));
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(std::u16string(self->title.Text()), u"Select a folder.");
        EXPECT_EQ(std::u16string(self->tree.selectedPath.Text()), u"\\My Documents");
        ASSERT_TRUE(self->tree.SelectPath(u"\\Storage Card", kFolderTreeFolder, true));
        platform::PressSoftKey(0);
        platform::testing::RunUntilIdle();
    });
    ASSERT_TRUE(RunDataCaptureDialog(nullptr, app_->options, session_, CAPTURE_RAW_DATA));
    session_.capture->WriteRaw("abc", 3);
    // No flush here: stopping the capture must be enough to bring the bytes into the file.
    session_.capture->Stop();
    EXPECT_EQ(ReadFile("/Storage Card/picked.txt"), "abc");
    EXPECT_NE(ReadFile(kSettingsFile).find("FolderPath=\"\\Storage Card\""), std::string::npos);
}

// The typed name is joined to the proposed folder, and the subfolders in it do not exist, so the
// open fails after OK. The script records what was asked in order: entry 0 is the dialog, entry 1
// the message box with the full path.
TEST_F(DataCaptureDialogTest, AFileThatCannotBeOpenedIsReportedAndCapturesNothing) {
    device_.Script().AnswerDialog(
        IDOK, [&](HWND dialog) { Item(dialog, 6512)->SetText(u"missing\\folder\\x.txt"); });
    device_.Script().AnswerMessageBox(IDOK);
    ASSERT_FALSE(RunDataCaptureDialog(nullptr, app_->options, session_, CAPTURE_TEXT_ONLY));
    ASSERT_EQ(device_.Script().Asked().size(), 2u);
    EXPECT_NE(device_.Script().Asked()[1].find(u"File open failed!"), std::u16string::npos);
    EXPECT_NE(device_.Script().Asked()[1].find(u"(\\My Documents\\missing\\folder\\x.txt) "),
              std::u16string::npos);
}

}  // namespace
