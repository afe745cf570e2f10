/*
 * Lets the user view and edit the login agent's keys in a modal dialog. Run enters the message
 * loop, OnMessage routes the messages, and Open fills the list from the agent and posts the
 * message that starts the first layout. The rows and the agent are two separate states: a row
 * refers to its entry by serial, an added key enters both at once, and a removed row leaves the
 * agent untouched until Accept. Two vectors of serials join them: Run uses the added ones to undo
 * on Cancel, Accept the removed ones to commit on OK.
 */
#include "tools/agent/login_agent_dialog.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/file_views/file_browser_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/input_dialog.h"
#include "common/kit/message_box.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/list_view.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/known_hosts.h"
#include "ssh/ssh2/ssh_auth_method.h"
#include "tools/agent/agent_key_loader.h"

namespace {

constexpr int kListId = 100;
// LVS_SHOWSELALWAYS keeps the selection visible while a message box or menu has the focus, so the
// user still sees which rows a removal question is about.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
constexpr WCHAR kTitle[] = u"Login Agent";
constexpr WCHAR kCaption[] = u"Login Agent";
constexpr UINT IDS_FOLDERS_REMOVED = 2307;
constexpr UINT IDS_SHORTCUTS_REMOVED = 2308;
constexpr UINT IDS_KEY_FILE_DAMAGED = 2323;
constexpr UINT IDS_NO_PRIVATE_FILE = 2340;
constexpr UINT IDS_NO_PUBLIC_FILE = 2341;
constexpr WCHAR kPassphrasePrompt[] =
    u"Please enter the password for the following private key file:\r\n\r\n> ";
constexpr char kSsh1RsaKind[] = "ssh-rsa1";

// A path whose attributes cannot be read counts as no file, just like a folder.
bool IsFile(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Passed to LoadKeyIntoAgent as a callback; context is the dialog window that owns the prompt. On
// Cancel the passphrase argument is left as it came and false is returned.
bool AskPassphrase(IDvByteString& passphrase, LPCWSTR path, void* context) {
    auto* owner = static_cast<HWND>(context);
    IDvWideString prompt(kPassphrasePrompt);
    const LPCWSTR name = FileNameOf(path ? path : u"");
    prompt.Append(name, int32_t(std::char_traits<WCHAR>::length(name)));
    IDvInputDialog input;
    const bool entered = input.Run(owner, prompt.Text(), u"", u"Private Key", true) == IDOK;
    if (entered) passphrase.AssignWide(input.value.Text(), input.value.length, CP_ACP);
    // The typed text leaves no copy behind in the dialog.
    // All of its block: a longer text typed before may lie past the length.
    if (input.value.data) OPENSSL_cleanse(input.value.data, size_t(input.value.capacity + 1) * sizeof(WCHAR));
    return entered;
}

// The loader's other callback: it widens the loader's ANSI texts and hands back the button the
// user pressed.
int ShowKeyMessage(const char* message, const char* title, uint32_t style, void* context) {
    IDvWideString text, caption;
    text.AssignMultiByte(message, CP_ACP);
    caption.AssignMultiByte(title, CP_ACP);
    IDvMessageBox box;
    return box.Show(static_cast<HWND>(context), text.Text(), caption.Text(), style);
}

// A name longer than ".pub" that ends with it, the case ignored.
bool EndsWithPub(const IDvWideString& name) {
    if (name.length <= 4) return false;
    const WCHAR* end = name.Text() + name.length - 4;
    // Setting bit 0x20 folds ASCII capitals: 'P' is 0x50 and becomes 0x70, 'p'. The dot has no
    // case and is compared as it is.
    return end[0] == u'.' && (end[1] | 0x20) == u'p' && (end[2] | 0x20) == u'u' && (end[3] | 0x20) == u'b';
}

// Reads back the serial that AddRow stored in the row's lParam. The row must still exist, so
// callers read it before they delete the row.
uint32_t RowSerial(HWND list, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return uint32_t(item.lParam);
}

}  // namespace

void FormatAgentFingerprint(const IDvAgentEntry& entry, IDvWideString& out) {
    out.Assign(u"", 0);
    uint8_t digest[16];
    bool ok = false;
    if (std::string_view(entry.kind) == kSsh1RsaKind) {
        // An SSH1 identity holds a 32-bit number, then the exponent, then the modulus. The reads
        // must follow that order, but the digest takes the modulus first.
        SshReader reader(entry.key, size_t(entry.keyLength));
        reader.Uint32();
        const std::span<const uint8_t> e = reader.Ssh1Number();
        const std::span<const uint8_t> n = reader.Ssh1Number();
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        // The reader is checked once, after all three reads, and before either span is hashed. On
        // failure out stays empty, as it was cleared at the start.
        ok = reader.Ok() && md5 && EVP_DigestInit_ex(md5, EVP_md5(), nullptr) == 1 &&
             EVP_DigestUpdate(md5, n.data(), n.size()) == 1 &&
             EVP_DigestUpdate(md5, e.data(), e.size()) == 1 && EVP_DigestFinal_ex(md5, digest, nullptr) == 1;
        EVP_MD_CTX_free(md5);
    } else {
        ok = EVP_Digest(entry.key, size_t(entry.keyLength), digest, nullptr, EVP_md5(), nullptr) == 1;
    }
    if (!ok) return;
    char text[kFingerprintTextBytes];
    FormatFingerprint(text, digest);
    out.AssignMultiByte(text, CP_ACP);
}

// agent_ refers to the caller's own pointer, so making or freeing the list here changes it for the
// caller, and that pointer must outlive the dialog.
IDvLoginAgentDialog::IDvLoginAgentDialog(std::unique_ptr<IDvAgentList>& agent, bool enabledNow,
                                         bool forwardingNow, LPCWSTR keysFolder)
    : enabled(enabledNow),
      forwarding(forwardingNow),
      agent_(agent),
      keysFolder_(keysFolder ? keysFolder : u"") {}

// The switches are not restored on Cancel, so the caller may take over enabled and forwarding only
// when this returns true.
bool IDvLoginAgentDialog::Run(HWND parent) {
    const INT_PTR code = RunDialogTemplate(parent, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(this),
                                           kDialogFace, 9, kFullScreenDialogStyle);
    // Whatever result is not IDOK counts as Cancel, a dialog that failed to start included.
    if (code != IDOK && agent_) {
        // Cancel takes back the keys this dialog added; its removals never happened.
        for (uint32_t serial : added_) agent_->Remove(agent_->FindSerial(serial));
    }
    // This must follow the undo above. If there was no list, one key was added and the dialog
    // cancelled, the undo empties the new list and the caller's pointer becomes null again.
    if (agent_ && agent_->IsEmpty()) agent_.reset();
    return code == IDOK;
}

int IDvLoginAgentDialog::RowCount() const {
    return int(SendMessageW(list_.window, LVM_GETITEMCOUNT, 0, 0));
}

void IDvLoginAgentDialog::Title(IDvWideString& out) const {
    out.Assign(kTitle, -1);
    const WCHAR* state = enabled ? u" (Enabled)" : u" (Disabled)";
    out.Append(state, int32_t(std::char_traits<WCHAR>::length(state)));
}

void IDvLoginAgentDialog::AddRow(const IDvAgentEntry& entry) {
    IDvWideString kind, fingerprint;
    kind.AssignMultiByte(entry.kind, CP_ACP);
    FormatAgentFingerprint(entry, fingerprint);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // The current row count as index appends the row, so the rows keep the agent's order and new
    // keys come last.
    item.iItem = RowCount();
    item.pszText = kind.data;
    item.lParam = LPARAM(entry.serial);
    const int row = int(SendMessageW(list_.window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) return;
    LVITEMW column{};
    column.iSubItem = 1;
    column.pszText = fingerprint.data;
    SendMessageW(list_.window, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&column));
    // The label is optional; without one the third column stays blank.
    if (entry.label) {
        column.iSubItem = 2;
        column.pszText = entry.label;
        SendMessageW(list_.window, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&column));
    }
}

