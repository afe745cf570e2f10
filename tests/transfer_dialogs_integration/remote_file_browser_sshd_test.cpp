// The SSH2 file browser and the download dialog over a session with Debian's OpenSSH server and
// its sftp-server: walking into a folder of 5,000 entries and back, downloading a file and a
// folder, uploading into the shown folder, and the dialog's SCP and ZMODEM downloads, each
// checked on disk on both sides; against a server whose SFTP answers misbehave, a link dropped
// while a listing is awaited.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_views/file_browser_dialog.h"
#include "common/file_views/folder_picker_dialog.h"
#include "platform/shell.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/modal_script.h"
#include "terminal/screen/screen_data_textterm.h"
#include "tests/platform/font_test_support.h"
#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/dialogs/download_dialog.h"
#include "transfer/dialogs/remote_file_browser.h"
#include "transfer/dialogs/transfer_notification.h"
#include "transfer/dialogs/transfer_progress_window.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::RunUntilIdle;
using transfer_test::ReadFile;
using transfer_test::TestBytes;
using transfer_test::WriteFile;

// The fixture's settings_, a second settings object in the first test and RunRemoteFileBrowser in
// the last one all open this same path, which is how one of them sees what another has stored.
constexpr LPCWSTR kSettingsPath = u"\\Windows\\file.transfer.inx";
// A dialog still open once the queue is idle ends with this, which no ending of its own gives.
constexpr INT_PTR kStillOpen = 99;
constexpr int kBigFolderEntries = 5000;

// Widens byte by byte without decoding, so it is right for plain ASCII only, which the remote
// paths passed to it must be; a UTF-8 name would come out as one unit per byte.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class RemoteFileBrowserSshdTest : public ssh_transfer::SshTransferTest {
  protected:
    // The server with its sftp-server.
    static void SetUpTestSuite() {
        std::string error;
        sshd_ = peers::Shared("sshd.sh", {"Subsystem=sftp /usr/lib/openssh/sftp-server"}, &error);
        ASSERT_NE(sshd_, nullptr) << error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    }
    void SetUp() override {
        SshTransferTest::SetUp();
        // From here on script_ answers the modal dialogs and message boxes a test opens, so each
        // answer has to be queued before the call that opens the dialog.
        platform::SetModalAnswerSource(&script_);
    }
    void TearDown() override {
        // script_ is a member and dies with the fixture, so the pointer to it is withdrawn first.
        platform::SetModalAnswerSource(nullptr);
        // An answer still queued means that a dialog or message box the test counted on never
        // opened.
        EXPECT_EQ(script_.Pending(), 0u);
        RemoveTransferNotification();
        SshTransferTest::TearDown();
    }
    // The terminal's part: a screen for the progress window to attach transfers to.
    void Attach() {
        session_.screen = new IDvScreenData_TextTerm(nullptr);
        session_.connected = 1;
        sink_->screen = session_.screen;
        sink_->progressSlot = &progressSlot_;
    }
    // Runs the transfer in the real progress window, whose modal loop nothing scripts.
    bool RunTransfer(IDvFileTransfer* transfer) {
        platform::SetModalAnswerSource(nullptr);
        const bool finished = RunTransferWithProgress(nullptr, transfer, &progressSlot_);
        // Restored before returning, so dialogs opened later in the test are scripted again.
        platform::SetModalAnswerSource(&script_);
        return finished;
    }
    // The browser over the opened source, driven by `drive` once it shows; its end code. A
    // null start is the browser's own.
    INT_PTR Browse(IDvRemoteFileBrowser& browser, LPCWSTR start,
                   std::function<void(IDvRemoteFileBrowser&)> drive) {
        browser.session = &session_;
        browser.settings = &settings_;
        IDvWideString folder(start);
        // A null start leaves the folder to GetRemoteBrowserStart, which needs the session's
        // screen, so Attach comes before Browse.
        if (start == nullptr) GetRemoteBrowserStart(session_, settings_, folder);
        if (!browser.source.Open(&session_, folder.Text())) {
            ADD_FAILURE() << "no SFTP client";
            // Zero is neither IDOK nor kStillOpen, so the caller's check of the end code fails as
            // well.
            return 0;
        }
        // Queued before Run, because Run blocks until the dialog ends and `drive` is called from
        // inside it. If `drive` ends the dialog itself, Run gives that code; otherwise it gives
        // kStillOpen.
        script_.AnswerDialog(kStillOpen, [&](HWND) { drive(browser); });
        const INT_PTR end = browser.Run(nullptr);
        // Closed only now, so `drive` can use the source even after the dialog has been ended.
        // Callers run browser.transfer after this point, with the browser's own SFTP client
        // already gone.
        browser.source.Close();
        return end;
    }
    // Compares the bare name, not the text shown for a link, and gives -1 when there is no such
    // entry.
    static int IndexOf(const IDvFileList& list, const std::u16string& name) {
        for (int i = 0; i < list.items.count; ++i)
            if (name == list.items.items[i]->name) return i;
        return -1;
    }
    // Keeps the list's own order, so comparing the result checks the sorting along with the
    // contents.
    static std::vector<std::u16string> Names(const IDvFileList& list) {
        std::vector<std::u16string> names;
        for (int i = 0; i < list.items.count; ++i) names.push_back(list.items.items[i]->name);
        return names;
    }
    // The Folder popup's Up item after the menu's initialisation.
    static bool UpGreyed(IDvRemoteFileBrowser& browser) {
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(browser.menuBar, SHCMBM_GETMENU, 0, 0));
        HMENU folder = GetSubMenu(GetSubMenu(bar, 1), 0);
        // The browser sets the item's state when the popup is about to open. Without this message
        // the state read below would not reflect the folder shown now.
        SendMessageW(browser.window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(folder), 0);
        return (GetMenuState(folder, 1350, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    // The folder picker takes `folder` and starts.
    void PickFolder(LPCWSTR folder) {
        // This only queues the answer; the picker opens later. The lambda keeps the bare pointer,
        // so the text must live until then, as a string literal does.
        script_.AnswerDialog(kStillOpen, [folder](HWND picker) {
            auto* self = static_cast<IDvFolderPickerDialog*>(
                reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(picker, DWL_USER)));
            EXPECT_EQ(std::u16string(self->title.Text()), u"Select download destination folder.");
            ASSERT_TRUE(self->tree.SelectPath(folder, kFolderTreeFolder, true));
            // The key press has to be worked off by RunUntilIdle while this handler runs, or the
            // picker would be taken as still open and end with kStillOpen.
            platform::PressSoftKey(0);
            RunUntilIdle();
        });
    }
    void Type(const std::string& text) {
        link_->Send(reinterpret_cast<const BYTE*>(text.data()), int(text.size()));
    }

    platform::testing::ModalScript script_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    IDvTransferSettings settings_{kSettingsPath};
    HWND progressSlot_ = nullptr;
};

