// Sessions the user keeps and starts, on the headless device, driven as a user drives them: the
// address book (items tapped in the tree, commands from the soft keys and the context menu,
// names typed into the label editor) and quick connect (an address typed into its page).
// Sessions reach real servers; the address book's file commands are checked on disk, memo files
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/address_book_dialog.h"
#include "app/application.h"
#include "app/command_ids.h"
#include "app/menu_bars.h"
#include "app/quick_connect_prompt.h"
#include "app/recent_sessions.h"
#include "common/kit/message_box_layout.h"
#include "common/settings/property_grid.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/list_view.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/tree_view.h"
#include "terminal/links/link_options_ssh.h"
#include "tests/app/app_fixture.h"
#include "tests/app/screen_text.h"
#include "tests/app/serve_until.h"
#include "tests/app_integration/key_pair.h"
#include "tests/peers/peer.h"
#include "tools/editors/method_order_dialog.h"
#include "tools/editors/token_editor_dialog.h"
#include "tools/editors/token_pages.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::RunUntilIdle;

// Drives the address book and quick connect through taps, keys, soft keys and menus, then checks
// the outcome in the tree, on disk, on the terminal screen and in the recent sessions file.
// RunBook opens the book and runs a test's steps inside its modal dialog; MenuCommand and
// ContextCommand issue commands there, with the answers to any further dialogs queued first. A
// session started from the book is followed after RunBook returns, by polling the menu bar and the
// screen. Paths in the tests are relative to the address book, and Host maps them to the host's
// files.
constexpr std::chrono::seconds kPatience{60};
// The book's folder as a device path. Host puts it in front of its relative paths, and error
// messages are expected to show it.
constexpr char16_t kBook[] = u"\\My Documents\\Pelicanterm\\address.book";

