/*
 * Edits a port-forwarding token file: its server, gateway switches and lists of local, dynamic and
 * remote forwards. Run loads the XML document or starts an empty one, OnInitDialog builds the
 * grid, and Exchange moves values between the two. Forwards are grid items whose label is the
 * entry's text, so adding, editing and deleting them changes only the grid until a save writes
 * them to the document and the file. The SSH options dialog instead works on the document's own
 * elements.
 */
#include "tools/forwards/forward_token_dialog.h"

#include <iterator>

#include "common/kit/window_error_message.h"
#include "platform/text.h"
#include "tools/editors/token_pages.h"
#include "tools/forwards/forward_entry_dialog.h"
#include "tools/forwards/forward_ssh_options_dialog.h"
#include "tools/passwords/stored_password.h"
#include "tools/tokens/session_token.h"

namespace {

constexpr UINT kReadFailedText = 2321;  // "Failed to read from file '%s'!"
constexpr LPCWSTR kProductTitle = u"Pelicanterm/Mobile";
constexpr LPCWSTR kAddressPlaceholder = u"userid@server.address";
constexpr LPCWSTR kConfigureText = u"Configure...";

// The three forward groups start empty; Exchange and NewForward add their items.
constexpr IDvGridBuildEntry kEntries[] = {
    {0, FORWARD_SERVER},
    {GRID_ITEM_TEXT, TOKEN_ADDRESS},
    {GRID_ITEM_NUMBER, TOKEN_SSH_PORT},
    {GRID_ITEM_PICK, FORWARD_SSH_OPTIONS},
    {0, FORWARD_GATEWAY},
    {GRID_ITEM_BOOL, FORWARD_LOCAL_GATEWAY},
    {GRID_ITEM_BOOL, FORWARD_REMOTE_GATEWAY},
    {0, FORWARD_LOCAL_GROUP},
    {0, FORWARD_DYNAMIC_GROUP},
    {0, FORWARD_REMOTE_GROUP},
};

// The group of each forward type, and the order the Tubex element lists them in.
constexpr int32_t kGroups[3] = {FORWARD_DYNAMIC_GROUP, FORWARD_LOCAL_GROUP, FORWARD_REMOTE_GROUP};
constexpr int32_t kSaveOrder[3] = {FORWARD_LOCAL, FORWARD_DYNAMIC, FORWARD_REMOTE};
// Indexed by forward type, like kGroups, so the order has to follow the values 0 to 2 of the
// FORWARD_ constants.
constexpr UINT kNewCommands[3] = {kForwardNewDynamic, kForwardNewLocal, kForwardNewRemote};

IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

// Never null: a missing element, attribute or value gives an empty text, so callers can test the
// first character directly.
LPCWSTR Text(IDvXmlNode* element, LPCWSTR name) {
    IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
    return attribute && attribute->value ? attribute->value : u"";
}

}  // namespace

// The type comes from the group that holds the item and is also the index into kGroups. The
// gateway switches are check items too, but their parent is another group, so they give -1.
int32_t ForwardItemType(const IDvPropertyGridItem* item) {
    if (!item || item->type != GRID_ITEM_BOOL || !item->parent) return -1;
    for (int32_t type = 0; type < 3; ++type)
        if (item->parent->id == kGroups[type]) return type;
    return -1;
}

IDvPortForwardTokenDialog::IDvPortForwardTokenDialog(const IDvOptions& globalOptions)
    : options(globalOptions) {
    menuBarId = kForwardTokenMenuBar;
}

bool IDvPortForwardTokenDialog::Run(HWND owner, LPCWSTR tokenPath, bool newToken) {
    path = tokenPath;
    if (newToken) {
        document.Clear();
    } else if (!document.Load(path) || !document.complete || !document.FindPath(kSessionTokenRoot, FALSE)) {
        // Opening it with defaults would let Save replace the forwards it holds.
        ShowErrorMessage(owner, kReadFailedText, path);
        return false;
    }
    // OnCommand ends the dialog with IDOK only after the file was written, so true means the token
    // is saved.
    return IDvGridDialog::Run(owner) == IDOK;
}