// One pass through the whole browser: it starts in the session's remembered folder, walks by link,
// by path and by Up, checks three entries, takes a local folder from the picker and leaves a
// transfer that runs after the dialog has ended.
TEST_F(RemoteFileBrowserSshdTest, WalksIntoAFolderOf5000EntriesAndBackThenDownloadsAFileAndAFolder) {
    fs::create_directories(remote_ / "big");
    for (int i = 0; i < kBigFolderEntries; ++i)
        WriteFile(remote_ / "big" / ("entry" + std::to_string(i)), "");
    const std::string file = TestBytes(300000, 31), inner = TestBytes(5000, 32);
    WriteFile(remote_ / "f.txt", file);
    fs::create_directories(remote_ / "dir" / "sub");
    WriteFile(remote_ / "dir" / "sub" / "inner.bin", inner);
    fs::create_symlink(remote_ / "f.txt", remote_ / "lf");
    fs::create_directory_symlink(remote_ / "dir", remote_ / "ld");
    Connect();
    Attach();
    // With no start given, Browse begins in this folder. It is a field of the screen, so it can be
    // set only after Attach has made one.
    session_.screen->remoteFolder.Assign(Wide(remote_.string()).c_str(), -1);

    IDvRemoteFileBrowser browser;
    const INT_PTR end = Browse(browser, nullptr, [&](IDvRemoteFileBrowser& b) {
        IDvSftpFolderSource& list = b.source;
        EXPECT_EQ(std::u16string(list.folder.Text()), Wide(remote_.string()));
        // Folders come before files, each group by name. "ld" stands among the folders because its
        // target is one, while "lf" sorts as a file after "f.txt".
        EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"big", u"dir", u"ld", u"f.txt", u"lf"}));
        // Links show their targets; one to a folder opens like the folder.
        const IDvFileListItem* fileLink = list.Item(IndexOf(list, u"lf"));
        EXPECT_EQ(std::u16string(fileLink->Shown()), u"lf -> " + Wide((remote_ / "f.txt").string()));
        EXPECT_FALSE(fileLink->IsFolder());
        ASSERT_TRUE(list.OpenItem(IndexOf(list, u"ld")));
        // The folder shown is the link's target, not the path of "ld", so the test returns by
        // setting the path and not by going up.
        EXPECT_EQ(std::u16string(list.folder.Text()), Wide((remote_ / "dir").string()));
        ASSERT_TRUE(list.SetFolder(Wide(remote_.string()).c_str()));
        EXPECT_EQ(platform::SoftKeyTexts(b.menuBar)[0], u"Upload");
        EXPECT_FALSE(UpGreyed(b));
        ASSERT_TRUE(list.OpenItem(IndexOf(list, u"big")));
        EXPECT_EQ(std::u16string(list.folder.Text()), Wide((remote_ / "big").string()));
        // A listing this long reaches an SFTP client in several replies. The exact count shows
        // that none is lost or repeated and that "." and ".." are left out.
        EXPECT_EQ(list.items.count, kBigFolderEntries);
        ASSERT_TRUE(list.GoUp());
        EXPECT_EQ(std::u16string(list.folder.Text()), Wide(remote_.string()));
        // Going up puts the focus on the folder just left.
        EXPECT_EQ(list.FocusedIndex(), IndexOf(list, u"big"));
        list.ToggleCheck(IndexOf(list, u"dir"));
        list.ToggleCheck(IndexOf(list, u"f.txt"));
        // A link is requested by its name, never by the text shown for it.
        list.ToggleCheck(IndexOf(list, u"lf"));
        // The first soft key follows the checks: "Upload" with none, "Download" with some. IDOK
        // below acts accordingly and opens the folder picker.
        EXPECT_EQ(platform::SoftKeyTexts(b.menuBar)[0], u"Download");
        // Must come before the message below, which opens the picker and returns only once the
        // picker has ended.
        PickFolder(u"\\My Documents\\in");
        SendMessageW(b.window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(end, IDOK);
    ASSERT_NE(browser.transfer, nullptr);
    EXPECT_TRUE(RunTransfer(browser.transfer));
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\f.txt")) == file);
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\dir\\sub\\inner.bin")) == inner);
    // The link arrives as a file with its target's bytes, under the link's own name.
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\lf")) == file);
    EXPECT_EQ(platform::Notifications().size(), 1u);
    // A fresh object reads what was stored under the path, not what settings_ still holds in
    // memory.
    IDvTransferSettings stored(kSettingsPath);
    EXPECT_EQ(std::u16string(stored.FirstItem(kRemotePathHistory)), Wide(remote_.string()));
    EXPECT_EQ(std::u16string(stored.FirstItem(kDownloadLocalPath)), u"\\My Documents\\in");
}