// Commands of the address book.
constexpr UINT kConnect = 1211;
constexpr UINT kTelnet = 1220;
constexpr UINT kComPort = 1222;
constexpr UINT kMemo = 1236;
constexpr UINT kNewFolder = 1270;
constexpr UINT kClone = 1281;
constexpr UINT kEdit = 1282;
constexpr UINT kRename = 1283;
constexpr UINT kMove = 1284;
constexpr UINT kDelete = 1285;
constexpr UINT kPing = 1330;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}
// Keeps the low byte of each unit, which is enough for the ASCII names and texts used here.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Returns the first tree view among the dialog's child windows, or null. The callback cannot
// capture anything, so the address of `found` travels as its LPARAM, and returning FALSE ends the
// search at the first match.
HWND FindTree(HWND dialog) {
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM out) -> BOOL {
            if (platform::testing::TestDevice::ClassName(child) != u"SysTreeView32") return TRUE;
            *reinterpret_cast<HWND*>(out) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Wraps TVM_GETNEXTITEM for one relation, such as the first child or the next sibling. The item is
// ignored for the root and the caret, so callers pass null there. The result is null when there is
// no such item.
HTREEITEM Next(HWND tree, UINT relation, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The buffer starts zeroed, so an item that cannot be read gives an empty label.
std::u16string Label(HWND tree, HTREEITEM item) {
    WCHAR text[MAX_PATH + 1] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT;
    get.hItem = item;
    get.pszText = text;
    get.cchTextMax = MAX_PATH + 1;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
    return text;
}

// The labels of an item's children, "name/" for folders... as shown: a comma after each.
std::u16string Children(HWND tree, HTREEITEM parent) {
    std::u16string out;
    // Direct children only, in the order of the tree, so one comparison checks both content and
    // sorting. A folder "Work" and a token "Top" give "Work,Top,"; no children give an empty
    // string.
    for (HTREEITEM child = Next(tree, TVGN_CHILD, parent); child; child = Next(tree, TVGN_NEXT, child))
        out += Label(tree, child) + u",";
    return out;
}

// Taps the item's label, as the pen selects it; a selected item is left alone (a second tap
// would start renaming it).
void TapItem(HWND tree, HTREEITEM item) {
    if (Next(tree, TVGN_CARET, nullptr) == item) return;
    // An item outside the visible area has no rectangle to tap, so it is scrolled into view and
    // the tree is left to settle first.
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RunUntilIdle();
    RECT rect{};
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the RECT that it then
    // overwrites with the result.
    std::memcpy(&rect, &item, sizeof item);
    // TRUE asks for the rectangle of the label alone. The middle of the whole row could miss the
    // text.
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // The rectangle is in the tree's client coordinates, while Tap takes screen coordinates.
    ClientToScreen(tree, &at);
    platform::testing::Tap(at.x, at.y);
    RunUntilIdle();
    // Shows that the tap landed on the intended item, so that no later command acts on another
    // one.
    ASSERT_EQ(Next(tree, TVGN_CARET, nullptr), item);
}

// The item at a path of labels below the root ("" is the root), each folder opened on the way
// as its button opens it.
HTREEITEM FindItem(HWND tree, const std::u16string& path) {
    // For "Work\Lab SSH" the first round takes "Work" (slash at 4, next start 5), and the second
    // finds no slash, takes the rest and ends the loop. An empty path returns the root at once. A
    // label that is not found leaves item null, which also ends the loop and is the result.
    HTREEITEM item = Next(tree, TVGN_ROOT, nullptr);
    size_t start = 0;
    while (item && start < path.size()) {
        const size_t slash = path.find(u'\\', start);
        const std::u16string name = path.substr(start, slash == std::u16string::npos ? slash : slash - start);
        // The folder is opened before its children are read, as a user would have to do.
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        RunUntilIdle();
        HTREEITEM child = Next(tree, TVGN_CHILD, item);
        while (child && Label(tree, child) != name) child = Next(tree, TVGN_NEXT, child);
        item = child;
        start = slash == std::u16string::npos ? path.size() : slash + 1;
    }
    return item;
}

// Fatal failures stop only the function they occur in, so callers wrap this in
// ASSERT_NO_FATAL_FAILURE to keep a command from acting on the wrong item.
void SelectItem(HWND tree, const std::u16string& path) {
    HTREEITEM item = FindItem(tree, path);
    ASSERT_NE(item, nullptr) << Narrow(path);
    ASSERT_NO_FATAL_FAILURE(TapItem(tree, item));
}

// Types a new name into the label editor that a command opened, and ends it with Enter.
void TypeLabel(const std::u16string& name) {
    // The label editor has to be open and have the focus before the keys are sent; pumping first
    // sees to that.
    RunUntilIdle();
    platform::testing::TypeText(name);
    platform::testing::PressKey(VK_RETURN);
    RunUntilIdle();
}

// Adds to AppTest, which supplies app_ and device_, helpers for files below the book, for commands
// inside it and for sessions it starts. The helpers queue answers before they trigger a dialog,
// and tests that use them must keep to that order.
class KeptSessionsTest : public AppTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
        // The book's folder exists even in a test that writes no token; Listing iterates over it
        // and would throw if it were missing.
        fs::create_directories(Host(u""));
    }
    // The main window goes first and its remaining messages are handled before the base class
    // cleans up.
    void TearDown() override {
        if (app_->mainWindow) DestroyWindow(app_->mainWindow);
        RunUntilIdle();
        AppTest::TearDown();
    }

    // The host path of a path below the address book.
    std::string Host(const std::u16string& below) const {
        // An empty argument gives the book's folder itself, without a trailing slash.
        // "Work\Lab.pel" gives that folder followed by "/Work/Lab.pel".
        std::string path = device_.Root();
        for (char16_t c : std::u16string(kBook) + (below.empty() ? u"" : u"\\" + below))
            path += c == u'\\' ? '/' : char(c);
        return path;
    }
    // Creates missing folders on the way, so writing "Work\Keep.pel" also makes "Work". The stream
    // is a temporary and closes at the end of its statement, so the file is complete before the
    // book reads it.
    void Write(const std::u16string& below, const std::string& text) const {
        fs::create_directories(fs::path(Host(below)).parent_path());
        std::ofstream(Host(below), std::ios::binary) << text;
    }
    // A missing file reads as an empty string, the same as an empty one; Exists tells the two
    // apart.
    std::string Read(const std::u16string& below) const {
        std::ifstream file(Host(below), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool Exists(const std::u16string& below) const { return fs::exists(Host(below)); }
    // Every file and folder below the address book, sorted, folders with a slash.
    std::vector<std::string> Listing() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(Host(u"")))
            out.push_back(fs::relative(entry.path(), Host(u"")).string() + (entry.is_directory() ? "/" : ""));
        // Directory iteration has no fixed order. After sorting, a folder comes before its
        // contents, as "Work/" before "Work/Keep.pel".
        std::sort(out.begin(), out.end());
        return out;
    }

    // Opens the address book from the idle bar's Session menu; `drive` runs inside it with its
    // tree, and the book is closed (Cancel) unless the drive ended it.
    void RunBook(const std::function<void(HWND dialog, HWND tree)>& drive) {
        // The handler refers to `drive`, so the dialog has to run before this function returns;
        // sending the command and pumping below make sure of that.
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
            HWND tree = FindTree(dialog);
            ASSERT_NE(tree, nullptr);
            drive(dialog, tree);
        });
        SendMessageW(app_->mainWindow, WM_COMMAND, IDM_ADDRESS_BOOK, 0);
        RunUntilIdle();
    }
    // A command from the Menu key's popup, or from the selected item's context menu (Enter on
    // the item); `answers` queues the answers of the modals the command opens.
    void MenuCommand(UINT command, const std::function<void()>& answers = nullptr) {
        // The popup's answer goes in ahead of the others because the popup opens first and the
        // command's own dialogs come after it. The second soft key then opens the menu.
        device_.Script().AnswerPopupMenu(command);
        if (answers) answers();
        ASSERT_TRUE(platform::PressSoftKey(1));
        RunUntilIdle();
    }
    void ContextCommand(UINT command, const std::function<void()>& answers = nullptr) {
        // Same order as in MenuCommand. Enter goes to the window with the focus, so the item must
        // have been selected in the tree beforehand.
        device_.Script().AnswerPopupMenu(command);
        if (answers) answers();
        platform::testing::PressKey(VK_RETURN);
        RunUntilIdle();
    }
    // The program's own message box (a dialog above the soft keys): its text, answered.
    void AnswerQuestion(int result, std::u16string* text) {
        // `text` is filled when the box appears, not when this returns, so the caller's string
        // must live until then. The buffer has one extra place for the terminating null, trimmed
        // off afterwards.
        device_.Script().AnswerDialog(result, [text](HWND box) {
            HWND edit = GetDlgItem(box, kSheetTextId);
            text->resize(size_t(GetWindowTextLengthW(edit)) + 1);
            text->resize(size_t(GetWindowTextW(edit, text->data(), int(text->size()))));
        });
    }
    // The most recent text the device was asked to show: a message box's text or a popup's entries
    // joined by " | ". Empty if nothing has been asked.
    std::u16string LastAsked() {
        const std::vector<std::u16string> asked = device_.Script().Asked();
        return asked.empty() ? u"" : asked.back();
    }
    // Empty while no file has been written, which a test uses to show that no session was
    // recorded.
    std::string RecentFile() const {
        std::string path = device_.Root() + "/My Documents/Pelicanterm/recent.sessions.inx";
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Keeps serving the application while it polls, so output can still arrive; false once
    // kPatience has run out.
    bool ScreenShows(const std::string& text) {
        return ServeUntil([&] { return ScreenText(*app_).find(text) != std::string::npos; }, kPatience);
    }
    bool BarIs(UINT id) {
        return ServeUntil([&] { return app_->menuBarId == id; }, kPatience);
    }
    // Sends the keys to whatever has the focus, so a session's input passes through the terminal
    // window as a user's typing does.
    void Type(const std::string& text) {
        platform::testing::TypeText(Wide(text));
        RunUntilIdle();
    }
    // A picture of the screen for the project's screenshots when asked for, else beside the test.
    void Picture(const std::string& name) {
        // Only the presence of the variable counts; even an empty value selects the source folder.
        const std::string folder = std::getenv("PELICAN_WRITE_SCREENSHOTS")
                                       ? std::string(PELICAN_SOURCE_DIR) + "/resources/screenshots/"
                                       : ::testing::TempDir();
        EXPECT_TRUE(device_.CaptureScreen(folder + name + ".png"));
    }

    // The session the book started logs in to KeyOnlySshd with the key pair, after the new
    // host's key is accepted once.
    void ExpectKeyLogin() {
        // Queued before any further pumping here, because the question comes up while the
        // connection is being served. Use it for the first connection to a host; a host already
        // known asks nothing and would leave the answer pending.
        device_.Script().AnswerDialog(IDYES);
        RunUntilIdle();
        ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
        ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
        // Ties the login to the key pair: a prompt alone would not tell how the user was let in.
        EXPECT_NE(ScreenText(*app_).find("Server accepted 'lab'"), std::string::npos) << ScreenText(*app_);
    }
    // An sshd that knows only the public half of the key pair "lab" of the data home.
    const peers::Peer* KeyOnlySshd() {
        // Also makes the key pair in the device's key folder, so the session side can name it
        // "lab". The checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value; callers test the result for null.
        authorized_.path = MakeLabKeyPair(device_.Root() + "/My Documents/Pelicanterm/ssh/keys");
        EXPECT_FALSE(authorized_.path.empty());
        std::string error;
        const peers::Peer* server =
            peers::Shared("sshd.sh",
                          {"AuthorizedKeysFile=" + authorized_.path + "/authorized_keys",
                           "PubkeyAcceptedAlgorithms=+ssh-rsa", "PasswordAuthentication=no"},
                          &error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }

    peers::TestAccount account_;
    // Keeps the folder sshd reads authorized_keys from for as long as the test runs.
    AuthorizedKeysFolder authorized_;
};

TEST_F(KeptSessionsTest, AnSshTokenFoundInTheTreeLogsInToSshd) {
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    const peers::Peer* server = KeyOnlySshd();
    ASSERT_NE(server, nullptr);
    // The user name is part of the address and the key is given by name, so the token can log in
    // without asking for anything but the host key.
    Write(u"Work\\Lab SSH.pel",
          "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"" +
              account_.user + "@127.0.0.1\" DefaultProtocol=\"SSH\"><SSH Port=\"" +
              std::to_string(server->Port()) +
              "\"><SSH2><UserAuth Methods=\"publickey\" KeyFile_publickey=\"lab\"/></SSH2></SSH></TCPIP>"
              "</Connection></PelicantermSessionToken>");
    Write(u"Work\\Other.pel", "<PelicantermSessionToken/>");
    Write(u"Work\\Other.txt", "a memo, never listed");
    Write(u"Top.pel", "<PelicantermSessionToken/>");

    RunBook([&](HWND, HWND tree) {
        HTREEITEM root = Next(tree, TVGN_ROOT, nullptr);
        EXPECT_EQ(Label(tree, root), u"Address Book @ My Documents");
        EXPECT_EQ(Children(tree, root), u"Work,Top,");  // folders first, tokens without ".pel"
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Work\\Lab SSH"));
        EXPECT_EQ(Children(tree, FindItem(tree, u"Work")), u"Lab SSH,Other,");
        Picture("address_book");
        ASSERT_TRUE(platform::PressSoftKey(0));  // Connect
        RunUntilIdle();
    });
    ASSERT_NO_FATAL_FAILURE(ExpectKeyLogin());
    Type("echo from-$((6*7))-book\r");
    // The echoed input still contains "$((6*7))", so a line with 42 between line breaks can only
    // be the shell's output.
    EXPECT_TRUE(ScreenShows("\nfrom-42-book\n")) << ScreenText(*app_);
    Type("exit\r");
    ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE)) << ScreenText(*app_);
    EXPECT_NE(RecentFile().find("URL=\"ab://Work/Lab SSH\""), std::string::npos) << RecentFile();
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(KeptSessionsTest, TheContextMenuForcesTelnetOnAnSshTokenAndTelnetdLogsIn) {
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    const peers::Peer* server = peers::Shared("telnetd.sh", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    // An SSH token with a Telnet port: the forced type takes the Telnet settings of the token.
    Write(u"Lab.pel",
          "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP "
          "Address=\"127.0.0.1\" DefaultProtocol=\"SSH\"><Telnet Port=\"" +
              std::to_string(server->Port()) + "\"/></TCPIP></Connection></PelicantermSessionToken>");
    RunBook([&](HWND, HWND tree) {
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Lab"));
        ContextCommand(kTelnet);
    });
    ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
    // This token has no auto-login, so the test answers both of telnetd's prompts from the
    // keyboard.
    ASSERT_TRUE(ScreenShows("login: ")) << ScreenText(*app_);
    Type(account_.user + "\r");
    ASSERT_TRUE(ScreenShows("Password: ")) << ScreenText(*app_);
    Type(account_.password + "\r");
    ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
    Type("echo telnet-$((6*7))\r");
    EXPECT_TRUE(ScreenShows("\ntelnet-42\n")) << ScreenText(*app_);
    Type("exit\r");
    ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE)) << ScreenText(*app_);
    // The forced type is kept as the suffix ":telnet", so the entry differs from one for the
    // token's own protocol.
    EXPECT_NE(RecentFile().find("URL=\"ab://Lab:telnet\""), std::string::npos) << RecentFile();
}

