/*
 * Turns the selected item of a folder tree into a session configuration or a host to ping, and
 * runs the file commands on the tree's items. Run clears the old results and waits in the dialog;
 * Open builds the menu bar and tree when the dialog starts. Menu bar and context menu both end in
 * OnCommand, whose methods read the tree's selection afresh, so a command acts on what is selected
 * at that moment. Connect and Ping store their result before they close the dialog with IDOK; the
 * other item commands leave it open.
 */
#include "app/address_book_dialog.h"

#include <cstring>

#include "app/address_book_token_editor.h"
#include "app/session_address.h"
#include "app/settings/data_home.h"
#include "app/settings/session_config.h"
#include "common/file_utils.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/icon_strip.h"
#include "common/kit/memo_dialog.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "common/xml_document.h"
#include "net/url.h"
#include "platform/files.h"
#include "platform/text.h"
#include "terminal/links/link_options.h"
#include "terminal/links/token_refusal.h"
#include "tools/tokens/session_token.h"

namespace {

constexpr UINT kAddressBookMenuBar = 1005;
// The menu bar and the context menus built below share these ids, so OnCommand needs one case per
// command wherever it was chosen.
constexpr WORD IDM_CONNECT = 1211;
constexpr WORD IDM_TELNET = 1220;
constexpr WORD IDM_TCP_DIRECT = 1221;
constexpr WORD IDM_COM_PORT = 1222;
constexpr WORD IDM_MODEM = 1223;
constexpr WORD IDM_SSH = 1230;
constexpr WORD IDM_MEMO = 1236;
constexpr WORD IDM_NEW_FOLDER = 1270;
constexpr WORD IDM_NEW_TOKEN = 1271;
constexpr WORD IDM_CLONE = 1281;
constexpr WORD IDM_EDIT = 1282;
constexpr WORD IDM_RENAME = 1283;
constexpr WORD IDM_MOVE = 1284;
constexpr WORD IDM_DELETE = 1285;
constexpr WORD IDM_REFRESH = 1320;
constexpr WORD IDM_PING = 1330;

constexpr UINT IDS_NO_SESSION_CONFIGURATION = 2303;
constexpr UINT IDS_WRITE_FAILED = 2325;

// Sent to itself once a rename's new label is in place.
constexpr UINT WM_SORT_RENAMED = WM_APP + 1;

// TVS_EDITLABELS is what lets TVM_EDITLABEL open a label for Rename, NewToken and Clone.
// TVS_SHOWSELALWAYS keeps the selection visible while the focus is elsewhere, which matters
// because the commands act on it.
constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;
constexpr LPCWSTR kRootLabel = u"Address Book";
constexpr LPCWSTR kNewTokenName = u"New Session Token";
constexpr LPCWSTR kMemoExtension = u".txt";
constexpr LPCWSTR kMoveTitle = u"Select a destination folder.";

// The commands of the Menu key that need an item other than the root, and those that need a token.
constexpr WORD kItemCommands[] = {IDM_RENAME, IDM_MOVE, IDM_DELETE};
constexpr WORD kTokenCommands[] = {IDM_MEMO, IDM_EDIT, IDM_CLONE};

// The scheme an address-book address names for a forced link type; null for the others.
LPCWSTR ForcedSchemeName(LinkType forced) {
    switch (forced) {
        case LINK_SSH:
            return u"ssh";
        case LINK_TELNET:
            return u"telnet";
        case LINK_TCPDIRECT:
            return u"tcp";
        default:
            return nullptr;
    }
}

void AppendText(HMENU menu, WORD id, LPCWSTR text) {
    AppendMenuW(menu, MF_STRING, id, text);
}

// Once appended, the popup belongs to its parent menu, so destroying the parent frees it too.
HMENU NewPopup(HMENU parent, LPCWSTR text) {
    HMENU popup = CreatePopupMenu();
    AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text);
    AppendText(popup, IDM_NEW_TOKEN, u"Session Token");
    AppendText(popup, IDM_NEW_FOLDER, u"Folder");
    return popup;
}