TEST_F(RemoteFileBrowserSshdTest, UploadsALocalFileIntoTheShownFolderAndUpIsGreyedAtTheTop) {
    fs::create_directories(remote_ / "dir");
    // The server writes as the test account, which need not be the user running this test, so the
    // folder is opened to everyone.
    fs::permissions(remote_ / "dir", fs::perms::all);
    const std::string content = TestBytes(200000, 33);
    WriteHostFile("\\My Documents\\up\\u.bin", content);
    // The local file browser starts in this folder, which is why it lists exactly one file below.
    settings_.SetFirstItem(kUploadLocalPath, u"\\My Documents\\up");
    Connect();
    Attach();
    IDvRemoteFileBrowser browser;
    const INT_PTR end =
        Browse(browser, Wide((remote_ / "dir").string()).c_str(), [&](IDvRemoteFileBrowser& b) {
            // The folder is empty and nothing is checked, so IDOK means upload and opens the local
            // file browser.
            EXPECT_TRUE(b.source.items.count == 0);
            script_.AnswerDialog(kStillOpen, [&](HWND files) {
                auto* self = static_cast<IDvFileBrowserDialog*>(
                    reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(files, DWL_USER)));
                ASSERT_EQ(self->list.items.count, 1);
                self->list.ToggleCheck(0);
                platform::PressSoftKey(0);
                RunUntilIdle();
            });
            SendMessageW(b.window, WM_COMMAND, IDOK, 0);
            // The dialog ended with the transfer; the top of the tree has nothing above it.
            ASSERT_TRUE(b.source.SetFolder(u"/"));
            EXPECT_TRUE(UpGreyed(b));
        });
    ASSERT_EQ(end, IDOK);
    ASSERT_NE(browser.transfer, nullptr);
    EXPECT_TRUE(RunTransfer(browser.transfer));
    // The file is in "dir" although the list was moved to "/" before the transfer ran: the target
    // was settled when the transfer was made.
    EXPECT_TRUE(ReadFile(remote_ / "dir" / "u.bin") == content);
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\up\\u.bin")) == content);
}

