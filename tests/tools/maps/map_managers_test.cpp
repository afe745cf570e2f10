// The colour-map and key-map managers and editors on the test device: what the editors show of
// a map file and write back (keys they do not show kept), new maps named New and New (1), an
// unreadable map refused, rename, clone and delete in the list, and the dialogs' pictures.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "common/settings/property_grid.h"
#include "platform/files.h"
#include "platform/list_view.h"
#include "platform/shell.h"
#include "terminal/screen/key_map.h"
#include "tests/common/kit/window_test_support.h"
#include "tools/maps/map_managers.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

// Device paths, with backslashes and no drive. The managers take them as they are, and Host turns
// them into paths on the host's disk.
constexpr LPCWSTR kColorFolder = u"\\My Documents\\Pelicanterm\\colormap";
constexpr LPCWSTR kKeyFolder = u"\\My Documents\\Pelicanterm\\keymap";
// Command ids, sent to the manager as WM_COMMAND and also looked up in its popup menu to read
// their greyed state.
constexpr WORD kNew = 1280, kClone = 1281, kEdit = 1282, kRename = 1283, kDelete = 1285;

// The dialogs keep a pointer to their property grid in GWLP_USERDATA, so a test can read and
// change items directly instead of through drawn rows. The result is used only while the dialog is
// open.
IDvPropertyGrid* Grid(HWND dialog) {
    return reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}
// The item at a place: the top-level group `group` (0-based), then the child positions.
IDvPropertyGridItem* At(HWND dialog, std::initializer_list<int> path) {
    // The first number moves along the siblings of the root, and each later one first steps down
    // to the first child. So {1, 1, 2} is one sibling on, down, one on, down, two on. A path that
    // runs off the tree gives null, which Text and Label accept.
    IDvPropertyGridItem* item = Grid(dialog)->root;
    bool first = true;
    for (int position : path) {
        if (!first) item = item ? item->firstChild : nullptr;
        first = false;
        for (int i = 0; i < position && item; ++i) item = item->nextSibling;
    }
    return item;
}
// A missing item and an item with null text both read as empty, so a comparison can be written
// without a null check.
std::u16string Text(IDvPropertyGridItem* item) {
    LPCWSTR text = item ? item->GetTextPtr() : nullptr;
    return text ? text : u"";
}
std::u16string Label(IDvPropertyGridItem* item) {
    return item && item->label.Text() ? item->label.Text() : u"";
}