// The context menu of an item of this kind.
HMENU BuildContextMenu(int32_t kind) {
    HMENU menu = CreatePopupMenu();
    if (kind == kFolderTreeFile) {
        AppendText(menu, IDM_CONNECT, u"Connect");
        AppendText(menu, IDM_MEMO, u"Memo");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendText(menu, IDM_SSH, u"SSH");
        AppendText(menu, IDM_TELNET, u"Telnet");
        AppendText(menu, IDM_TCP_DIRECT, u"TCP Direct");
        AppendText(menu, IDM_PING, u"Ping / Trace Route");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendText(menu, IDM_COM_PORT, u"COM Port");
        AppendText(menu, IDM_MODEM, u"Modem (Phone)");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        HMENU more = CreatePopupMenu();
        AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(more), u"More");
        AppendText(more, IDM_EDIT, u"Edit");
        AppendText(more, IDM_RENAME, u"Rename");
        AppendText(more, IDM_CLONE, u"Clone");
        AppendText(more, IDM_MOVE, u"Move");
        AppendText(more, IDM_DELETE, u"Delete");
        return menu;
    }
    // Folders, the root and an empty selection all get New and Refresh; only a folder also gets
    // Rename, Move and Delete between them.
    NewPopup(menu, u"New");
    if (kind == kFolderTreeFolder) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendText(menu, IDM_RENAME, u"Rename");
        AppendText(menu, IDM_MOVE, u"Move");
        AppendText(menu, IDM_DELETE, u"Delete");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    AppendText(menu, IDM_REFRESH, u"Refresh");
    return menu;
}

// The memo file of a token: its path with ".txt" in place of ".pel".
bool MemoPath(const IDvWideString& token, IDvWideString& out) {
    // Works on a copy, so the token's own path stays as it was: "\Book\a.pel" gives "\Book\a.txt"
    // in the same folder.
    out.Assign(token.Text(), token.length);
    return ReplaceFileExtension(out, kSessionTokenExtension, kMemoExtension) != nullptr;
}

}  // namespace

INT_PTR IDvAddressBookDialog::Run(HWND owner) {
    // Results of an earlier Run are dropped first; otherwise a ping could come back with an old
    // configuration still set, and the caller could not tell which of the two was asked for.
    config.reset();
    url.Reset(nullptr);
    pingTarget.Reset(nullptr);
    const INT_PTR code = RunDialogTemplate(owner, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(this),
                                           kDialogFace, kDialogPoints, kFullScreenDialogStyle);
    // Every code other than IDOK counts as a cancel, so the caller has just two values to handle.
    return code == IDOK ? IDOK : IDCANCEL;
}

void IDvAddressBookDialog::Open(HWND hwnd) {
    // Stored before anything else because the commands and message boxes use it as their owner
    // window.
    window = hwnd;
    if (!InitFullScreenDialog(hwnd, kAddressBookMenuBar, &menuBar)) return;
    // The root, folder, storage card and session icons of the program's icon set.
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    // Each pair ties a picture of the strip to the tree image it becomes; the count given to
    // BuildIconImageList must follow the number of pairs.
    const IDvIconPick picks[] = {
        {3, kTreeImageRoot}, {1, kTreeImageFolder}, {2, kTreeImageCard}, {9, kTreeImageFile}};
    tree.SetImageList(BuildIconImageList(strip, picks, 4));
    IDvWideString folder;
    BuildDataPath(options, DATA_ADDRESS_BOOK, folder);
    IDvWideString label(kRootLabel);
    LPCWSTR home = options.homePath.Text();
    // Finds the last folder name of the data home. A backslash at the very end starts no name, so
    // for "\Card\Data\" this points at "Data\" and not at an empty string.
    LPCWSTR last = nullptr;
    for (LPCWSTR p = home; *p; ++p)
        if (*p == u'\\' && p[1]) last = p + 1;
    if (last) {
        label.Append(u" @ ", 3);
        // Drops the closing backslash that the search leaves on the name: "Data\" has 5 units, 4
        // are appended, and the root reads "Address Book @ Data".
        int32_t units = lstrlenW(last);
        if (units > 0 && last[units - 1] == u'\\') --units;
        label.Append(last, units);
    }
    // Root, label and file types are set before Create makes the tree window.
    tree.SetRoot(folder.Text(), label.Text());
    tree.SetFileTypes(kSessionTokenExtension, kMemoExtension);
    // Without a tree there is nothing to choose from, so the dialog closes and Run gives IDCANCEL.
    if (!tree.Create(hwnd, nullptr, 0, kTreeStyle)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    // Sets the Connect button to match whatever is selected at the start, before any selection
    // notice needs to arrive.
    UpdateConnectKey();
    SetFocus(tree.window);
}

// Asks the tree control for its selection at each call instead of keeping a copy. Callers start
// kind at kFolderTreeNone and then test the item, the kind or both.
HTREEITEM IDvAddressBookDialog::Selected(IDvWideString& path, int32_t* kind) const {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!tree.GetItemPath(path, kind, item, true, true)) return nullptr;
    return item;
}