TEST_F(KeptSessionsTest, TokensThatCannotBeUsedShowTheirPathAndTheBookStays) {
    Write(u"Broken.pel", "<PelicantermSessionToken><Connection Type=\"TCPIP\"");  // cut off
    Write(u"No Address.pel",
          "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP DefaultProtocol=\"Telnet\"/>"
          "</Connection></PelicantermSessionToken>");
    const std::u16string book = std::u16string(kBook);
    struct Case {
        std::u16string token;
        UINT command;
        std::u16string reason;  // the line after the path, where the reader knows what is wrong
    };
    // Each case fails at a different stage: the XML is cut off, the address is missing when a host
    // is needed, and the command asks for a link type the token does not have.
    const Case cases[] = {
        {u"Broken", kConnect, u"\nThe file is not a complete XML document."},
        {u"No Address", kPing, u"\nConnection/TCPIP: Address is missing or empty."},
        {u"No Address", kComPort, u"\nThe token's link type is not the one the address asks for."},
    };
    RunBook([&](HWND dialog, HWND tree) {
        for (const Case& c : cases) {
            ASSERT_NO_FATAL_FAILURE(SelectItem(tree, c.token));
            // The message box opens while the command is being handled, so its answer is queued
            // between the popup's and the key press.
            ContextCommand(c.command, [&] { device_.Script().AnswerMessageBox(IDOK); });
            // The full text is compared. For "Broken" the path ends in "\Broken.pel) ", with a
            // blank after the bracket, and the reason follows on a line of its own.
            EXPECT_EQ(LastAsked(), u"No valid session configuration data found.\n(" + book + u"\\" + c.token +
                                       u".pel) " + c.reason)
                << Narrow(c.token);
            EXPECT_TRUE(IsWindow(dialog));
        }
    });
    // None of the commands got as far as creating a link, and nothing was added to the recent
    // sessions.
    EXPECT_EQ(app_->host.session->link, nullptr);
    EXPECT_EQ(RecentFile(), "");
}

