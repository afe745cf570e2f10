// The upload and download dialogs over a Telnet-like session on the headless device: the mode
// they preselect and read back from file.transfer.inx, the items each mode shows, the SSH2-only
// warning, the remote folder a host request presets, the file list, and the transfers and
// settings an OK leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_views/file_browser_dialog.h"
#include "platform/shell.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/text.h"
#include "platform/user.h"
#include "terminal/links/link.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/session/terminal_session.h"
#include "tests/platform/font_test_support.h"
#include "transfer/dialogs/download_dialog.h"
#include "transfer/dialogs/transfer_dialog_texts.h"
#include "transfer/dialogs/upload_dialog.h"

namespace {

using platform::testing::RunUntilIdle;

// Drives both dialogs the way a user would and checks what they show, how they end and what they
// leave in the settings file. Each test passes Run a function that is called once the dialog is
// up; it chooses modes, fills items and presses OK through window messages. Answers for nested
// boxes and dialogs must be scripted before the press that opens them, because that press returns
// only after they have closed. Settings travel between dialogs through the file or through a
// shared IDvTransferSettings.
constexpr LPCWSTR kSettingsPath = u"\\Windows\\file.transfer.inx";
// A dialog still open once the queue is idle ends with this, which no ending of its own gives.
constexpr INT_PTR kStillOpen = 99;

// Claims to have sent all it is given. A test clears connected to let the link drop while a dialog
// is open; IsOpen stays true even then.
class ConnectedLink : public IDvLink {
  public:
    int Send(const BYTE*, int length) override { return length; }
    bool IsConnected() override { return connected; }
    bool IsOpen() override { return true; }
    bool connected = true;
};

class UploadDownloadDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_.screen = new IDvScreenData_TextTerm(nullptr);
        session_.link = &link_;
        // The session type matters: on Telnet, OK with SSH2 Remote Copy brings the warning instead
        // of a transfer.
        session_.linkType = LINK_TELNET;
        session_.connected = 1;
    }
    // The link is a member of the fixture, so it is taken out of the session before the session is
    // destroyed.
    void TearDown() override { session_.link = nullptr; }

    // Searches the grid by item id. In these tests 6420 is the mode, 6421 the local folder, 6422
    // the file name, 6423 the upload's remote folder, 6424 the download's, 6425 the file list and
    // 6431 the overwrite choice. The result is null when the grid has no root or no such item.
    static IDvPropertyGridItem* Item(IDvGridDialog& dialog, int32_t id) {
        return dialog.grid.root ? dialog.grid.root->Find(id, nullptr, true) : nullptr;
    }
    // Gives the value as display text, for example ZModem for the mode and not its number.
    static std::u16string Text(IDvGridDialog& dialog, int32_t id) {
        IDvWideString text;
        if (IDvPropertyGridItem* item = Item(dialog, id)) item->GetValueText(text);
        return text.Text();
    }
    // An item that is absent and one that cannot be selected count alike, so the tests do not
    // depend on how a dialog takes an item away.
    static bool Hidden(IDvGridDialog& dialog, int32_t id) {
        IDvPropertyGridItem* item = Item(dialog, id);
        return item == nullptr || !item->IsSelectable();
    }
    // Chooses the mode as the grid's choice popup does.
    static void ChooseMode(IDvGridDialog& dialog, int mode) {
        IDvPropertyGridItem* item = Item(dialog, 6420);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_NE(item, nullptr);
        item->GetChoiceList(false)->SelectValue(mode);
        // Sent by hand because the value was selected from code. SendMessageW returns after the
        // dialog has handled the change, so the items can be checked at once.
        SendMessageW(dialog.window, WM_GRID_NOTIFY, GRIDN_CHANGED, reinterpret_cast<LPARAM>(item));
    }
    // Whatever box or dialog OK opens runs inside SendMessageW. RunUntilIdle then deals with
    // messages still left in the queue.
    static void PressOk(IDvGridDialog& dialog) {
        SendMessageW(dialog.window, WM_COMMAND, IDOK, 0);
        RunUntilIdle();
    }
    // Writes through a settings object of its own, so a test must construct the settings it passes
    // to a dialog after this call.
    void Store(LPCWSTR element, LPCWSTR attribute, LPCWSTR value) {
        IDvTransferSettings settings(kSettingsPath);
        settings.Element(element, true)->SetAttribute(attribute, value);
        settings.Save();
    }
    // Reads the file by its host path below the device's root, so the checks see what was really
    // saved and not what an object holds in memory. A missing file gives an empty string.
    std::string Stored() const {
        std::ifstream file(std::filesystem::path(device_.Root()) / "Windows" / "file.transfer.inx");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Counts over all boxes since the device was made, not just those of the latest dialog.
    size_t TimesAsked(const std::u16string& text) {
        size_t times = 0;
        for (const std::u16string& asked : device_.Script().Asked())
            times += asked.find(text) != std::u16string::npos;
        return times;
    }
    // Runs a dialog with `drive` once it is shown; the end code.
    template <class Dialog>
    INT_PTR Run(Dialog& dialog, std::function<void(Dialog&)> drive, IDvTransferSettings& settings,
                LPCWSTR requestFolder = nullptr) {
        dialog.session = &session_;
        dialog.requestFolder = requestFolder;
        dialog.settings = &settings;
        // The script has to be in place before Run, which blocks until the dialog ends. If drive
        // leads to an ending, Run returns that code; otherwise it returns kStillOpen.
        device_.Script().AnswerDialog(kStillOpen, [&](HWND) { drive(dialog); });
        return dialog.Run(nullptr);
    }

    // Declared first and so destroyed last, after the session and the link.
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    ConnectedLink link_;
    IDvTerminalSession session_;
};