// Enables the menu bar's Connect button only while a token is selected. Methods that may change
// the selection or the selected item call it again afterwards.
void IDvAddressBookDialog::UpdateConnectKey() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    Selected(path, &kind);
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    // Only the state is marked as valid, so the button's text, image and command stay untouched.
    info.dwMask = TBIF_STATE;
    info.fsState = kind == kFolderTreeFile ? TBSTATE_ENABLED : 0;
    SendMessageW(menuBar, TB_SETBUTTONINFO, IDM_CONNECT, reinterpret_cast<LPARAM>(&info));
}

void IDvAddressBookDialog::OnInitMenuPopup(HMENU menu) {
    HMENU bar = reinterpret_cast<HMENU>(SendMessageW(menuBar, SHCMBM_GETMENU, 0, 0));
    // Only the second popup of the menu bar has commands to grey. Context menus also arrive here
    // and are left alone, since BuildContextMenu offers only what suits the kind.
    if (!bar || menu != GetSubMenu(bar, 1)) return;
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    Selected(path, &kind);
    // The root is not an item in this sense: with it or nothing selected, Rename, Move and Delete
    // are greyed.
    const bool item = kind == kFolderTreeFolder || kind == kFolderTreeFile;
    for (WORD id : kItemCommands) EnableMenuItem(menu, id, MF_BYCOMMAND | (item ? MF_ENABLED : MF_GRAYED));
    for (WORD id : kTokenCommands)
        EnableMenuItem(menu, id, MF_BYCOMMAND | (kind == kFolderTreeFile ? MF_ENABLED : MF_GRAYED));
}

void IDvAddressBookDialog::ShowContextMenu(HTREEITEM item, POINT at) {
    // The item under the stylus is selected first because the commands take no item of their own;
    // they read the selection.
    if (item) SendMessageW(tree.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    Selected(path, &kind);
    // A place outside every item gets the root's menu, so nothing there can rename, move or delete
    // the item that is still selected.
    if (!item) kind = kFolderTreeRoot;
    HMENU menu = BuildContextMenu(kind);
    if (!menu) return;
    // TPM_RETURNCMD hands the chosen id back here instead of posting WM_COMMAND; 0 means the menu
    // was closed without a choice. The menu, with its popups, is destroyed before the command
    // runs, as that may open another dialog.
    const UINT command = UINT(
        TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, window, nullptr));
    DestroyMenu(menu);
    if (command) OnCommand(command);
}

void IDvAddressBookDialog::OnCommand(UINT id) {
    // An open label edit is finished first, and FALSE keeps the typed text. The control reports it
    // through OnEndLabelEdit before the send returns, so the file is renamed by the time the
    // command asks for its path. With "a" being renamed to "b", Connect then works with the new
    // path.
    if (SendMessageW(tree.window, TVM_GETEDITCONTROL, 0, 0))
        SendMessageW(tree.window, TVM_ENDEDITLABELNOW, FALSE, 0);
    switch (id) {
        case IDM_CONNECT:
            // LINK_NONE forces nothing; the commands below name the link type to use in place of
            // the token's own.
            Connect(LINK_NONE);
            break;
        case IDM_SSH:
            Connect(LINK_SSH);
            break;
        case IDM_TELNET:
            Connect(LINK_TELNET);
            break;
        case IDM_TCP_DIRECT:
            Connect(LINK_TCPDIRECT);
            break;
        case IDM_COM_PORT:
            Connect(LINK_COMPORT);
            break;
        case IDM_MODEM:
            Connect(LINK_TAPI);
            break;
        case IDM_PING:
            Ping();
            break;
        case IDM_MEMO:
            Memo();
            break;
        case IDM_EDIT:
            Edit();
            break;
        case IDM_NEW_TOKEN:
            NewToken();
            break;
        case IDM_NEW_FOLDER:
            NewFolder();
            break;
        case IDM_RENAME:
            Rename();
            break;
        case IDM_CLONE:
            Clone();
            break;
        case IDM_MOVE:
            Move();
            break;
        case IDM_DELETE:
            Delete();
            break;
        case IDM_REFRESH:
            // Rebuilding the tree can change what is selected, so the Connect button is set again.
            tree.Refresh(true);
            UpdateConnectKey();
            break;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            break;
        default:
            break;
    }
}