TEST_F(KeptSessionsTest, TheMenuKeyOffersWhatTheSelectionAllows) {
    Write(u"Work\\Lab.pel", "<PelicantermSessionToken/>");
    RunBook([&](HWND dialog, HWND tree) {
        HWND bar = SHFindMenuBar(dialog);
        // The popup at position 1 of the bar's menu is the one under the Menu key.
        HMENU menu = GetSubMenu(reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETMENU, 0, 0)), 1);
        ASSERT_NE(menu, nullptr);
        auto enabled = [&](UINT id) {
            // Windows sends this message just before a popup is shown, and the dialog greys its
            // entries in answer to it. It is sent before each query because the selection changes
            // between them.
            SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 1);
            // GetMenuState returns all bits set for an id it does not find, so a missing entry
            // counts as disabled.
            return !(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
        };
        // Connect is a button of the bar and not an entry of the popup, so its state is read from
        // the toolbar.
        auto connectKey = [&] {
            TBBUTTONINFOW info{};
            info.cbSize = sizeof info;
            info.dwMask = TBIF_STATE;
            SendMessageW(bar, TB_GETBUTTONINFO, kConnect, reinterpret_cast<LPARAM>(&info));
            return (info.fsState & TBSTATE_ENABLED) != 0;
        };
        struct Case {
            std::u16string item;
            bool connect, rename, memo;
        };
        // The root allows none of the three groups, a folder can be renamed, moved and deleted,
        // and a token allows everything checked here.
        for (const Case& c : {Case{u"", false, false, false}, Case{u"Work", false, true, false},
                              Case{u"Work\\Lab", true, true, true}}) {
            ASSERT_NO_FATAL_FAILURE(SelectItem(tree, c.item));
            EXPECT_EQ(connectKey(), c.connect) << Narrow(c.item);
            for (UINT id : {kRename, kMove, kDelete})
                EXPECT_EQ(enabled(id), c.rename) << Narrow(c.item) << id;
            for (UINT id : {kMemo, kEdit, kClone}) EXPECT_EQ(enabled(id), c.memo) << Narrow(c.item) << id;
        }
    });
}