void IDvPortForwardTokenDialog::Exchange(bool save) {
    // TRUE asks for missing elements to be created, so an empty document gets its tree on the
    // first load and the lines below can use each element directly.
    IDvXmlNode* connection =
        document.FindPath(kSessionTokenRoot, TRUE)->FindPath(u"Connection", TRUE, nullptr);
    IDvXmlNode* tcpip = connection->FindPath(u"TCPIP", TRUE, nullptr);
    IDvXmlNode* ssh = tcpip->FindPath(u"SSH", TRUE, nullptr);
    IDvXmlNode* tubex = ssh->FindPath(u"Tubex", TRUE, nullptr);
    IDvPropertyGridItem* address = Item(grid, TOKEN_ADDRESS);
    IDvPropertyGridItem* port = Item(grid, TOKEN_SSH_PORT);
    IDvPropertyGridItem* gateways[2] = {Item(grid, FORWARD_LOCAL_GATEWAY),
                                        Item(grid, FORWARD_REMOTE_GATEWAY)};
    constexpr LPCWSTR kGatewayNames[2] = {u"LocalGatewayMode", u"RemoteGatewayMode"};
    if (save) {
        // The forwarder takes no password from the address; it is dropped, never stored.
        IDvWideString text, password;
        text.Assign(address ? address->GetTextPtr() : u"", -1);
        // The shortened address goes back to the item too, so the grid and the document agree if
        // the dialog stays open after a failed write.
        if (SplitAddressPassword(text, password) && address) address->SetText(text.Text());
        WipeWideString(password);
        tcpip->SetAttribute(u"Address", text.Text());
        if (port) ssh->SetIntAttribute(u"Port", port->value.number);
        for (int i = 0; i < 2; ++i)
            if (gateways[i]) tubex->SetAttribute(kGatewayNames[i], gateways[i]->value.number ? u"1" : u"0");
        // The list is written anew from the groups, so saving twice does not double it. All
        // children are freed, whatever their name, and the pointer is cleared before AddChild can
        // follow it.
        if (tubex->firstChild) tubex->firstChild->FreeChain();
        tubex->firstChild = nullptr;
        for (int32_t type : kSaveOrder) {
            IDvPropertyGridItem* group = Item(grid, kGroups[type]);
            for (IDvPropertyGridItem* item = group ? group->firstChild : nullptr; item;
                 item = item->nextSibling) {
                // Dynamic forwards have no element name of their own: "1080" becomes a Local
                // element with pf "1080" and dynamic "1", which the loading part below tells apart
                // by that attribute.
                IDvXmlNode* entry =
                    tubex->AddChild(type == FORWARD_REMOTE ? u"Remote" : u"Local", FALSE, FALSE);
                if (!entry) return;
                entry->SetAttribute(u"pf", item->label.Text());
                if (type == FORWARD_DYNAMIC) entry->SetAttribute(u"dynamic", u"1");
            }
        }
        return;
    }
    LPCWSTR stored = Text(tcpip, u"Address");
    if (address) address->SetText(*stored ? stored : kAddressPlaceholder);
    // A missing port is also written into the element, so the document holds the default and not
    // just the grid.
    if (!ssh->FindAttribute(u"Port", FALSE)) ssh->SetIntAttribute(u"Port", options.defaults.sshPort);
    if (port) port->value.number = int32_t(ssh->GetIntAttribute(u"Port", options.defaults.sshPort));
    if (IDvPropertyGridItem* sshOptions = Item(grid, FORWARD_SSH_OPTIONS))
        sshOptions->SetText(kConfigureText);
    // Every SSH and auto-login default the token lacks is written into it.
    IDvForwardSshOptionsDialog hidden(options, ssh, connection->FindPath(u"AutoLogin", TRUE, nullptr));
    // The dialog is never run. Load fills its grid with the stored values, or defaults where there
    // are none, and Save writes them back, so the order matters.
    hidden.Load();
    hidden.Save();
    for (int i = 0; i < 2; ++i)
        if (gateways[i]) gateways[i]->value.number = tubex->GetBoolAttribute(kGatewayNames[i], FALSE) ? 1 : 0;
    for (IDvXmlNode* entry = tubex->firstChild; entry; entry = entry->next) {
        LPCWSTR text = Text(entry, u"pf");
        // An entry without text or name gets no item, nor does one with a name other than Remote
        // or Local.
        if (!*text || !entry->name) continue;
        int32_t type;
        if (lstrcmpW(entry->name, u"Remote") == 0)
            type = FORWARD_REMOTE;
        else if (lstrcmpW(entry->name, u"Local") == 0)
            type = entry->GetBoolAttribute(u"dynamic", FALSE) ? FORWARD_DYNAMIC : FORWARD_LOCAL;
        else
            continue;
        IDvPropertyGridItem* group = Item(grid, kGroups[type]);
        // Each type counts its ids from its own base, and NewForward goes on with the same
        // counter, so an id is not given twice within a type even after a deletion.
        if (IDvPropertyGridItem* item =
                group ? group->AddChild(GRID_ITEM_BOOL, text, nextId[type]++) : nullptr)
            item->value.number = 1;
    }
}

