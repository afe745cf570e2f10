// The main window's commands on the headless device, idle and with a TCP direct session to a
// listener of the test: soft keys, exit and its question, full screen and scroll lock, the data
// home and the recent-session history.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/main_commands.h"
#include "app/menu_bars.h"
#include "app/recent_sessions.h"
#include "app/settings/data_home.h"
#include "app/session_start.h"
#include "app/sliding_keybar.h"
#include "app/transfer_dialogs.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/message_box.h"
#include "common/settings/property_grid.h"
#include "net/link_events.h"
#include "terminal/screen/screen_data.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/session_settings.h"
#include "tests/app/connected_app_fixture.h"
#include "transfer/dialogs/transfer_notification.h"

namespace {

using MainCommandsTest = ConnectedAppTest;

TEST_F(MainCommandsTest, SoftKeyOneDisconnectsASessionAndClosesOrMinimisesTheIdleProgram) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    HWND main = app_->mainWindow;
    Command(IDM_SOFT_KEY_1);
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    EXPECT_EQ(app_->host.session->link, nullptr);
    EXPECT_TRUE(IsWindowVisible(main));

    app_->options.defaults.block.optionFlags |= OPTION_MINIMIZE_APP_WHEN_CLOSED;
    Command(IDM_SOFT_KEY_1);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(IsWindowVisible(main));

    app_->options.defaults.block.optionFlags &= uint16_t(~OPTION_MINIMIZE_APP_WHEN_CLOSED);
    Command(IDM_SOFT_KEY_2);
    EXPECT_TRUE(Ended(main));
}

TEST_F(MainCommandsTest, ExitWhileConnectedAsksOnlyWhenConfirmationIsOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    HWND main = app_->mainWindow;
    app_->options.defaults.block.optionFlags |= OPTION_CONFIRM_DISCONNECT_WHEN_EXIT;
    device_.Script().AnswerDialog(IDNO);
    Command(IDM_EXIT);
    EXPECT_EQ(device_.Script().Asked().size(), 1u);
    EXPECT_TRUE(IsWindow(main));
    ASSERT_NE(app_->host.session->link, nullptr);
    EXPECT_TRUE(app_->host.session->link->IsConnected());

    device_.Script().AnswerDialog(IDYES);
    Command(IDM_EXIT);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_TRUE(Ended(main));
}

TEST_F(MainCommandsTest, ExitWhileConnectedWithoutConfirmationAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    HWND main = app_->mainWindow;
    Command(IDM_EXIT);
    EXPECT_TRUE(Ended(main));
    EXPECT_TRUE(device_.Script().Asked().empty());
}

TEST_F(MainCommandsTest, ScrollLockInFullScreenFirstLeavesFullScreen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Command(IDM_FULL_SCREEN_ON);
    EXPECT_EQ(app_->fullScreen, 1);
    RECT window{};
    GetWindowRect(app_->mainWindow, &window);
    EXPECT_EQ(window.bottom - window.top, GetSystemMetrics(SM_CYSCREEN));

    Command(IDM_SCROLL_LOCK);  // leaves full screen, then comes again by itself
    EXPECT_EQ(app_->fullScreen, 0);
    GetWindowRect(app_->mainWindow, &window);
    EXPECT_LT(window.bottom - window.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_VIEW_MODE);
    EXPECT_TRUE(app_->host.session->screen->GetViewFlags() & 0x02);

    Command(IDM_SCROLL_LOCK);
    EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_CONNECTED);
    EXPECT_FALSE(app_->host.session->screen->GetViewFlags() & 0x02);
}