class MapManagersTest : public KitDeviceTest {
  protected:
    // Joins the device's root on the host with the folder, one character at a time, which suits
    // ASCII names only. The key folder and "vt.inx" give the root followed by "/My
    // Documents/Pelicanterm/keymap/vt.inx". An empty name gives the folder itself with a slash at
    // the end.
    std::string Host(LPCWSTR folder, const std::string& name) const {
        std::string path = device_.Root();
        for (const char16_t* c = folder; *c; ++c) path += *c == u'\\' ? '/' : char(*c);
        return path + "/" + name;
    }
    // Binary mode keeps the bytes as the editor wrote them. A file that cannot be opened reads as
    // an empty string, so the searches made in it afterwards fail.
    std::string Read(LPCWSTR folder, const std::string& name) const {
        std::ifstream in(Host(folder, name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(LPCWSTR folder, const std::string& name, const std::string& text) const {
        // The folder comes first because a stream does not create directories. The stream is a
        // temporary, so the file is flushed and closed before the manager looks for it.
        fs::create_directories(Host(folder, ""));
        std::ofstream(Host(folder, name), std::ios::binary) << text;
    }
    static HWND List(HWND manager) { return GetDlgItem(manager, 101); }
    // Joins the row texts in list order with a semicolon after each, so that one comparison checks
    // the names, their order and their number. An empty list gives an empty string.
    static std::u16string Names(HWND manager) {
        std::u16string out;
        const int count = int(SendMessageW(List(manager), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR text[MAX_PATH] = {};
            LVITEMW item{};
            // The list copies the text into this buffer, up to cchTextMax characters with the
            // terminator. The zeroed iSubItem asks for the first column.
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            SendMessageW(List(manager), LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            out += std::u16string(text) + u";";
        }
        return out;
    }
    static void SelectRow(HWND manager, int row) {
        LVITEMW state{};
        state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        // Index -1 addresses every row, and a zero state under this mask clears focus and
        // selection. The second message then sets both on the one row, so nothing selected earlier
        // stays selected beside it.
        SendMessageW(List(manager), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessageW(List(manager), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
    }
    // Sent, not posted: the call returns only when the handler is done, including any modal dialog
    // it runs. The script's answer must therefore be queued before the command.
    static void Command(HWND dialog, WORD id) { SendMessageW(dialog, WM_COMMAND, id, 0); }
    // The label edit that a new, cloned or renamed row opens: typed and ended with Enter, or
    // left with Escape.
    static void FinishLabelEdit(HWND manager, const char16_t* name) {
        // The list returns null when no label is being edited, so the assertion also proves that
        // the command before it opened an edit. A failed ASSERT leaves only this helper, not the
        // test that called it.
        HWND edit = reinterpret_cast<HWND>(SendMessageW(List(manager), LVM_GETEDITCONTROL, 0, 0));
        ASSERT_TRUE(edit);
        // A null name leaves the text alone and ends the edit with Escape, so the row keeps the
        // name it was given.
        if (name) SetWindowTextW(edit, name);
        PressKey(name ? VK_RETURN : VK_ESCAPE);
        ASSERT_TRUE(RunUntilIdle());
    }
};

// WhenShown is given the steps before the manager runs, and they act while it is open. The files
// are read only after RunColorMapManager has returned, when both saves are done.
TEST_F(MapManagersTest, TheColourEditorShowsTheFileAndWritesAllSixteenColours) {
    // Two valid colours and one malformed, with the other thirteen absent, so that one save covers
    // keeping, replacing and filling in.
    Write(kColorFolder, "partial.inx",
          "<?xml version=\"1.0\"?>\r\n<PelicantermColorMap><ColorMap16 color1=\"#102030\" color9=\"#a0b0c0\""
          " color4=\"bad\"/></PelicantermColorMap>");
    Write(kColorFolder, "empty.inx", "<?xml version=\"1.0\"?>\r\n<PelicantermColorMap/>");
    WhenShown([&](HWND manager) {
        // Rows show the file name without its extension, ordered by name and not by when the files
        // were written: partial was written first but is row 1.
        EXPECT_EQ(Names(manager), u"empty;partial;");
        SelectRow(manager, 1);
        // The callback runs with the editor open, and IDOK then closes it, so changes made to the
        // items in the callback are part of what is saved.
        device_.Script().AnswerDialog(IDOK, [&](HWND editor) {
            // Group 2 holds index 1 and its bright form, index 9; a malformed entry shows the default.
            EXPECT_EQ(Label(At(editor, {1})), u"Color Index 2");
            EXPECT_EQ(Label(At(editor, {1, 0})), u"Normal");
            EXPECT_EQ(Label(At(editor, {1, 1})), u"Bright");
            EXPECT_EQ(At(editor, {1, 0})->value.color, RGB(0x10, 0x20, 0x30));
            EXPECT_EQ(At(editor, {1, 1})->value.color, RGB(0xa0, 0xb0, 0xc0));
            // color4 is stored as "bad", so the normal colour of the fifth group falls back to its
            // default, RGB(0, 0, 205).
            EXPECT_EQ(At(editor, {4, 0})->value.color, RGB(0, 0, 205));
            EXPECT_EQ(At(editor, {7, 1})->value.color, RGB(255, 255, 255));
            // Group position 7 in its bright form is 7 + 8 = 15. Setting the value stands for the
            // user's choice, and it is saved as "#010203".
            At(editor, {7, 1})->value.color = RGB(1, 2, 3);  // index 15
        });
        Command(manager, kEdit);
        // Without a ColorMap16 element, saving writes every default.
        SelectRow(manager, 0);
        // No callback: the editor is accepted untouched, so whatever the file gains comes from the
        // save alone.
        device_.Script().AnswerDialog(IDOK);
        Command(manager, kEdit);
    });
    RunColorMapManager(owner_, kColorFolder);
    const std::string partial = Read(kColorFolder, "partial.inx");
    // Each attribute is searched for by itself, so their order in the element does not matter. The
    // malformed color4 comes back as its default, 205 being 0xcd, and color0, which the file
    // lacked, is written too.
    for (const char* attribute : {"color1=\"#102030\"", "color9=\"#a0b0c0\"", "color4=\"#0000cd\"",
                                  "color15=\"#010203\"", "color0=\"#000000\""})
        EXPECT_NE(partial.find(attribute), std::string::npos) << attribute << " in " << partial;
    const std::string empty = Read(kColorFolder, "empty.inx");
    for (const char* attribute : {"color0=\"#000000\"", "color1=\"#cd0000\"", "color8=\"#4d4d4d\"",
                                  "color15=\"#ffffff\""})
        EXPECT_NE(empty.find(attribute), std::string::npos) << attribute << " in " << empty;
    // An answer left in the queue would mean that a dialog never opened; zero shows that both
    // editors did.
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(MapManagersTest, TheKeyEditorShowsStoredTextsAndKeepsWhatItDoesNotShow) {
    // The file holds escapes as text: "\\e" here is a backslash and an e in the file. NumPad5,
    // Enter, NumPadEnter and the Options element are never touched in the editor below and must
    // come through the save unchanged.
    Write(kKeyFolder, "vt.inx",
          "<?xml version=\"1.0\"?>\r\n<PelicantermKeyMap>"
          "<NormalSet F1=\"\\e[11~\" F12=\"\\e[24~\" ArrowLeft=\"\\e[D\" Ins=\"\\e[2~\" PgDn=\"\\e[6~\""
          " Enter=\"\\r\" NumPad5=\"\\eOu\"/>"
          "<AlternativeSet F1=\"\\eOP\" ArrowLeft=\"\\eOD\" NumPadEnter=\"\\eOM\"/>"
          "<Options EmulTermKeypad=\"1\"/></PelicantermKeyMap>");
    WhenShown([&](HWND manager) {
        device_.Script().AnswerDialog(IDOK, [&](HWND editor) {
            EXPECT_EQ(Label(At(editor, {0})), u"Function Keys");
            EXPECT_EQ(Text(At(editor, {0, 0})), u"\\e[11~");  // F1 as stored
            // Function keys sit at their number less one, so F12 is child 11.
            EXPECT_EQ(Text(At(editor, {0, 11})), u"\\e[24~");
            EXPECT_EQ(Text(At(editor, {0, 1})), u"");  // F2 absent
            // The arrow groups: Normal from NormalSet, Application Mode from AlternativeSet.
            EXPECT_EQ(Label(At(editor, {1, 1})), u"Application Mode");
            EXPECT_EQ(Text(At(editor, {1, 0, 0})), u"\\e[D");
            EXPECT_EQ(Text(At(editor, {1, 1, 0})), u"\\eOD");
            EXPECT_EQ(Label(At(editor, {2, 0})), u"Insert");
            EXPECT_EQ(Text(At(editor, {2, 0})), u"\\e[2~");
            EXPECT_EQ(Text(At(editor, {2, 6})), u"\\e[6~");
            // The text goes into the file as typed, backslash included; the editor does not turn
            // it into a control byte.
            At(editor, {0, 1})->SetText(u"\\x01F2");
            At(editor, {1, 1, 2})->SetText(u"\\eOA");  // application-mode Up
            // Null text is saved as an empty F1 attribute, not left out. The F1 in AlternativeSet
            // is a separate entry and keeps its sequence.
            At(editor, {0, 0})->SetText(nullptr);       // F1 emptied
        });
        // Edit is sent without choosing a row first, so the manager must already have its only map
        // selected when it opens.
        Command(manager, kEdit);
    });
    RunKeyMapManager(owner_, kKeyFolder);
    const std::string saved = Read(kKeyFolder, "vt.inx");
    // Each set's element on its own, so that a value in the wrong set shows.
    const auto element = [&](const std::string& name) {
        // Cuts from the opening tag to the first "/>", which is enough because these elements have
        // no children. A missing element gives an empty string, so the searches in it fail.
        const size_t start = saved.find("<" + name);
        return start == std::string::npos ? std::string() : saved.substr(start, saved.find("/>", start) - start);
    };
    const std::string normal = element("NormalSet"), alternative = element("AlternativeSet");
    // Keys that were absent, such as Home, are written empty. An empty ArrowUp here also proves
    // that the Up sequence typed under Application Mode did not land in the normal set.
    for (const char* kept : {"F2=\"\\x01F2\"", "F1=\"\"", "NumPad5=\"\\eOu\"", "Enter=\"\\r\"", "Home=\"\"",
                             "ArrowUp=\"\""})
        EXPECT_NE(normal.find(kept), std::string::npos) << kept << " in " << normal;
    for (const char* kept : {"ArrowUp=\"\\eOA\"", "F1=\"\\eOP\"", "NumPadEnter=\"\\eOM\"", "ArrowLeft=\"\\eOD\""})
        EXPECT_NE(alternative.find(kept), std::string::npos) << kept << " in " << alternative;
    EXPECT_NE(element("Options").find("EmulTermKeypad=\"1\""), std::string::npos) << saved;
}

// Nothing is written to the key folder beforehand, so the VT220 row seen at once can only be a map
// the manager made itself.
TEST_F(MapManagersTest, AnEmptyKeyFolderGetsTheStandardMapAndNewMapsStartFromIt) {
    WhenShown([&](HWND manager) {
        EXPECT_EQ(Names(manager), u"VT220;");
        // This answer is used by the New command below, so these texts are what a new map starts
        // with. Up is looked up in both arrow groups because its sequence differs between them.
        device_.Script().AnswerDialog(IDOK, [&](HWND editor) {
            EXPECT_EQ(Text(At(editor, {0, 0})), u"\\eOP");      // F1
            EXPECT_EQ(Text(At(editor, {0, 9})), u"\\e[21~");    // F10
            EXPECT_EQ(Text(At(editor, {1, 0, 2})), u"\\e[A");   // Up
            EXPECT_EQ(Text(At(editor, {1, 1, 2})), u"\\eOA");   // Up, application mode
            EXPECT_EQ(Text(At(editor, {2, 2})), u"\\b");        // Backspace
            EXPECT_EQ(Text(At(editor, {2, 3})), u"\\e[1~");    // Home
        });
        Command(manager, kNew);
        // Escape leaves the suggested name, so the file stays New.inx and can be loaded by that
        // path below.
        FinishLabelEdit(manager, nullptr);
        EXPECT_EQ(Names(manager), u"VT220;New;");
    });
    RunKeyMapManager(owner_, kKeyFolder);
    // Both files read back into the sequences a terminal sends.
    for (LPCWSTR path : {u"\\My Documents\\Pelicanterm\\keymap\\VT220.inx",
                         u"\\My Documents\\Pelicanterm\\keymap\\New.inx"}) {
        IDvKeyMap map;
        // Loading goes through the terminal's own key map, which turns the escapes stored as text
        // into the bytes to send.
        ASSERT_TRUE(map.Load(path, 1252));
        auto bytes = [&](int32_t key, BOOL alternative) {
            const IDvKeySequence* s = map.Get(key, alternative);
            // The stored length sets the size of the string, so the comparison covers the whole
            // sequence without relying on a terminator.
            return std::string(reinterpret_cast<const char*>(s->bytes), size_t(s->length));
        };
        // Each standard key is looked up in the set its table entry names, so a sequence saved in
        // the wrong set fails. The index is printed to tell which entry it was.
        for (int32_t i = 0; i < kStandardKeyCount; ++i)
            EXPECT_EQ(bytes(kStandardKeys[i].key, kStandardKeys[i].alternative), kStandardKeys[i].bytes) << i;
        // The editor showed a backslash and a b; loaded, it is the single backspace byte.
        EXPECT_EQ(bytes(KEYMAP_BACKSPACE, FALSE), "\b");
    }
    // A folder with a map of its own gets nothing more.
    fs::remove(Host(kKeyFolder, "VT220.inx"));
    // Only New.inx is left. If the manager wrote its standard map whenever that file was missing,
    // VT220 would be listed again.
    WhenShown([&](HWND manager) { EXPECT_EQ(Names(manager), u"New;"); });
    RunKeyMapManager(owner_, kKeyFolder);
}

TEST_F(MapManagersTest, NewMapsAreNamedNewThenNewOneAndEditsOfTheNameRenameTheFile) {
    WhenShown([&](HWND manager) {
        // Without a row, the commands on a row are greyed when the popup opens.
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(SHFindMenuBar(manager), SHCMBM_GETMENU, 0, 0));
        HMENU popup = GetSubMenu(bar, 1);
        // No menu is really opened here, so the message that precedes a popup is sent by hand; the
        // manager sets the greyed states when it handles it.
        SendMessageW(manager, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        for (WORD command : {kEdit, kRename, kClone, kDelete})
            EXPECT_TRUE(GetMenuState(popup, command, MF_BYCOMMAND) & MF_GRAYED) << command;
        // GetMenuState returns all bits set for a command the menu does not hold, so a clear
        // greyed bit also shows that 1320 is there.
        EXPECT_FALSE(GetMenuState(popup, 1320, MF_BYCOMMAND) & MF_GRAYED);
        device_.Script().AnswerDialog(IDOK);
        Command(manager, kNew);
        FinishLabelEdit(manager, nullptr);
        // The states are refreshed only when a popup opens, so the message is sent again now that
        // a row exists.
        SendMessageW(manager, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        EXPECT_FALSE(GetMenuState(popup, kEdit, MF_BYCOMMAND) & MF_GRAYED);
        device_.Script().AnswerDialog(IDOK);
        Command(manager, kNew);
        // The new row is being edited: the typed name renames the file.
        FinishLabelEdit(manager, u"green screen");
        EXPECT_EQ(Names(manager), u"New;green screen;");
        // A cancelled editor makes no file.
        device_.Script().AnswerDialog(IDCANCEL);
        // No label edit is finished after this one, because a cancelled editor adds no row to
        // name.
        Command(manager, kNew);
        // Clone beside the selected row, then rename the clone; a refused name keeps the old one.
        SelectRow(manager, 0);
        Command(manager, kClone);
        FinishLabelEdit(manager, u"copy");
        SelectRow(manager, 0);
        Command(manager, kRename);
        // Queued before the name is typed, since the message appears while Enter is being handled.
        // The slash cannot be part of a file name, and the row goes back to New.
        device_.Script().AnswerMessageBox(IDOK);  // the invalid-character text
        FinishLabelEdit(manager, u"a/b");
        EXPECT_EQ(Names(manager), u"New;copy;green screen;");
    });
    RunColorMapManager(owner_, kColorFolder);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(Host(kColorFolder, ""))) files.insert(entry.path().filename());
    // The set compares without regard to order and allows no extra file, so neither the cancelled
    // map nor an unrenamed second map may be left behind.
    EXPECT_EQ(files, (std::set<std::string>{"New.inx", "green screen.inx", "copy.inx"}));
    // The clone must carry the colours of its source, not just a new file name.
    EXPECT_NE(Read(kColorFolder, "copy.inx").find("color15=\"#ffffff\""), std::string::npos);
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(MapManagersTest, AnUnreadableMapIsReportedAndDeleteAsksFirst) {
    // Held open without sharing by another program, the file cannot be read.
    Write(kKeyFolder, "broken.inx", "<?xml version=\"1.0\"?>\r\n<PelicantermKeyMap/>");
    // A share mode of 0 makes every other open on the device fail until this handle is closed, so
    // the map is listed but cannot be read.
    HANDLE held = CreateFileW(u"\\My Documents\\Pelicanterm\\keymap\\broken.inx", GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Write(kKeyFolder, "keep.inx", "<?xml version=\"1.0\"?>\r\n<PelicantermKeyMap/>");
    WhenShown([&](HWND manager) {
        SelectRow(manager, 0);
        device_.Script().AnswerMessageBox(IDOK);
        // The only answer queued is for a message box, and the count of prompts checked at the end
        // leaves no room for an editor.
        Command(manager, kEdit);  // no editor follows
        // The handle must go before the delete commands, because a file held without sharing
        // cannot be deleted.
        CloseHandle(held);
        // The first question is refused and the second accepted. Had No deleted the file as well,
        // the second command would have taken the other map and the list would be empty.
        device_.Script().AnswerMessageBox(IDNO);
        Command(manager, kDelete);
        device_.Script().AnswerMessageBox(IDYES);
        Command(manager, kDelete);
        EXPECT_EQ(Names(manager), u"keep;");
    });
    RunKeyMapManager(owner_, kKeyFolder);
    const std::vector<std::u16string> asked = device_.Script().Asked();
    // The prompts are kept in the order they appeared: the read failure is entry 1 and the two
    // delete questions are entries 2 and 3.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NE(asked[1].find(u"Failed to read from file '\\My Documents\\Pelicanterm\\keymap\\broken.inx'!"),
              std::u16string::npos);
    EXPECT_NE(asked[2].find(u"Are you sure you want to delete 'broken'?"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(Host(kKeyFolder, "broken.inx")));
    EXPECT_TRUE(fs::exists(Host(kKeyFolder, "keep.inx")));
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(MapManagersTest, Pictures) {
    Write(kColorFolder, "amber.inx", "<?xml version=\"1.0\"?>\r\n<PelicantermColorMap/>");
    Write(kColorFolder, "green screen.inx", "<?xml version=\"1.0\"?>\r\n<PelicantermColorMap/>");
    WhenShown([&](HWND manager) {
        ExpectScreenMatches("color_map_manager", "tools");
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
            // Pending messages are handled first, so the editor is fully painted when its picture
            // is compared. IDCANCEL then closes it without saving.
            ASSERT_TRUE(RunUntilIdle());
            ExpectScreenMatches("color_map_editor", "tools");
        });
        Command(manager, kEdit);
    });
    RunColorMapManager(owner_, kColorFolder);
    // Only F1 to F5 are filled, so the picture shows rows with a sequence and rows without one.
    Write(kKeyFolder, "vt220.inx",
          "<?xml version=\"1.0\"?>\r\n<PelicantermKeyMap><NormalSet F1=\"\\eOP\" F2=\"\\eOQ\" F3=\"\\eOR\""
          " F4=\"\\eOS\" F5=\"\\e[15~\"/></PelicantermKeyMap>");
    WhenShown([&](HWND manager) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND) {
            ASSERT_TRUE(RunUntilIdle());
            ExpectScreenMatches("key_map_editor", "tools");
        });
        Command(manager, kEdit);
    });
    RunKeyMapManager(owner_, kKeyFolder);
}

}  // namespace