// Null when a heading, a gateway switch or nothing is selected. The menu state and the edit and
// delete commands all go by this.
IDvPropertyGridItem* IDvPortForwardTokenDialog::SelectedForward() {
    return ForwardItemType(grid.selected) >= 0 ? grid.selected : nullptr;
}

void IDvPortForwardTokenDialog::NewForward(int32_t type) {
    // Starts from an empty entry, which SplitForwardEntry shows as "1080" for a dynamic forward
    // and as empty fields for the others.
    IDvForwardEntryDialog dialog(type, u"");
    const INT_PTR end = dialog.Run(window);
    SetFocus(window);  // the platform gives it back to no one
    // A dynamic forward whose port was cleared gives an empty entry, and no item is made for it.
    if (end != IDOK || dialog.entry.length == 0) return;
    IDvPropertyGridItem* group = Item(grid, kGroups[type]);
    IDvPropertyGridItem* item =
        group ? group->AddChild(GRID_ITEM_BOOL, dialog.entry.Text(), nextId[type]++) : nullptr;
    if (!item) return;
    item->value.number = 1;
    grid.Layout();
    grid.ChangeSelection(item);
    grid.ScrollIntoView(item);
    InvalidateRect(window, nullptr, TRUE);
}

void IDvPortForwardTokenDialog::EditForward(IDvPropertyGridItem* item) {
    if (!item) return;
    // The type follows from the item's group, so editing changes a forward's text but cannot move
    // it to another group.
    IDvForwardEntryDialog dialog(ForwardItemType(item), item->label.Text());
    const INT_PTR end = dialog.Run(window);
    SetFocus(window);
    if (end != IDOK) return;
    // The label is what saving writes as pf, so replacing it is the whole change; the item keeps
    // its id and its place.
    item->label.Assign(dialog.entry.Text(), dialog.entry.length);
    grid.Layout();
    InvalidateRect(window, nullptr, TRUE);
}

void IDvPortForwardTokenDialog::DeleteForward(IDvPropertyGridItem* item) {
    if (!item || !item->parent) return;
    IDvWideString question(u"Delete '");
    question.Append(item->label.Text(), item->label.length);
    question.Append(u" (", 2);
    // The group's heading is added because the same text can stand under more than one group. The
    // lengths passed with the literals have to match them.
    question.Append(item->parent->label.Text(), item->parent->label.length);
    question.Append(u")' ?", 4);
    const int answer = MessageBoxW(window, question.Text(), kProductTitle, MB_YESNO | MB_ICONEXCLAMATION);
    SetFocus(window);
    if (answer != IDYES) return;
    grid.DeleteItem(item);
}