// Loads the selected token and closes the dialog with the configuration. The work is done on a
// local object that moves into `config` only at the end, so a token that fails to load shows its
// reason and leaves the dialog open with no result.
void IDvAddressBookDialog::Connect(LinkType forced) {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    if (!Selected(path, &kind) || kind != kFolderTreeFile) return;
    auto loaded = std::make_unique<IDvSessionConfig>();
    IDvWideString reason;
    if (LoadSessionToken(*loaded, path.Text(), options.defaults, forced, &reason) == LINK_NONE) {
        ShowErrorMessage(window, IDS_NO_SESSION_CONFIGURATION, path.Text(), reason.Text());
        return;
    }
    ResolveSessionMapPaths(options, *loaded, path.Text());
    // The address starts as the token's file path and is rewritten in place by MakeAddressBookUrl.
    url.Assign(path.Text(), path.length);
    MakeAddressBookUrl(options, url);
    // A forced SSH link adds ":ssh" to the address, so the address also records the choice. COM
    // port and modem links have no such name and leave it without a suffix.
    if (LPCWSTR scheme = ForcedSchemeName(forced)) {
        url.Append(u":", 1);
        url.Append(scheme, lstrlenW(scheme));
    }
    config = std::move(loaded);
    EndDialog(window, IDOK);
}

// Reads just the address out of the token's XML and does not build a session from it, so no link
// options are needed for a ping.
void IDvAddressBookDialog::Ping() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    if (!Selected(path, &kind) || kind != kFolderTreeFile) return;
    IDvXmlDocument document;
    // Each lookup runs only if the one before it succeeded; a file that does not load leaves both
    // nodes null and ends in the message below.
    IDvXmlNode* root = document.Load(path.Text()) ? document.FindPath(kSessionTokenRoot, FALSE) : nullptr;
    IDvXmlNode* tcpip = root ? root->FindPath(u"Connection/TCPIP", FALSE, nullptr) : nullptr;
    IDvUrl address;
    // The address may hold more than a host, so it is parsed as a URL and only the host part is
    // used. Trimming comes before the length test so that a host of blanks counts as none.
    address.Parse(TokenAttributeText(tcpip, u"Address"));
    address.host.Trim();
    if (address.host.length == 0) {
        // A token that reads but names no host says so; one that does not read stays generic.
        IDvWideString reason;
        if (root) NoteMissingTokenValue(&reason, u"Connection/TCPIP", u"Address");
        ShowErrorMessage(window, IDS_NO_SESSION_CONFIGURATION, path.Text(), reason.Text());
        return;
    }
    // `config` is still null from the start of Run, which is how the caller knows that this IDOK
    // means a ping.
    pingTarget.Assign(address.host.Text(), address.host.length);
    EndDialog(window, IDOK);
}

void IDvAddressBookDialog::Memo() {
    IDvWideString path, memoPath;
    int32_t kind = kFolderTreeNone;
    // A path for which MemoPath finds no memo name ends the command quietly, just like a selection
    // that is no token.
    if (!Selected(path, &kind) || kind != kFolderTreeFile || !MemoPath(path, memoPath)) return;
    IDvMemoDialog memo;
    memo.caption = u"Memo";
    memo.filePath = memoPath.Text();
    memo.editFont = CreatePointFont(u"Courier New", 90, FW_NORMAL);
    memo.Run(window);
}