TEST_F(KeptSessionsTest, RenameCloneMoveAndDeleteChangeTheFilesAndTheMemosFollow) {
    Write(u"Lab.pel", "<PelicantermSessionToken/>");
    Write(u"Lab.txt", "the lab's memo");
    Write(u"Work\\Keep.pel", "<PelicantermSessionToken/>");
    RunBook([&](HWND, HWND tree) {
        // Rename: the token keeps its extension, the memo follows, the label sorts into place.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Lab"));
        MenuCommand(kRename);
        TypeLabel(u"Alpha");
        // Folders come before tokens, so "Work" stays ahead of "Alpha" although it sorts after it
        // by name.
        EXPECT_EQ(Children(tree, Next(tree, TVGN_ROOT, nullptr)), u"Work,Alpha,");
        EXPECT_EQ(Read(u"Alpha.txt"), "the lab's memo");
        // A name that would leave the folder is refused, the old label stays.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Alpha"));
        MenuCommand(kRename);
        // The refusal comes when the label is entered, not when the command is given, so its
        // answer is queued after MenuCommand and before TypeLabel.
        device_.Script().AnswerMessageBox(IDOK);
        TypeLabel(u"..\\Out");
        EXPECT_EQ(LastAsked().rfind(u"Invalid character(s) used!", 0), 0u) << Narrow(LastAsked());
        EXPECT_EQ(Children(tree, Next(tree, TVGN_ROOT, nullptr)), u"Work,Alpha,");

        // Clone: a copy beside it with its memo, its label edited at once.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Alpha"));
        MenuCommand(kClone);
        TypeLabel(u"Beta");
        EXPECT_EQ(Read(u"Beta.txt"), "the lab's memo");
        EXPECT_EQ(Read(u"Beta.pel"), "<PelicantermSessionToken/>");

        // Move: the picker over the address book, preset to the item's folder.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Beta"));
        MenuCommand(kMove, [&] {
            device_.Script().AnswerDialog(IDOK, [&](HWND picker) {
                HWND pickerTree = FindTree(picker);
                ASSERT_NE(pickerTree, nullptr);
                // Beta lies directly in the book, so its folder, preset in the picker, is the
                // root.
                EXPECT_EQ(Label(pickerTree, Next(pickerTree, TVGN_CARET, nullptr)),
                          u"Address Book @ My Documents");
                ASSERT_NO_FATAL_FAILURE(SelectItem(pickerTree, u"Work"));
                // Ends the picker with the folder selected just above.
                ASSERT_TRUE(platform::PressSoftKey(0));  // Select
                RunUntilIdle();
            });
        });
        // The moved item is selected at its new place, and the next check finds it sorted in
        // before "Keep".
        EXPECT_EQ(Label(tree, Next(tree, TVGN_CARET, nullptr)), u"Beta");
        EXPECT_EQ(Children(tree, FindItem(tree, u"Work")), u"Beta,Keep,");

        // A new folder, named at once, then moved with what it holds is a folder move.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u""));
        MenuCommand(kNewFolder);
        TypeLabel(u"Old");
    });
    // The files on disk must match the tree: the memos went with the rename, the clone and the
    // move, and the new folder is there although it is empty.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Alpha.pel", "Alpha.txt", "Old/", "Work/", "Work/Beta.pel",
                                                   "Work/Beta.txt", "Work/Keep.pel"}));

    RunBook([&](HWND, HWND tree) {
        // Rename a folder, then delete it with its tokens after the question.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Work"));
        ContextCommand(kRename);
        TypeLabel(u"Projects");
        EXPECT_TRUE(Exists(u"Projects\\Beta.txt"));
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Projects"));
        // Answered No first: nothing may change, and the folder stays selected, so the command is
        // given again without selecting it anew.
        MenuCommand(kDelete, [&] { device_.Script().AnswerMessageBox(IDNO); });
        EXPECT_EQ(LastAsked(), u"Are you sure you want to delete 'Projects'?");
        EXPECT_TRUE(Exists(u"Projects"));
        MenuCommand(kDelete, [&] { device_.Script().AnswerMessageBox(IDYES); });
        // The folder still held tokens and a memo, so this covers deleting a folder that is not
        // empty.
        EXPECT_FALSE(Exists(u"Projects"));
        // A token goes with its memo.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Alpha"));
        ContextCommand(kDelete, [&] { device_.Script().AnswerMessageBox(IDYES); });
        EXPECT_EQ(Children(tree, Next(tree, TVGN_ROOT, nullptr)), u"Old,");
    });
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Old/"}));
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

// What a running SSH session was configured with (its user name is forgotten once logged in).
struct SshTarget {
    std::string host;
    // The starting values match no started session, so a target that was not filled in cannot pass
    // the comparisons.
    int32_t port = 0, protocol = -1;
    bool operator==(const SshTarget&) const = default;
};