void IDvPortForwardTokenDialog::OnInitDialog() {
    LPCWSTR name = path ? path : u"";
    // Each backslash moves name past it, so it ends at the file name; without one the whole path
    // is used.
    for (LPCWSTR p = name; *p; ++p)
        if (*p == u'\\') name = p + 1;
    IDvWideString caption(name);
    // Compares the last four characters without regard to case. The length test keeps a name that
    // is nothing but the extension from becoming an empty caption.
    if (caption.length > 4 && lstrcmpiW(caption.Text() + caption.length - 4, kSessionTokenExtension) == 0)
        caption.SetLength(caption.length - 4);
    SetWindowTextW(window, caption.Text());
    grid.Build(kEntries, int32_t(std::size(kEntries)), 0, {});
    // The counters have to be set before Exchange, which takes the ids of the loaded forwards from
    // them.
    for (int32_t type = 0; type < 3; ++type) nextId[type] = kForwardItemBase[type];
    Exchange(false);
    grid.Layout();
    IDvGridDialog::OnInitDialog();
}

void IDvPortForwardTokenDialog::OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) {
    if (!item) return;
    // The options dialog gets elements of this document, so its OK changes the document at once,
    // but the file only changes when this dialog saves. Closing this one without saving drops
    // those changes.
    if (code == GRIDN_PICK_VALUE && item->id == FORWARD_SSH_OPTIONS) {
        IDvXmlNode* connection =
            document.FindPath(kSessionTokenRoot, TRUE)->FindPath(u"Connection", TRUE, nullptr);
        IDvForwardSshOptionsDialog dialog(options, connection->FindPath(u"TCPIP/SSH", TRUE, nullptr),
                                          connection->FindPath(u"AutoLogin", TRUE, nullptr));
        if (dialog.Run(hwnd) == IDOK) dialog.Save();
        SetFocus(hwnd);
        return;
    }
    const int32_t type = ForwardItemType(item);
    // Changes of the gateway switches end here: they just keep their new value until Exchange
    // reads it.
    if (code != GRIDN_CHANGED || type < 0) return;
    // A forward stays checked; tapping it offers what can be done with it.
    item->value.number = 1;
    grid.InvalidateItem(item);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kForwardEdit, u"Edit");
    AppendMenuW(menu, MF_STRING, kForwardDelete, u"Delete");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kNewCommands[type], u"New");
    POINT at{};
    grid.GetPopupPoint(item, &at);
    const UINT chosen = UINT(TrackPopupMenuEx(menu, TPM_RETURNCMD, at.x, at.y, hwnd, nullptr));
    DestroyMenu(menu);
    // Zero means the menu was closed without a choice. Edit and Delete act on the grid's
    // selection, not on item, so the tapped forward has to be the selected one. The command may
    // delete item, so it must not be used after this call.
    if (chosen) OnCommand(hwnd, chosen, 0);
}

void IDvPortForwardTokenDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDOK:
        case kForwardTokenSave:
            // The open edit is ended before Exchange reads the items. If the file cannot be
            // written the dialog stays open with its grid intact, and another save repeats the
            // exchange.
            grid.EndEdit(true);
            Exchange(true);
            if (SaveXmlWithRetry(hwnd, document, path)) EndDialog(hwnd, IDOK);
            return;
        case kForwardEdit:
            EditForward(SelectedForward());
            return;
        case kForwardDelete:
            DeleteForward(SelectedForward());
            return;
        case kForwardNewLocal:
            NewForward(FORWARD_LOCAL);
            return;
        case kForwardNewDynamic:
            NewForward(FORWARD_DYNAMIC);
            return;
        case kForwardNewRemote:
            NewForward(FORWARD_REMOTE);
            return;
        default:
            IDvGridDialog::OnCommand(hwnd, wParam, lParam);
    }
}

void IDvPortForwardTokenDialog::OnInitMenuPopup(HWND, HMENU menu, LPARAM) {
    // Edit and Delete are greyed unless a forward is selected, and the state is worked out again
    // each time a menu opens.
    const UINT state = MF_BYCOMMAND | (SelectedForward() ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, kForwardEdit, state);
    EnableMenuItem(menu, kForwardDelete, state);
}