void IDvAddressBookDialog::Edit() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    if (!Selected(path, &kind) || kind != kFolderTreeFile) return;
    // The editor loads the file itself and reports one it cannot read.
    IDvAddressBookTokenEditor editor(options);
    // The result is not needed: the file existed before, so a cancelled edit has nothing to undo,
    // unlike in NewToken.
    editor.Run(window, path.Text(), false);
}

// Makes the file first, then edits it, then lets the user name it. The editor needs this order,
// since it refuses to save to a path that no longer exists.
void IDvAddressBookDialog::NewToken() {
    HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
    IDvWideString path;
    // Can still be null after NewFile succeeds, so each later use tests it and the path serves as
    // the fallback.
    HTREEITEM added = nullptr;
    if (!tree.NewFile(selected, kNewTokenName, &path, &added)) {
        ShowErrorMessage(window, IDS_WRITE_FAILED, nullptr);
        return;
    }
    IDvAddressBookTokenEditor editor(options);
    // On cancel the tree deletes the item together with its file; if there is no item, or the tree
    // cannot delete it, the file is deleted by its path.
    if (!editor.Run(window, path.Text(), true)) {
        // A token never saved leaves nothing behind.
        if (!added || !tree.DeleteItem(added)) DeleteFileW(path.Text());
        UpdateConnectKey();
        return;
    }
    // Opens the label under its default name for the user to type over; the rename itself then
    // goes through OnEndLabelEdit.
    if (added) SendMessageW(tree.window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(added));
    UpdateConnectKey();
}

void IDvAddressBookDialog::NewFolder() {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!tree.NewFolder(item)) ShowErrorMessage(window, IDS_WRITE_FAILED, nullptr);
    UpdateConnectKey();
}

// Only opens the label for editing. Nothing changes on disk until the edit ends and OnEndLabelEdit
// runs; the root is left out because its label is no file name.
void IDvAddressBookDialog::Rename() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    HTREEITEM item = Selected(path, &kind);
    if (item && kind != kFolderTreeRoot)
        SendMessageW(tree.window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item));
}

LRESULT IDvAddressBookDialog::OnEndLabelEdit(const NMTVDISPINFOW* info) {
    // The text is null when the edit was cancelled. FALSE, then or after a failed rename, makes
    // the control keep the old label, so the label shown still matches the disk.
    if (!info->item.pszText || !tree.RenameItem(info->item.hItem, info->item.pszText)) return FALSE;
    renamed_ = info->item.hItem;
    // Posted and not sent, because the control puts the new label in only after this notice
    // returns TRUE. Sorting right here would still compare the old label.
    PostMessageW(window, WM_SORT_RENAMED, 0, 0);
    return TRUE;
}

void IDvAddressBookDialog::SortAfterRename() {
    // Taken and cleared in one go, so a second message without a new rename finds null and does
    // nothing.
    HTREEITEM item = renamed_;
    renamed_ = nullptr;
    if (!item) return;
    HTREEITEM parent = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    if (parent) tree.SortChildren(parent);
    // Sorting can carry the item out of view, for instance from "a" at the top to "z" at the
    // bottom, so it is scrolled back in.
    SendMessageW(tree.window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

// Copies the token through the tree and opens the copy's label at once, so that the user can
// replace the name the tree gave it.
void IDvAddressBookDialog::Clone() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    HTREEITEM item = Selected(path, &kind);
    if (!item || kind != kFolderTreeFile) return;
    HTREEITEM copy = tree.DuplicateItem(item);
    if (!copy) {
        ShowErrorMessage(window, IDS_WRITE_FAILED, nullptr);
        return;
    }
    SendMessageW(tree.window, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(copy));
}

void IDvAddressBookDialog::Move() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    HTREEITEM item = Selected(path, &kind);
    if (!item || kind == kFolderTreeRoot) return;
    IDvFolderPickerDialog picker;
    picker.title.Assign(kMoveTitle, -1);
    // The picker shows the same root and label as the book, so a destination is chosen within the
    // address book.
    picker.tree.SetRoot(tree.rootFolder.Text(), tree.rootLabel.Text());
    // Preset to the folder that holds the item.
    int32_t cut = 0;
    // Ends on the last backslash, which cuts off the item's own name: in "\Data\Work\a.pel" it is
    // at index 10, leaving "\Data\Work".
    for (int32_t i = 0; i < path.length; ++i)
        if (path.Text()[i] == u'\\') cut = i;
    picker.tree.selectedPath.Assign(path.Text(), cut);
    // An item directly below the root has the root itself as its folder, which the picker knows by
    // a different kind. The comparison ignores case, as file names do.
    picker.tree.selectedKind = lstrcmpiW(picker.tree.selectedPath.Text(), tree.rootFolder.Text()) == 0
                                   ? kFolderTreeRoot
                                   : kFolderTreeFolder;
    // Closing the picker with OK but no folder selected counts as a cancel too.
    if (picker.Run(window, nullptr) != IDOK || picker.tree.selectedKind == kFolderTreeNone) return;
    tree.MoveItem(item, picker.tree.selectedPath.Text());
    UpdateConnectKey();
}