TEST_F(UploadDownloadDialogsTest, TheStoredModeIsReadWithoutCaseAndAnUnknownOneKeepsZmodem) {
    struct Case {
        LPCWSTR stored;
        std::u16string download;
        std::u16string upload;
    };
    // Raw data tells the two dialogs apart: upload offers that mode, while download does not know
    // it and stays at ZModem, as both do for Kermit.
    const Case cases[] = {
        {u"", u"ZModem", u"ZModem"},
        {u"zmodem", u"ZModem", u"ZModem"},
        {u"xmodem-1K", u"XModem-1K", u"XModem-1K"},
        {u"XMODEM", u"XModem", u"XModem"},
        {u"raw data", u"ZModem", u"Raw Data"},
        {u"Kermit", u"ZModem", u"ZModem"},
    };
    // Both elements are stored before the settings are constructed. OK is never pressed, so
    // neither dialog's end code matters here.
    for (const Case& c : cases) {
        Store(u"Common/Download", u"Mode", c.stored);
        Store(u"Common/Upload", u"Mode", c.stored);
        IDvTransferSettings settings(kSettingsPath);
        std::u16string download, upload;
        IDvDownloadDialog downloadDialog;
        Run<IDvDownloadDialog>(
            downloadDialog, [&](IDvDownloadDialog& d) { download = Text(d, 6420); }, settings);
        IDvUploadDialog uploadDialog;
        Run<IDvUploadDialog>(
            uploadDialog, [&](IDvUploadDialog& d) { upload = Text(d, 6420); }, settings);
        EXPECT_EQ(download, c.download) << std::string(c.stored, c.stored + lstrlenW(c.stored));
        EXPECT_EQ(upload, c.upload) << std::string(c.stored, c.stored + lstrlenW(c.stored));
    }
}

TEST_F(UploadDownloadDialogsTest, EachDownloadModeShowsItsItemsAndOverwriteIsForcedForXmodem) {
    // Stored as off, so that the change XMODEM forces can be seen.
    Store(u"Common/Download", u"Overwrite", u"0");
    IDvTransferSettings settings(kSettingsPath);
    IDvDownloadDialog dialog;
    Run<IDvDownloadDialog>(
        dialog,
        [&](IDvDownloadDialog& d) {
            EXPECT_EQ(platform::SoftKeyTexts(d.menuBar), (std::vector<std::u16string>{u"Start", u"Cancel"}));
            struct Case {
                int mode;
                bool fileName, remote, overwriteReadOnly;
            };
            // ZMODEM comes again after XMODEM to show that the file name item goes away and
            // overwrite can be edited again. The number goes from 0 to 1 at the second row and is
            // still 1 at the third, where the item is no longer read-only.
            const Case cases[] = {
                {TRANSFER_MODE_ZMODEM, false, false, false},  {TRANSFER_MODE_XMODEM, true, false, true},
                {TRANSFER_MODE_ZMODEM, false, false, false},  {TRANSFER_MODE_SCP, false, true, false},
                {TRANSFER_MODE_XMODEM_1K, true, false, true},
            };
            // Checked before any mode is chosen, to show that the stored 0 was read.
            EXPECT_EQ(Item(d, 6431)->value.number, 0);
            for (size_t i = 0; i < std::size(cases); ++i) {
                const Case& c = cases[i];
                ChooseMode(d, c.mode);
                EXPECT_EQ(!Hidden(d, 6422), c.fileName) << c.mode;
                EXPECT_EQ(!Hidden(d, 6424), c.remote) << c.mode;
                EXPECT_EQ(!Hidden(d, 6425), c.remote) << c.mode;
                EXPECT_EQ(Item(d, 6431)->IsReadOnly(), c.overwriteReadOnly) << c.mode;
                // Off at first; once forced on by another mode it stays on.
                EXPECT_EQ(Item(d, 6431)->value.number, i == 0 ? 0 : 1) << c.mode;
            }
        },
        settings);
}