TEST_F(RemoteFileBrowserSshdTest, TheDownloadDialogFetchesByScpAndByZmodemFromSz) {
    const std::string scpContent = TestBytes(400000, 34), zContent = TestBytes(1 << 20, 35);
    WriteFile(remote_ / "s.bin", scpContent);
    WriteFile(remote_ / "z.bin", zContent);
    Connect();
    // The terminal echoes the typed line with $((6*7)) in it, so "ready-42" can come only from the
    // shell having run it. By then the cd is done too, and sz will find z.bin by its bare name.
    Type("cd " + remote_.string() + " && echo ready-$((6*7))\n");
    ASSERT_TRUE(sink_->WaitForText("ready-42"));
    Attach();
    auto item = [](IDvDownloadDialog& d, int32_t id) { return d.grid.root->Find(id, nullptr, true); };

    IDvDownloadDialog scp;
    scp.session = &session_;
    scp.settings = &settings_;
    script_.AnswerDialog(kStillOpen, [&](HWND) {
        // An SSH2 session preselects SSH2 Remote Copy.
        EXPECT_EQ(item(scp, 6420)->GetSelectedValue(), TRANSFER_MODE_SCP);
        item(scp, 6424)->SetValueText(Wide(remote_.string()).c_str());
        item(scp, 6421)->SetText(u"\\My Documents\\in");
        // Only the bare name is added; the remote folder set above completes the path.
        scp.fileNames.Add(u"s.bin");
        SendMessageW(scp.window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(scp.Run(nullptr), IDOK);
    ASSERT_NE(scp.transfer, nullptr);
    EXPECT_TRUE(RunTransfer(scp.transfer));
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\s.bin")) == scpContent);

    // Typed before the dialog opens, so that sz is already waiting for a receiver when the
    // transfer starts.
    Type("sz -q z.bin\n");
    IDvDownloadDialog zmodem;
    zmodem.session = &session_;
    zmodem.settings = &settings_;
    script_.AnswerDialog(kStillOpen, [&](HWND) {
        IDvPropertyGridItem* mode = item(zmodem, 6420);
        mode->GetChoiceList(false)->SelectValue(TRANSFER_MODE_ZMODEM);
        // The change is announced by hand, as the grid does for a user's choice, so that the
        // dialog turns to the new mode.
        SendMessageW(zmodem.window, WM_GRID_NOTIFY, GRIDN_CHANGED, reinterpret_cast<LPARAM>(mode));
        // Nobody filled this in: it is the folder used in the SCP dialog, remembered through the
        // shared settings_. No file name is given either, as sz names the file.
        EXPECT_EQ(std::u16string(item(zmodem, 6421)->GetTextPtr()), u"\\My Documents\\in");
        SendMessageW(zmodem.window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(zmodem.Run(nullptr), IDOK);
    ASSERT_NE(zmodem.transfer, nullptr);
    EXPECT_TRUE(RunTransfer(zmodem.transfer));
    EXPECT_TRUE(ReadFile(Host("\\My Documents\\in\\z.bin")) == zContent);
    Type("echo after-$((7*7))\n");
    EXPECT_TRUE(sink_->WaitForText("after-49"));
}

TEST_F(RemoteFileBrowserSshdTest, ALinkDroppedDuringADelayedListingReportsTheFolderError) {
    std::string error;
    const peers::Peer* server =
        peers::Shared("hostile_sftp.sh", {"--password", "u:sftp", "--delay", "1.5"}, &error);
    ASSERT_NE(server, nullptr) << error;
    ConnectTo(server->Port(), "u", "sftp");
    Attach();
    IDvRemoteFileBrowser browser;
    const INT_PTR end = Browse(browser, u"~/", [&](IDvRemoteFileBrowser& b) {
        // "~/" is the login folder, and names go relative to it.
        EXPECT_EQ(std::u16string(b.source.folder.Text()), u"/home/u");
        EXPECT_EQ(std::u16string(b.source.home.Text()), u"/home/u");
        EXPECT_EQ(Names(b.source), (std::vector<std::u16string>{u"src", u"a.c", u"b"}));
        font_test::ExpectMatchesPicture(
            font_test::ScreenPicture(),
            std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/transfer/remote_file_browser.png",
            "PELICAN_WRITE_TRANSFER_PICTURES", "remote_file_browser");
        // Names under the login folder are requested relative to it, others in full.
        auto requests = [&] {
            IDvStringArray out;
            b.CheckedRequests(out);
            // The names are copied into strings here, before `out` goes out of scope.
            return std::vector<std::u16string>(out.items, out.items + out.count);
        };
        b.source.ToggleCheck(IndexOf(b.source, u"a.c"));
        EXPECT_EQ(requests(), (std::vector<std::u16string>{u"a.c"}));
        ASSERT_TRUE(b.source.OpenItem(IndexOf(b.source, u"src")));
        b.source.ToggleCheck(IndexOf(b.source, u"main.c"));
        // "a.c" was checked in the folder above and is no longer requested: checks do not survive
        // a change of folder. With home "/home/u" and folder "/home/u/src", "main.c" becomes
        // "src/main.c".
        EXPECT_EQ(requests(), (std::vector<std::u16string>{u"src/main.c"}));
        ASSERT_TRUE(b.source.SetFolder(u"/split"));
        b.source.CheckAll();
        EXPECT_EQ(requests(), (std::vector<std::u16string>{u"/split/two", u"/split/one"}));

        // One answer for each of the two Refresh calls below, as each reports its failure in a
        // message box.
        script_.AnswerMessageBox(IDOK);
        script_.AnswerMessageBox(IDOK);
        // Assigning the text loads nothing, so the failure falls in Refresh. That drops the client
        // and empties the list.
        b.source.folder.Assign(u"/drop", -1);
        b.source.Refresh(nullptr);
        EXPECT_EQ(b.source.client, nullptr);
        EXPECT_EQ(b.source.items.count, 0);
        // Every later load fails the same way, at once.
        b.source.Refresh(nullptr);
        const std::vector<std::u16string> asked = script_.Asked();
        ASSERT_GE(asked.size(), 2u);
        // rfind with position 0 matches only at the start, so the rest of the message may vary.
        // Counting from the end passes over any boxes asked earlier.
        EXPECT_EQ(asked[asked.size() - 1].rfind(u"Retrieving file list failed.", 0), 0u);
        EXPECT_EQ(asked[asked.size() - 2].rfind(u"Retrieving file list failed.", 0), 0u);
    });
    // A failed listing does not close the browser; it was still open when the script ran out.
    EXPECT_EQ(end, kStillOpen);
    EXPECT_EQ(browser.transfer, nullptr);
}

TEST_F(RemoteFileBrowserSshdTest, AServerWithoutSftpVersionThreeGetsTheStartMessageAndNoBrowser) {
    std::string error;
    const peers::Peer* server =
        peers::Shared("hostile_sftp.sh", {"--password", "u:sftp", "--version", "4"}, &error);
    ASSERT_NE(server, nullptr) << error;
    ConnectTo(server->Port(), "u", "sftp");
    Attach();
    script_.AnswerMessageBox(IDOK);
    // Calls the real entry point instead of Browse, since the message belongs to it. Only a
    // message box answer is queued, none for a browser.
    RunRemoteFileBrowser(nullptr, &progressSlot_, session_, kSettingsPath);
    const std::vector<std::u16string> asked = script_.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"Starting SSH2 file browser failed.\n(Make sure your server supports SFTP.)");
    // The session goes on.
    EXPECT_TRUE(link_->IsConnected());
}

}  // namespace