void IDvAddressBookDialog::Delete() {
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    HTREEITEM item = Selected(path, &kind);
    if (!item || kind == kFolderTreeRoot) return;
    // The question names the item by its label as shown in the tree, not by its full path.
    IDvWideString label;
    tree.GetItemText(item, label);
    if (!ConfirmDelete(window, label.Text())) return;
    tree.DeleteItem(item);
    // The deleted item was the selected one, so the Connect button must follow whatever is
    // selected now.
    UpdateConnectKey();
}

LRESULT IDvAddressBookDialog::OnNotify(const NMHDR* header) {
    switch (header->code) {
        case TVN_ENDLABELEDIT:
            return OnEndLabelEdit(reinterpret_cast<const NMTVDISPINFOW*>(header));
        case TVN_SELCHANGED:
            UpdateConnectKey();
            return 0;
        case GN_CONTEXTMENU: {
            const auto* gesture = reinterpret_cast<const NMRGINFO*>(header);
            // The gesture gives screen coordinates. The hit test needs them relative to the tree,
            // so a copy is converted and the original still places the menu.
            POINT local = gesture->ptAction;
            ScreenToClient(tree.window, &local);
            TVHITTESTINFO hit{local, 0, nullptr};
            SendMessageW(tree.window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            // The icon, the label and the space to the right of it count as the item; the expand
            // button, the indent and the empty area below do not.
            HTREEITEM item = (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) ? hit.hItem : nullptr;
            ShowContextMenu(item, gesture->ptAction);
            return TRUE;
        }
        case NM_RETURN: {
            HTREEITEM item =
                reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
            // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it is to
            // fill.
            RECT rect{};
            std::memcpy(&rect, &item, sizeof item);  // the item goes in, its rectangle comes out
            POINT at{0, 0};
            // TRUE asks for the rectangle of the text alone, so the menu opens right under the
            // label. With no item, or one that is not visible, the menu opens at the tree's top
            // left corner.
            if (item && SendMessageW(tree.window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)))
                at = POINT{rect.left, rect.bottom};
            ClientToScreen(tree.window, &at);
            ShowContextMenu(item, at);
            return TRUE;
        }
        default:
            return tree.OnNotify(header);
    }
}

INT_PTR IDvAddressBookDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // The shared full-screen handling sees each message first; what it takes never reaches the
    // switch.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, tree, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE tells the dialog manager to leave the focus alone, as Open has already put it
            // on the tree.
            return FALSE;
        case WM_SIZE: {
            RECT client{};
            GetClientRect(hwnd, &client);
            // A size message can come before Open has created the tree, hence the test.
            if (tree.window) MoveWindow(tree.window, 0, 0, client.right, client.bottom, TRUE);
            return TRUE;
        }
        case WM_SETFOCUS:
            if (tree.window) SetFocus(tree.window);
            return TRUE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_SORT_RENAMED:
            SortAfterRename();
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Notices from other windows, such as the menu bar, are left unhandled: their codes
            // would be read as the tree's.
            if (!header || header->hwndFrom != tree.window) return FALSE;
            // A dialog procedure's return value only says whether the message was handled. The
            // answer itself has to go through DWL_MSGRESULT, or the tree would never learn that a
            // new label was accepted.
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, OnNotify(header));
            return TRUE;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}