TEST_F(UploadDownloadDialogsTest, SshTwoRemoteCopyInATelnetSessionWarnsAndTheDialogStays) {
    IDvTransferSettings settings(kSettingsPath);
    // The dialogs are separate types, so each has its own branch; the end code is checked for both
    // below.
    for (bool upload : {false, true}) {
        INT_PTR end;
        if (upload) {
            IDvUploadDialog dialog;
            end = Run<IDvUploadDialog>(
                dialog,
                [&](IDvUploadDialog& d) {
                    ChooseMode(d, TRANSFER_MODE_SCP);
                    device_.Script().AnswerMessageBox(IDOK);
                    PressOk(d);
                },
                settings);
            EXPECT_EQ(dialog.transfer, nullptr);
        } else {
            IDvDownloadDialog dialog;
            end = Run<IDvDownloadDialog>(
                dialog,
                [&](IDvDownloadDialog& d) {
                    ChooseMode(d, TRANSFER_MODE_SCP);
                    device_.Script().AnswerMessageBox(IDOK);
                    PressOk(d);
                },
                settings);
            EXPECT_EQ(dialog.transfer, nullptr);
        }
        // This code can come only from the script, so it proves that OK did not end the dialog.
        EXPECT_EQ(end, kStillOpen) << upload;
    }
    // One warning for each dialog, as the count runs on across the loop.
    EXPECT_EQ(TimesAsked(u"[ SSH2 Remote Copy ] can only be used in SSH2 sessions."), 2u);
}

TEST_F(UploadDownloadDialogsTest, AHostRequestSelectsRemoteCopyWithItsFolder) {
    // Differs from the requested folder, so the first two dialogs show that the request wins over
    // the screen.
    session_.screen->remoteFolder.Assign(u"/from/screen", -1);
    IDvTransferSettings settings(kSettingsPath);
    IDvDownloadDialog download;
    Run<IDvDownloadDialog>(
        download,
        [&](IDvDownloadDialog& d) {
            EXPECT_EQ(Text(d, 6420), u"SSH2 Remote Copy");
            EXPECT_EQ(Text(d, 6424), u"/srv/asked");
        },
        settings, u"/srv/asked");
    IDvUploadDialog upload;
    Run<IDvUploadDialog>(
        upload,
        [&](IDvUploadDialog& d) {
            EXPECT_EQ(Text(d, 6420), u"SSH2 Remote Copy");
            EXPECT_EQ(Text(d, 6423), u"/srv/asked");
        },
        settings, u"/srv/asked");
    // Without a request: the screen's remote folder, and the mode stays.
    IDvDownloadDialog plain;
    // Shares its settings with the two dialogs before it. Those selected Remote Copy but were
    // never confirmed with OK, so the mode is still ZModem.
    Run<IDvDownloadDialog>(
        plain,
        [&](IDvDownloadDialog& d) {
            EXPECT_EQ(Text(d, 6420), u"ZModem");
            EXPECT_EQ(Text(d, 6424), u"/from/screen");
        },
        settings);
}

TEST_F(UploadDownloadDialogsTest, TheFileListIsEditedAsLinesAndShownQuoted) {
    IDvTransferSettings settings(kSettingsPath);
    IDvDownloadDialog dialog;
    Run<IDvDownloadDialog>(
        dialog,
        [&](IDvDownloadDialog& d) {
            EXPECT_EQ(Text(d, 6425), u"");
            // Must be scripted before the pick is sent, since the memo dialog opens and closes
            // within that SendMessageW.
            device_.Script().AnswerDialog(kStillOpen, [&](HWND memo) {
                // Typed text goes to the window with the focus, so the memo's edit field needs it
                // first.
                SetFocus(GetDlgItem(memo, 100));
                // The carriage return starts a second line, giving the entries a"b and c. The grid
                // then shows them quoted, with the inner quote escaped.
                platform::testing::TypeText(u"a\"b\rc");
                RunUntilIdle();
                platform::PressSoftKey(0);
                RunUntilIdle();
            });
            SendMessageW(d.window, WM_GRID_NOTIFY, GRIDN_PICK_VALUE, reinterpret_cast<LPARAM>(Item(d, 6425)));
            EXPECT_EQ(Text(d, 6425), u"\"a\\\"b\",\"c\"");
        },
        settings);
    // The dialog keeps the entries as a list of two; the quoted line is only how they are shown.
    EXPECT_EQ(dialog.fileNames.count, 2);
}