// The host ends a session that had full screen, the text bar and the sliding keybar on: the idle
// program shows its bar, the work area and no keybar.
TEST_F(MainCommandsTest, TheEndOfASessionLeavesFullScreenAndPutsTheBarsAway) {
    ASSERT_NO_FATAL_FAILURE(Start());
    app_->options.defaults.block.optionFlags |= OPTION_USE_SLIDING_KEYBAR;
    ASSERT_NO_FATAL_FAILURE(Connect());
    Command(IDM_TEXT_BAR);
    Command(IDM_KEYBAR);
    Command(IDM_FULL_SCREEN_ON);
    ASSERT_EQ(app_->fullScreen, 1);
    ASSERT_TRUE(app_->textBar.comboBox && IsWindowVisible(app_->textBar.comboBox));
    ASSERT_TRUE(app_->slidingKeybar && IsWindowVisible(app_->slidingKeybar->window));
    HWND strip = app_->slidingKeybar->window;

    ws::closesocket(peer_);
    peer_ = ws::INVALID_SOCKET;
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    platform::testing::RunUntilIdle();
    EXPECT_EQ(app_->fullScreen, 0);
    RECT window{};
    GetWindowRect(app_->mainWindow, &window);
    EXPECT_LT(window.bottom - window.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(app_->menuBar && IsWindowVisible(app_->menuBar));
    EXPECT_FALSE(IsWindowVisible(app_->textBar.comboBox));
    // The terminal fills the main window again.
    RECT client{}, host{};
    GetClientRect(app_->mainWindow, &client);
    GetWindowRect(app_->host.terminalWindow, &host);
    EXPECT_EQ(host.bottom - host.top, client.bottom - client.top);
    EXPECT_EQ(app_->slidingKeybar, nullptr);
    EXPECT_FALSE(IsWindow(strip));
}

// Command 1259 turns the display power handling on and off; a session that reports itself
// connected again keeps it on.
TEST_F(MainCommandsTest, NoPowerSaveStaysOnWhenTheSessionIsReportedConnectedAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    app_->options.defaults.block.optionFlags |= OPTION_NO_POWERSAVE_WHILE_CONNECTED;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(app_->displayPower.Active());
    OnApplicationLinkEvent(*app_, LINKEVT_STATE, LINKSTATE_CONNECTED);
    EXPECT_TRUE(app_->displayPower.Active());
}

// Menu > Home Folder: the picker starts at the home folder, and the folder chosen there becomes
// the data home.
TEST_F(MainCommandsTest, TheHomeFolderPickerChangesTheDataHome) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CreateDirectoryW(u"\\Storage Card", nullptr);
    const std::u16string before = app_->options.homePath.Text();
    std::u16string title, start;
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        auto* picker = reinterpret_cast<IDvFolderPickerDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
        title = picker->title.Text();
        HTREEITEM selected =
            reinterpret_cast<HTREEITEM>(SendMessageW(picker->tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
        IDvWideString path;
        picker->tree.GetItemPath(path, nullptr, selected, true, false);
        start = path.Text();
        ASSERT_TRUE(picker->tree.SelectPath(u"\\Storage Card", kFolderTreeFolder, true));
        platform::PressSoftKey(0);
        platform::testing::RunUntilIdle();
    });
    Command(IDM_HOME_FOLDER);
    EXPECT_EQ(device_.Script().Pending(), 0u);
    EXPECT_EQ(title, u"Data Home Folder");
    EXPECT_EQ(start, before);
    EXPECT_EQ(std::u16string(app_->options.homePath.Text()), u"\\Storage Card");
    EXPECT_EQ(RegistryText(kHomeFolderPathValue), u"\\Storage Card");
}

// The close box of the transfer-completion bubble takes the notification away.
TEST_F(MainCommandsTest, ADismissedCompletionBubbleIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ShowTransferNotification(app_->mainWindow, app_->host.session);
    platform::testing::RunUntilIdle();
    ASSERT_EQ(platform::Notifications().size(), 1u);
    const std::vector<platform::BubblePiece> pieces =
        platform::BubblePieces(kTransferNotificationClass, kTransferNotificationId);
    const auto close = std::find_if(pieces.begin(), pieces.end(), [](const platform::BubblePiece& piece) {
        return piece.kind == platform::BubblePiece::CloseBox;
    });
    ASSERT_NE(close, pieces.end());
    platform::testing::Tap((close->rect.left + close->rect.right) / 2, (close->rect.top + close->rect.bottom) / 2);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(platform::Notifications().empty());
}