TEST_F(KeptSessionsTest, QuickConnectStartsATypedAddressAndTheKeptAddressComesBackEqual) {
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    fs::create_directories(device_.Root() + "/My Documents/Pelicanterm/options");
    // Supplies the key pair for typed addresses, which have no place for one. It has to be written
    // before LoadSettings, because the application was already started in SetUp.
    std::ofstream(device_.Root() + "/My Documents/Pelicanterm/options/session.defaults.inx")
        << "<?xml version=\"1.0\"?>\r\n<PelicantermSessionDefaults><Connection><TCPIP><SSH><SSH2>"
           "<UserAuth Methods=\"publickey\" KeyFile_publickey=\"lab\"/></SSH2></SSH></TCPIP></Connection>"
           "</PelicantermSessionDefaults>";
    app_->LoadSettings(true);
    const peers::Peer* server = KeyOnlySshd();
    ASSERT_NE(server, nullptr);
    IDvQuickConnectPrompt quickConnect(app_->options.defaults);
    // The application keeps a pointer to this local object, so it is set back to null at the end,
    // before the object goes away.
    app_->newSessionPrompt = &quickConnect;
    const std::string typed = account_.user + "@127.0.0.1:" + std::to_string(server->Port());

    auto started = [&] {
        // The cast holds only for an SSH link, and the link must exist; `session` therefore calls
        // this after the connection is up.
        auto* ssh = static_cast<IDvLinkOptions_SSH*>(app_->host.session->link->GetOptions());
        return SshTarget{std::string(ssh->host.Text(), size_t(ssh->host.length)), ssh->port, ssh->protocol};
    };
    // Returns its result through the pointer because ASSERT needs a void function. It leaves the
    // application at the idle bar, ready for the second run.
    auto session = [&](SshTarget* target) {
        ASSERT_TRUE(BarIs(IDR_MENUBAR_CONNECTED)) << ScreenText(*app_);
        ASSERT_TRUE(ScreenShows("$ ")) << ScreenText(*app_);
        *target = started();
        // The output of whoami shows that the typed user was the one logged in, beside the shell's
        // own arithmetic.
        Type("echo quick-$((6*7)) $(whoami)\r");
        EXPECT_TRUE(ScreenShows("\nquick-42 " + account_.user + "\n")) << ScreenText(*app_);
        Type("exit\r");
        ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE)) << ScreenText(*app_);
    };

    // The page opens with the address's editor; the typed address replaces the prefilled one.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
        // The focus is already in the address editor when the page opens, so the test can type
        // without selecting a field.
        HWND editor = GetFocus();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(platform::testing::TestDevice::WindowText(editor), u"userid@server.address");
        // Selects the whole prefilled text, so that the first typed character replaces it.
        SendMessageW(editor, EM_SETSEL, 0, -1);
        Type(typed);
        Picture("quick_connect");
        ASSERT_TRUE(platform::PressSoftKey(0));  // Connect
        RunUntilIdle();
    });
    device_.Script().AnswerDialog(IDYES);  // the new host's key is accepted once
    SendMessageW(app_->mainWindow, WM_COMMAND, IDM_NEW_SSH, 0);
    SshTarget first;
    ASSERT_NO_FATAL_FAILURE(session(&first));
    EXPECT_EQ(first, (SshTarget{"127.0.0.1", server->Port(), kSshPreferSsh2Only}));
    // The address is kept in the recent sessions, as the Recent menu offers it again.
    const std::string kept = "ssh2://" + typed;
    EXPECT_NE(RecentFile().find("URL=\"" + kept + "\""), std::string::npos) << RecentFile();

    // Opened from the Recent menu, quick connect shows what was typed, and connects alike.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
        HWND editor = GetFocus();
        ASSERT_NE(editor, nullptr);
        // The field shows user and host only; the scheme and the port of the kept address are not
        // repeated in it.
        EXPECT_EQ(Narrow(platform::testing::TestDevice::WindowText(editor)), account_.user + "@127.0.0.1");
        ASSERT_TRUE(platform::PressSoftKey(0));
        RunUntilIdle();
    });
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(app_->menuBar, SHCMBM_GETMENU, 0, 0));
    // The first popup of the bar's menu contains the Recent menu as its own first popup.
    HMENU recent = GetSubMenu(GetSubMenu(menu, 0), 0);
    // Sent as Windows does when the popup opens, so that the application can bring the entries up
    // to date before the first one is read.
    SendMessageW(app_->mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), 0);  // the popup opens
    WCHAR item[256] = {};
    GetMenuStringW(recent, IDM_RECENT_FIRST, item, 256, MF_BYCOMMAND);
    EXPECT_EQ(Narrow(item), kept);
    // No answer for a host key is queued this time: the key was accepted in the first run, and a
    // question now would find none.
    SendMessageW(app_->mainWindow, WM_COMMAND, IDM_RECENT_FIRST, 0);
    SshTarget again;
    ASSERT_NO_FATAL_FAILURE(session(&again));
    EXPECT_EQ(again, first);
    app_->newSessionPrompt = nullptr;
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(KeptSessionsTest, ANewTokenIsKeptOnlyWhenItsEditorSaves) {
    constexpr UINT kNewToken = 1271;
    Write(u"Work\\Keep.pel", "<PelicantermSessionToken/>");
    RunBook([&](HWND, HWND tree) {
        // Cancelled: neither a file nor an item stays.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Work\\Keep"));
        MenuCommand(kNewToken, [&] {
            // The new file is already on disk while its editor is open, which this handler checks;
            // cancelling has to remove it again.
            device_.Script().AnswerDialog(IDCANCEL,
                                          [&](HWND) { EXPECT_TRUE(Exists(u"Work\\New Session Token.pel")); });
        });
        EXPECT_FALSE(Exists(u"Work\\New Session Token.pel"));
        EXPECT_EQ(Children(tree, FindItem(tree, u"Work")), u"Keep,");

        // Saved: the token is complete at once, and its name is typed next.
        MenuCommand(kNewToken, [&] {
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
                ASSERT_TRUE(platform::PressSoftKey(0));  // Save
                RunUntilIdle();
            });
        });
        // After saving, the label of the new item is open for editing, so the name is typed
        // without a rename command.
        TypeLabel(u"Lab");
        EXPECT_EQ(Children(tree, FindItem(tree, u"Work")), u"Keep,Lab,");
    });
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Work/", "Work/Keep.pel", "Work/Lab.pel"}));
    EXPECT_NE(Read(u"Work\\Lab.pel").find("<PelicantermSessionToken>"), std::string::npos)
        << Read(u"Work\\Lab.pel");
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(KeptSessionsTest, ATokenRenamedElsewhereWhileItsEditorIsOpenIsNotWrittenToTheOldName) {
    const std::string token =
        "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP "
        "Address=\"127.0.0.1\" DefaultProtocol=\"Telnet\"/></Connection></PelicantermSessionToken>";
    Write(u"Lab.pel", token);
    RunBook([&](HWND, HWND tree) {
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Lab"));
        ContextCommand(kEdit, [&] {
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND editor) {
                // Another program renames the token meanwhile; then the user saves.
                fs::rename(Host(u"Lab.pel"), Host(u"Renamed.pel"));
                // Queued before the save key, because the message comes up while the save is being
                // handled.
                device_.Script().AnswerMessageBox(IDOK);
                ASSERT_TRUE(platform::PressSoftKey(0));  // Save
                RunUntilIdle();
                EXPECT_EQ(LastAsked(), u"File not found.");
                EXPECT_TRUE(IsWindow(editor));  // the edits stay for the user to cancel
            });
        });
    });
    EXPECT_FALSE(Exists(u"Lab.pel"));
    // The renamed file must be unchanged to the byte, which shows that the failed save did not
    // write there either.
    EXPECT_EQ(Read(u"Renamed.pel"), token);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