TEST_F(UploadDownloadDialogsTest, XmodemNeedsAFileNameThenOkMakesTheDownloadAndSavesTheChoices) {
    IDvTransferSettings settings(kSettingsPath);
    IDvDownloadDialog dialog;
    const INT_PTR end = Run<IDvDownloadDialog>(
        dialog,
        [&](IDvDownloadDialog& d) {
            ChooseMode(d, TRANSFER_MODE_XMODEM);
            std::u16string caption;
            // The caption is read from the box's window while it is still up, as it is gone once
            // PressOk returns.
            device_.Script().AnswerMessageBox(IDOK, [&](HWND box) {
                WCHAR text[64] = {};
                GetWindowTextW(box, text, 64);
                caption = text;
            });
            // The file name is still empty, so this OK brings the message and the dialog stays
            // open for the second one.
            PressOk(d);
            EXPECT_EQ(TimesAsked(u"Please enter a file name for saving received data."), 1u);
            EXPECT_EQ(caption, u"XModem | File Transfer");
            Item(d, 6422)->SetValueText(u"got.bin");
            // Neither new nor deeper exists yet; OK has to create both levels.
            Item(d, 6421)->SetText(u"\\My Documents\\new\\deeper");
            PressOk(d);
        },
        settings);
    // Stops here if the dialog ended any other way, as the lines below use the transfer.
    ASSERT_EQ(end, IDOK);
    ASSERT_NE(dialog.transfer, nullptr);
    EXPECT_EQ(dialog.transfer->mode, TRANSFER_MODE_XMODEM);
    EXPECT_EQ(std::u16string(dialog.transfer->localFolder.Text()), u"\\My Documents\\new\\deeper");
    EXPECT_TRUE(
        std::filesystem::is_directory(std::filesystem::path(device_.Root()) / "My Documents/new/deeper"));
    // The transfer belongs to the caller once the dialog has ended, and it is never started here.
    // The choices were already saved by OK.
    delete dialog.transfer;
    const std::string stored = Stored();
    // Overwrite was never touched in this test; it is stored as 1 because XMODEM forces it on.
    for (const char* expected :
         {"Mode=\"XModem\"", "Overwrite=\"1\"", "Item1=\"got.bin\"", "Item1=\"\\My Documents\\new\\deeper\""})
        EXPECT_NE(stored.find(expected), std::string::npos) << expected << " in " << stored;

    // The next dialog proposes them.
    IDvTransferSettings again(kSettingsPath);
    IDvDownloadDialog next;
    Run<IDvDownloadDialog>(
        next,
        [&](IDvDownloadDialog& d) {
            EXPECT_EQ(Text(d, 6420), u"XModem");
            EXPECT_EQ(Text(d, 6422), u"got.bin");
            EXPECT_EQ(Text(d, 6421), u"\\My Documents\\new\\deeper");
        },
        again);
}

TEST_F(UploadDownloadDialogsTest, ALinkGoneMeanwhileEndsTheDialogWithoutATransfer) {
    IDvTransferSettings settings(kSettingsPath);
    IDvDownloadDialog dialog;
    const INT_PTR end = Run<IDvDownloadDialog>(
        dialog,
        [&](IDvDownloadDialog& d) {
            // Cleared only after the dialog is shown, so the loss is noticed at OK. The dialog
            // then ends with IDCANCEL and not with kStillOpen.
            link_.connected = false;
            PressOk(d);
        },
        settings);
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_EQ(dialog.transfer, nullptr);
}