TEST_F(MainCommandsTest, TheVirtualScreenPageShows80By25WithoutASizeAndAppliesOrResets) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    IDvScreenData& screen = *app_->host.session->screen;
    // The page's two numbers, as the grid on the dialog holds them.
    auto numbers = [](HWND dialog) {
        auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        std::vector<IDvPropertyGridItem*> items;
        std::function<void(IDvPropertyGridItem*)> collect = [&](IDvPropertyGridItem* item) {
            for (; item; item = item->nextSibling) {
                if (item->type == GRID_ITEM_NUMBER) items.push_back(item);
                collect(item->firstChild);
            }
        };
        if (grid) collect(grid->root);
        return items;
    };
    device_.Script().AnswerDialog(1, [&](HWND dialog) {
        const std::vector<IDvPropertyGridItem*> items = numbers(dialog);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->value.number, 80);
        EXPECT_EQ(items[1]->value.number, 25);
        items[0]->value.number = 132;
    });
    Command(IDM_VIRTUAL_SCREEN);
    int columns = 0, rows = 0;
    screen.GetVirtualSize(&columns, &rows);
    EXPECT_EQ(columns, 132);
    EXPECT_EQ(rows, 25);

    device_.Script().AnswerDialog(1311);
    Command(IDM_VIRTUAL_SCREEN);
    screen.GetVirtualSize(&columns, &rows);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(MainCommandsTest, UploadDownloadAndHostRequestsOpenTheDialogsAndADownloadRunsInTheHostsProgressSlot) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto item = [](HWND dialog, int32_t id) {
        auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        return grid && grid->root ? grid->root->Find(id, nullptr, true) : nullptr;
    };
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) { EXPECT_NE(item(dialog, 6410), nullptr); });
    Command(IDM_UPLOAD);

    // An XMODEM download: its progress window keeps its handle in the host's slot while it runs.
    HWND progress = nullptr;
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_NE(item(dialog, 6411), nullptr);
        IDvPropertyGridItem* mode = item(dialog, 6420);
        mode->GetChoiceList(false)->SelectValue(3);
        SendMessageW(dialog, WM_GRID_NOTIFY, GRIDN_CHANGED, reinterpret_cast<LPARAM>(mode));
        item(dialog, 6422)->SetValueText(u"x.bin");
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND window) {
            progress = app_->host.transferProgressWindow;
            EXPECT_EQ(progress, window);
        });
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(IDM_DOWNLOAD);
    EXPECT_NE(progress, nullptr);
    EXPECT_EQ(app_->host.transferProgressWindow, nullptr);
    EXPECT_EQ(device_.Script().Pending(), 0u);

    // A host computer's request opens the dialog of its code with its remote folder.
    for (WPARAM code : {WPARAM(TERMREQ_UPLOAD_REQUEST), WPARAM(TERMREQ_DOWNLOAD_REQUEST)}) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
            const bool upload = code == TERMREQ_UPLOAD_REQUEST;
            EXPECT_NE(item(dialog, upload ? 6410 : 6411), nullptr);
            IDvWideString folder;
            item(dialog, upload ? 6423 : 6424)->GetValueText(folder);
            EXPECT_EQ(std::u16string(folder.Text()), u"/srv/asked");
        });
        app_->host.transferDialogs->Open(code, app_->host.terminalWindow, &app_->host.transferProgressWindow,
                                         *app_->host.session, u"/srv/asked", nullptr);
    }
    EXPECT_EQ(device_.Script().Pending(), 0u);

    IDvWideString settings;
    BuildDataPath(app_->options, DATA_OPTIONS, settings);
    settings.Append(u"\\file.transfer.inx", 18);
    EXPECT_NE(GetFileAttributesW(settings.Text()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainCommandsTest, SessionCaptureStartsFromItsDialogAndTheSameCommandClosesTheFile) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto item = [](HWND dialog, int32_t id) {
        auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        return grid && grid->root ? grid->root->Find(id, nullptr, true) : nullptr;
    };
    device_.Script().AnswerDialog(IDOK, [&](HWND dialog) {
        item(dialog, 6501)->GetChoiceList(false)->SelectValue(CAPTURE_RAW_DATA);
        item(dialog, 6511)->SetText(u"\\My Documents");
        item(dialog, 6512)->SetText(u"capture.raw");
    });
    Command(IDM_SESSION_CAPTURE);
    const std::string hostPath = device_.Root() + "/My Documents/capture.raw";
    auto captured = [&] {
        std::ifstream file(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string sent("\x1b[1mbold\r\n\x00\xff", 12);
    ASSERT_EQ(ws::send(peer_, sent.data(), int(sent.size()), 0), int(sent.size()));
    EXPECT_TRUE(ServeUntil([&] { return captured() == sent; }, kProcessPatience)) << captured();
    // The menu item is checked while the file is written.
    auto checked = [&] {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, IDM_SESSION_CAPTURE, u"Session Capture");
        SendMessageW(app_->mainWindow, WM_INITMENUPOPUP, WPARAM(menu), 0);
        const bool state = (GetMenuState(menu, IDM_SESSION_CAPTURE, MF_BYCOMMAND) & MF_CHECKED) != 0;
        DestroyMenu(menu);
        return state;
    };
    EXPECT_TRUE(checked());

    std::u16string closed;
    device_.Script().AnswerDialog(IDOK, [&](HWND box) {
        auto* self = reinterpret_cast<IDvMessageBox*>(GetWindowLongPtrW(box, DWL_USER));
        if (self && self->text) closed = self->text;
    });
    Command(IDM_SESSION_CAPTURE);
    EXPECT_EQ(closed, u"Session data capture file closed!");
    EXPECT_FALSE(checked());
    ASSERT_EQ(ws::send(peer_, "after", 5, 0), 5);
    ServeUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(captured(), sent);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(MainCommandsTest, ANewHomeFolderIsStoredOnlyWhenItDiffers) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CreateDirectoryW(u"\\Storage Card", nullptr);
    CreateDirectoryW(u"\\Storage Card\\Pelicanterm", nullptr);
    // A folder named like the product folder stands for its parent.
    ChangeHomeFolder(*app_, u"\\Storage Card\\pelicanterm");
    EXPECT_EQ(RegistryText(kHomeFolderPathValue), u"\\Storage Card");
    EXPECT_EQ(std::u16string(app_->options.homePath.Text()), u"\\Storage Card");

    // The same folder again changes nothing: the stored value is not written.
    SetRegistryValue(kHomeFolderPathValue, REG_SZ, u"marker", sizeof u"marker");
    ChangeHomeFolder(*app_, u"\\STORAGE CARD");
    EXPECT_EQ(RegistryText(kHomeFolderPathValue), u"marker");

    // A folder that is not there is reported, and the home stays.
    device_.Script().AnswerMessageBox(IDOK);
    ChangeHomeFolder(*app_, u"\\No Such Card");
    EXPECT_EQ(device_.Script().Pending(), 0u);
    ASSERT_EQ(device_.Script().Asked().size(), 1u);
    EXPECT_NE(device_.Script().Asked()[0].find(u"Invalid home folder path."), std::u16string::npos);
    EXPECT_EQ(RegistryText(kHomeFolderPathValue), u"marker");
}

TEST_F(MainCommandsTest, ClearingTheSessionHistoryAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(Start());
    AddRecentSession(app_->options, u"telnet://host", false);
    HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, IDM_RECENT_FIRST, u"placeholder");
    for (const int answer : {IDNO, IDYES}) {
        device_.Script().AnswerDialog(answer);
        Command(IDM_CLEAR_HISTORY);
        ASSERT_TRUE(FillRecentMenu(app_->options, recent));
        WCHAR text[64] = {};
        GetMenuStringW(recent, 0, text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(text), answer == IDYES ? u"(none)" : u"telnet://host");
    }
    DestroyMenu(recent);
}

}  // namespace