void IDvLoginAgentDialog::Open(HWND hwnd) {
    window_ = hwnd;
    if (!InitFullScreenDialog(hwnd, IDR_LOGIN_AGENT_MENUBAR, &menuBar_)) return;
    if (!list_.Create(hwnd, WC_LISTVIEW, kListStyle, IDvPlacement{}, kListId)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    SendMessageW(list_.window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    list_.HandleEnterKey();
    const WCHAR* headers[] = {u"Type", u"Fingerprint", u""};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<LPWSTR>(headers[i]);
        // Only a starting width; Layout sizes the columns to their content once the rows are in.
        column.cx = 40;
        column.iSubItem = i;
        SendMessageW(list_.window, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    for (const IDvAgentEntry* entry = agent_ ? agent_->Head() : nullptr; entry; entry = entry->next)
        AddRow(*entry);
    // Posted rather than sent, so it is handled after WM_INITDIALOG has returned. The zero lParam
    // marks it as the first layout, since a real size message carries the client size there.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
}

void IDvLoginAgentDialog::Layout(bool first) {
    // Kept in a member because the enable switch later repaints just this strip.
    headerBottom_ = MeasureDialogHeader(window_, kTitle, false);
    PlaceBelowHeader(list_.window, window_, headerBottom_);
    list_.AutoSizeColumns();
    // Later resizes skip this, so they do not disturb the user's selection or focus.
    if (first) {
        if (RowCount() > 0) {
            LVITEMW state{};
            state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
            SendMessageW(list_.window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        }
        SetFocus(list_.window);
    }
}

void IDvLoginAgentDialog::Paint() {
    IDvWideString title;
    Title(title);
    PaintDialogHeader(window_, title.Text(), false);
}

// Runs each time a popup opens and derives the item states afresh, so code that changes the rows
// or switches need not update the menu. Forwarding is greyed while the agent is disabled but keeps
// its value: it can be true while enabled is false.
void IDvLoginAgentDialog::OnInitMenuPopup(HMENU menu) {
    const bool rows = RowCount() > 0;
    const bool selected = SendMessageW(list_.window, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    CheckMenuItem(menu, IDM_AGENT_TOGGLE, MF_BYCOMMAND | (enabled ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, IDM_AGENT_FORWARDING, MF_BYCOMMAND | (forwarding ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, IDM_AGENT_FORWARDING, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, IDM_AGENT_REMOVE_SELECTED, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, IDM_AGENT_REMOVE_ALL, MF_BYCOMMAND | (rows ? MF_ENABLED : MF_GRAYED));
}

// Serves both tap-and-hold and the Enter key, which passes null. When the point belongs to no row,
// both removal items are greyed and only Add can be chosen.
void IDvLoginAgentDialog::ShowContextMenu(const NMRGINFO* tapAndHold) {
    POINT point{};
    UINT alignment = 0;
    const int row = list_.GetContextMenuPoint(&point, &alignment, tapAndHold);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const UINT onRow = row >= 0 ? MF_ENABLED : MF_GRAYED;
    AppendMenuW(menu, MF_STRING | onRow, IDM_AGENT_REMOVE_SELECTED, u"Remove");
    AppendMenuW(menu, MF_STRING | onRow, IDM_AGENT_REMOVE_ALL, u"Remove All");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_AGENT_ADD_KEYS, u"Add");
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed,
    // instead of sending it.
    const UINT command =
        UINT(TrackPopupMenuEx(menu, alignment | TPM_RETURNCMD, point.x, point.y, window_, nullptr));
    DestroyMenu(menu);
    // Posting sends the choice through the same WM_COMMAND branch as the menu bar, after the
    // list's notification has been answered.
    if (command) PostMessageW(window_, WM_COMMAND, command, 0);
}

// Accepts either half of a key pair. Picking "id_rsa" finds "id_rsa.pub" beside it and loads
// "id_rsa". Picking "id_rsa.pub" finds no "id_rsa.pub.pub", so the last 4 of its 10 characters are
// cut and "id_rsa" must exist. Both files are required either way, and the private one is loaded.
void IDvLoginAgentDialog::AddKeyFile(const IDvWideString& picked) {
    IDvWideString publicPath(picked.Text());
    publicPath.Append(u".pub", 4);
    IDvWideString privatePath;
    if (IsFile(publicPath.Text())) {
        privatePath.Assign(picked.Text(), picked.length);
    } else if (EndsWithPub(picked)) {
        privatePath.Assign(picked.Text(), picked.length - 4);
        publicPath.Assign(picked.Text(), picked.length);
        if (!IsFile(privatePath.Text())) {
            ShowErrorMessage(window_, IDS_NO_PRIVATE_FILE, privatePath.Text());
            return;
        }
    } else {
        ShowErrorMessage(window_, IDS_NO_PUBLIC_FILE, publicPath.Text());
        return;
    }
    // The list has to exist before the load. If the load then adds nothing, Run frees the empty
    // list when the dialog ends.
    if (!agent_) agent_ = std::make_unique<IDvAgentList>();
    IDvAgentEntry* added = nullptr;
    const AgentKeyLoad result =
        LoadKeyIntoAgent(*agent_, privatePath.Text(), AskPassphrase, ShowKeyMessage, window_, &added);
    if (result == AgentKeyLoad::Failed) ShowErrorMessage(window_, IDS_KEY_FILE_DAMAGED, publicPath.Text());
    if (result != AgentKeyLoad::Added || !added) return;
    AddRow(*added);
    // The serial is remembered, not the pointer, because the engine may forget the entry before
    // Cancel looks for it.
    added_.push_back(added->serial);
}

void IDvLoginAgentDialog::AddKeys() {
    IDvFileBrowserDialog browser;
    browser.refuseFolders = TRUE;
    browser.folderMessageId = IDS_FOLDERS_REMOVED;
    browser.shortcutMessageId = IDS_SHORTCUTS_REMOVED;
    IDvStringArray chosen;
    if (!browser.Run(window_, keysFolder_.Text(), &chosen, nullptr)) return;
    IDvStringArray handled;
    for (int32_t i = 0; i < chosen.count; ++i) {
        IDvWideString path;
        browser.list.JoinPath(chosen.items[i], path);
        bool seen = false;
        // Compares full paths exactly, letter case included. "id_rsa" and "id_rsa.pub" are
        // different paths here, so choosing both calls AddKeyFile twice.
        for (int32_t j = 0; j < handled.count && !seen; ++j)
            seen = std::u16string_view(handled.items[j]) == std::u16string_view(path.Text());
        if (seen) continue;
        handled.Add(path.Text());
        AddKeyFile(path);
    }
    list_.AutoSizeColumns();
}

void IDvLoginAgentDialog::RemoveSelected() {
    if (SendMessageW(list_.window, LVM_GETSELECTEDCOUNT, 0, 0) <= 0) return;
    IDvMessageBox box;
    if (box.Show(window_, u"Remove selected item(s)?", kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    // Goes from the last row up because a deletion shifts the rows below it. With rows 1 and 2
    // selected, deleting row 1 first would move the other to index 1, and a rising loop would pass
    // it by.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (!(SendMessageW(list_.window, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        removed_.push_back(RowSerial(list_.window, row));
        SendMessageW(list_.window, LVM_DELETEITEM, WPARAM(row), 0);
    }
}

void IDvLoginAgentDialog::RemoveAll() {
    if (RowCount() <= 0) return;
    IDvMessageBox box;
    if (box.Show(window_, u"Remove *ALL* item(s)?", kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    // The serials are recorded even though Accept clears the agent when no row is left: if a key
    // is added afterwards, Accept sees a row and works from this record instead.
    for (int row = RowCount() - 1; row >= 0; --row) removed_.push_back(RowSerial(list_.window, row));
    SendMessageW(list_.window, LVM_DELETEALLITEMS, 0, 0);
}

void IDvLoginAgentDialog::Accept() {
    if (agent_) {
        // With serials 1 and 2 removed and 3 added since, one row is left, so just 1 and 2 go.
        // With no rows the whole agent is emptied, entries that have no row included.
        if (RowCount() > 0) {
            // An entry the engine forgot meanwhile is no longer found.
            for (uint32_t serial : removed_) agent_->Remove(agent_->FindSerial(serial));
        } else {
            agent_->RemoveAll();
        }
    }
    EndDialog(window_, IDOK);
}

INT_PTR IDvLoginAgentDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // The shared full-screen handling comes first; the switch sees only the messages it leaves
    // over.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo_, list_, menuBar_, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE tells the dialog manager not to set the focus itself; the first layout gives
            // it to the list.
            return FALSE;
        case WM_SIZE:
            // A size message can arrive before Open has created the list, when there is nothing to
            // place yet.
            if (list_.window) Layout(lParam == 0);
            return TRUE;
        case WM_PAINT:
            Paint();
            return TRUE;
        case WM_SETFOCUS:
            if (list_.window) SetFocus(list_.window);
            return TRUE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only the list's own notifications are handled here.
            if (!header || header->hwndFrom != list_.window) return FALSE;
            if (header->code == GN_CONTEXTMENU)
                ShowContextMenu(reinterpret_cast<const NMRGINFO*>(lParam));
            else if (header->code == NM_RETURN)
                ShowContextMenu(nullptr);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    Accept();
                    return TRUE;
                case IDCANCEL:
                    EndDialog(hwnd, IDCANCEL);
                    return TRUE;
                case IDM_AGENT_TOGGLE: {
                    enabled = !enabled;
                    RECT header{0, 0, 0, headerBottom_};
                    GetClientRect(hwnd, &header);
                    // GetClientRect overwrites the whole rectangle, so the bottom is set again
                    // afterwards to limit the repaint to the header, whose title shows the new
                    // state.
                    header.bottom = headerBottom_;
                    InvalidateRect(hwnd, &header, TRUE);
                    return TRUE;
                }
                case IDM_AGENT_ADD_KEYS:
                    AddKeys();
                    return TRUE;
                case IDM_AGENT_REMOVE_SELECTED:
                    RemoveSelected();
                    return TRUE;
                case IDM_AGENT_REMOVE_ALL:
                    RemoveAll();
                    return TRUE;
                case IDM_AGENT_FORWARDING:
                    forwarding = !forwarding;
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