// The token editor's grid item, selected as the pen selects it.
IDvPropertyGridItem* SelectEditorItem(HWND editor, int32_t id) {
    // The window stores a pointer to the base class. It is turned back into exactly that type
    // first and only then cast down, since the derived object need not start at the same address.
    auto* self =
        static_cast<IDvTokenEditorDialog*>(reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(editor, DWL_USER)));
    // Null when the grid has no items yet or none with this id; callers check the result before
    // they send keys.
    IDvPropertyGridItem* item = self->grid.root ? self->grid.root->Find(id, nullptr, true) : nullptr;
    if (!item) return nullptr;
    self->grid.ChangeSelection(item);
    self->grid.ScrollIntoView(item);
    RunUntilIdle();
    return item;
}

TEST_F(KeptSessionsTest, ATokenMadeInTheEditorIsFoundInTheTreeAndReachesSshdWithItsCipherFirst) {
    constexpr UINT kNewToken = 1271;
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    const peers::Peer* server = KeyOnlySshd();
    ASSERT_NE(server, nullptr);
    Write(u"Work\\Keep.pel", "<PelicantermSessionToken/>");
    // The first Enter opens the selected item's editor and the second accepts the text. Pumping in
    // between lets the editor take the focus; otherwise the characters would go to the grid.
    auto typeInto = [](HWND editor, int32_t id, const std::string& text) {
        ASSERT_NE(SelectEditorItem(editor, id), nullptr) << id;
        platform::testing::PressKey(VK_RETURN);
        RunUntilIdle();
        platform::testing::TypeText(Wide(text));
        platform::testing::PressKey(VK_RETURN);
        RunUntilIdle();
    };
    RunBook([&](HWND, HWND tree) {
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Work"));
        MenuCommand(kNewToken, [&] {
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND editor) {
                typeInto(editor, TOKEN_ADDRESS, account_.user + "@127.0.0.1");
                typeInto(editor, TOKEN_SSH_PORT, std::to_string(server->Port()));
                ASSERT_NE(SelectEditorItem(editor, TOKEN_SSH2_PUBLICKEY_FILE), nullptr);
                // The popup's answer is queued before Enter opens it, and picks entry 1.
                device_.Script().AnswerPopupMenu(1);  // the key pair "lab"
                platform::testing::PressKey(VK_RETURN);
                RunUntilIdle();
                // The cipher order: aes192-ctr moved to the top.
                ASSERT_NE(SelectEditorItem(editor, TOKEN_SSH2_CIPHERS), nullptr);
                // The handler waits in the queue until Enter is pressed on the cipher item below.
                device_.Script().AnswerDialog(IDOK, [](HWND order) {
                    RunUntilIdle();
                    HWND list = GetDlgItem(order, kMethodListId);
                    const int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                    for (int row = 0; row < rows; ++row) {
                        WCHAR text[64] = {};
                        LVITEMW get{};
                        get.pszText = text;
                        get.cchTextMax = 64;
                        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&get));
                        // The cipher is found by its text, so the test does not depend on the row
                        // it has by default.
                        if (std::u16string(text) != u"aes192-ctr") continue;
                        LVITEMW state{};
                        // stateMask names the bits to change and state gives their values; both
                        // are needed to set the selection and the focus.
                        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
                    }
                    // Moves the row selected in the loop to the top, which makes it the client's
                    // first choice.
                    SendMessageW(order, WM_COMMAND, kMethodTop, 0);
                    RunUntilIdle();
                    ASSERT_TRUE(platform::PressSoftKey(0));  // OK
                    RunUntilIdle();
                });
                platform::testing::PressKey(VK_RETURN);
                RunUntilIdle();
                ASSERT_TRUE(platform::PressSoftKey(0));  // Save
                RunUntilIdle();
            });
        });
        TypeLabel(u"Lab SSH");
        // Found again after a refresh, as a token of its folder.
        MenuCommand(1320);
        // Looked up by its path once more, so the token has to be in the tree as it stands after
        // the refresh.
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Work\\Lab SSH"));
        ASSERT_TRUE(platform::PressSoftKey(0));  // Connect
        RunUntilIdle();
    });
    ASSERT_NO_FATAL_FAILURE(ExpectKeyLogin());
    // The session report names the cipher chosen first.
    std::u16string report;
    // Queued before the command, because the report is shown while the command is being handled.
    // `report` is filled at that moment.
    AnswerQuestion(IDOK, &report);
    SendMessageW(app_->mainWindow, WM_COMMAND, IDM_SESSION_INFO, 0);
    RunUntilIdle();
    EXPECT_NE(report.find(u"> Cipher :"), std::u16string::npos) << Narrow(report);
    EXPECT_NE(report.find(u"aes192-ctr"), std::u16string::npos) << Narrow(report);
    Type("exit\r");
    ASSERT_TRUE(BarIs(IDR_MENUBAR_IDLE)) << ScreenText(*app_);
    EXPECT_NE(RecentFile().find("URL=\"ab://Work/Lab SSH\""), std::string::npos) << RecentFile();
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(KeptSessionsTest, PingTakesTheTokensHostAndMemoWritesItsCompanionFile) {
    Write(u"Lab.pel",
          "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"ssh://tester@ lab.example "
          ":2222\" "
          "DefaultProtocol=\"SSH\"/></Connection></PelicantermSessionToken>");
    // Run directly instead of through the main window, so that the test can read what the dialog
    // leaves in its members.
    IDvAddressBookDialog book(app_->options);
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        HWND tree = FindTree(dialog);
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Lab"));
        // The memo: the token's name over the editor; Save writes "Lab.txt" beside the token.
        ContextCommand(kMemo, [&] {
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
                RunUntilIdle();
                platform::testing::TypeText(u"door code 1234");
                ASSERT_TRUE(platform::PressSoftKey(0));  // Save
                RunUntilIdle();
            });
        });
        // The memo's file name is the token's with another extension, and the typed text is stored
        // as it is, with nothing added.
        EXPECT_EQ(Read(u"Lab.txt"), "door code 1234");
        ContextCommand(kPing);
    });
    EXPECT_EQ(book.Run(app_->mainWindow), IDOK);
    // Ping ends the book with IDOK like a connect would, but hands over no session configuration.
    EXPECT_EQ(book.config, nullptr);
    EXPECT_EQ(Narrow(std::u16string(book.pingTarget.Text())), "lab.example");
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(KeptSessionsTest, PingFromTheBookOpensThePingDialogOnTheTokensHost) {
    Write(u"Lab.pel",
          "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"tester@127.0.0.1\" "
          "DefaultProtocol=\"SSH\"/></Connection></PelicantermSessionToken>");
    std::u16string target;
    RunBook([&](HWND, HWND tree) {
        ASSERT_NO_FATAL_FAILURE(SelectItem(tree, u"Lab"));
        ContextCommand(kPing, [&] {
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
                // The ping dialog's grid is reached through the window's user data; the handler
                // reads the field, and the dialog is then cancelled.
                auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
                ASSERT_TRUE(grid && grid->root);
                IDvWideString text;
                ASSERT_TRUE(grid->root->Find(6121, nullptr, true)->GetValueText(text));
                target.assign(text.Text(), size_t(text.length));
            });
        });
    });
    EXPECT_EQ(target, u"127.0.0.1");
    EXPECT_EQ(app_->menuBarId, IDR_MENUBAR_IDLE);  // the dialog was cancelled: nothing runs
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(KeptSessionsTest, HoldingTheRootAFolderOrATokenShowsItsContextMenuAtThePen) {
    Write(u"Work\\Lab.pel", "<PelicantermSessionToken/>");
    RunBook([&](HWND, HWND tree) {
        struct Case {
            std::u16string item;
            std::u16string menu;
        };
        const Case cases[] = {
            {u"", u"New | Refresh"},
            {u"Work", u"New | Rename | Move | Delete | Refresh"},
            {u"Work\\Lab",
             u"Connect | Memo | SSH | Telnet | TCP Direct | Ping / Trace Route | COM Port | Modem (Phone) | "
             u"More"},
        };
        // The hold is done by hand instead of with TapItem, since the item must not be selected
        // beforehand: the hold itself has to select it.
        for (const Case& c : cases) {
            HTREEITEM item = FindItem(tree, c.item);
            ASSERT_NE(item, nullptr);
            RECT rect{};
            std::memcpy(&rect, &item, sizeof item);
            ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
            POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            ClientToScreen(tree, &at);
            // The popup is dismissed without a choice, so no command runs and only the entries it
            // offered are checked.
            device_.Script().CancelPopupMenu();
            platform::testing::PenDown(at.x, at.y);
            // The clock is set by the test, so the pen is held for exactly the required time
            // without real waiting. Pumping before the pen is lifted lets the hold take effect.
            platform::AdvanceManualClock(platform::kTapAndHoldMs);
            RunUntilIdle();
            platform::testing::PenUp(at.x, at.y);
            RunUntilIdle();
            EXPECT_EQ(LastAsked(), c.menu) << Narrow(c.item);
            EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), item);  // the held item is the one acted on
            // A null edit control shows that the hold was not taken for a tap that starts
            // renaming.
            EXPECT_FALSE(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0));
            platform::AdvanceManualClock(2000);  // the next hold is no double tap
        }
    });
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

}  // namespace