TEST_F(UploadDownloadDialogsTest, UploadNextBrowsesLocalFilesBackStaysAndStartMakesTheTransfer) {
    // The host side of the device's \My Documents. The files must be there before the browser
    // lists the folder.
    const std::filesystem::path documents = std::filesystem::path(device_.Root()) / "My Documents";
    std::filesystem::create_directories(documents / "sub");
    std::ofstream(documents / "b.txt") << "b";
    std::ofstream(documents / "a.txt") << "a";
    IDvTransferSettings settings(kSettingsPath);
    IDvUploadDialog dialog;
    const INT_PTR end = Run<IDvUploadDialog>(
        dialog,
        [&](IDvUploadDialog& d) {
            EXPECT_EQ(platform::SoftKeyTexts(d.menuBar), (std::vector<std::u16string>{u"Next", u"Cancel"}));
            EXPECT_TRUE(Hidden(d, 6423));
            // Back from the browser keeps this dialog.
            device_.Script().AnswerDialog(4);
            PressOk(d);
            // Back must leave the same window alive, because the second OK below is pressed on it.
            // A failure leaves only this function, not the test.
            ASSERT_TRUE(IsWindow(d.window));
            // Start with a folder and both files checked: ZMODEM sends no folders.
            device_.Script().AnswerDialog(kStillOpen, [&](HWND browser) {
                // The window's user data holds the dialog as an IDvDialog pointer. It is cast back
                // to that type first and then down to the browser, so that the compiler can adjust
                // the address if the base does not lie at the start.
                auto* self = static_cast<IDvFileBrowserDialog*>(
                    reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(browser, DWL_USER)));
                EXPECT_EQ(platform::SoftKeyTexts(self->menuBar)[0], u"Start");
                // Checks sub as well as the two files, which is what brings the message about
                // folders.
                self->list.CheckAll();
                device_.Script().AnswerMessageBox(IDOK);
                platform::PressSoftKey(0);
                RunUntilIdle();
            });
            PressOk(d);
        },
        settings);
    ASSERT_EQ(end, IDOK);
    // The message does not stop the upload: it appears once and the transfer is made all the same.
    EXPECT_EQ(TimesAsked(u"Selected file transfer mode does *not* support sending folders."), 1u);
    ASSERT_NE(dialog.transfer, nullptr);
    EXPECT_EQ(dialog.transfer->mode, TRANSFER_MODE_ZMODEM);
    EXPECT_EQ(dialog.transfer->upload, 1);
    delete dialog.transfer;
    const std::string stored = Stored();
    EXPECT_NE(stored.find("Mode=\"ZModem\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("Item1=\"\\My Documents\""), std::string::npos) << stored;
}

TEST_F(UploadDownloadDialogsTest, CancelInTheUploadBrowserEndsTheDialog) {
    IDvTransferSettings settings(kSettingsPath);
    IDvUploadDialog dialog;
    const INT_PTR end = Run<IDvUploadDialog>(
        dialog,
        [&](IDvUploadDialog& d) {
            // The browser ends with 3 for Cancel, against 4 for Back in the test above. Here the
            // upload dialog must close too, with IDCANCEL.
            device_.Script().AnswerDialog(3);
            PressOk(d);
        },
        settings);
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_EQ(dialog.transfer, nullptr);
}

TEST_F(UploadDownloadDialogsTest, PicturesOfBothDialogsForRemoteCopy) {
    IDvTransferSettings settings(kSettingsPath);
    // Empties the queue before the screen is taken, so that pending painting is in the picture.
    // The name selects the stored picture and also labels the comparison.
    auto picture = [](const char* name) {
        RunUntilIdle();
        font_test::ExpectMatchesPicture(
            font_test::ScreenPicture(),
            std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/transfer/" + name + ".png",
            "PELICAN_WRITE_TRANSFER_PICTURES", name);
    };
    IDvDownloadDialog download;
    Run<IDvDownloadDialog>(
        download,
        [&](IDvDownloadDialog& d) {
            // Fills the list directly instead of through the memo dialog, so the quoted line has
            // to be built and put into the item here, and the item invalidated to be drawn again.
            d.fileNames.Add(u"notes.txt");
            d.fileNames.Add(u"src");
            IDvWideString shown;
            JoinQuotedFileList(d.fileNames, &shown);
            Item(d, 6425)->SetText(shown.Text());
            d.grid.InvalidateItem(Item(d, 6425));
            picture("download_dialog");
        },
        settings, u"/home/user");
    IDvUploadDialog upload;
    // The requested folder alone selects Remote Copy, so no mode has to be chosen for either
    // picture.
    Run<IDvUploadDialog>(
        upload, [&](IDvUploadDialog&) { picture("upload_dialog"); }, settings, u"/home/user");
}

}  // namespace
