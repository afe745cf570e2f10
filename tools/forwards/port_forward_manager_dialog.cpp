/*
 * Shows a tree of token files and passes the user's choices on to the token editor or the
 * port-forwarding program. RunManager drives the tree; the overrides supply the menu bar, the
 * context menus and the handling of the commands that open, create or start a token. Start and
 * Edit turn the selected item into a file path just before using it, so neither keeps a path that
 * a rename or move could make stale. Creating a token makes the file first and takes the item back
 * if the editor does not save.
 */
#include "tools/forwards/port_forward_manager_dialog.h"

#include <iterator>

#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_error_message.h"
#include "tools/forwards/forward_token_dialog.h"
#include "tools/forwards/port_forward_start.h"

namespace {

constexpr UINT kManagerMenuBar = 1035;
constexpr WORD kCommandStart = 1231;
constexpr WORD kCommandNewToken = 1273;
constexpr UINT kWriteFailedText = 2325;
constexpr WCHAR kTokenExtension[] = u".pel";
constexpr WCHAR kRootLabel[] = u"SSH Port Forwarding";
constexpr WCHAR kNewTokenName[] = u"New Port Forwarding";

constexpr IDvTreeMenuEntry kNewEntries[] = {{kCommandNewToken, u"Port Forwarding"},
                                            {kTreeCommandNewFolder, u"Folder"}};
constexpr IDvTreeMenuEntry kRootMenu[] = {{kTreeMenuNewPopup, u"New"}, {kTreeCommandRefresh, u"Refresh"}};
constexpr IDvTreeMenuEntry kFolderMenu[] = {
    {kTreeMenuNewPopup, u"New"},       {0, nullptr},
    {kTreeCommandRename, u"Rename"},   {kTreeCommandMove, u"Move"},
    {kTreeCommandDelete, u"Delete"},   {0, nullptr},
    {kTreeCommandRefresh, u"Refresh"},
};
constexpr IDvTreeMenuEntry kTokenMenu[] = {
    {kCommandStart, u"Start"},       {0, nullptr},
    {kTreeCommandEdit, u"Edit"},     {kTreeCommandRename, u"Rename"},
    {kTreeCommandClone, u"Clone"},   {kTreeCommandMove, u"Move"},
    {kTreeCommandDelete, u"Delete"},
};

// The array reference lets the template take the entry count from the type, so a menu table can
// grow without a count to update.
template <size_t N>
void Append(HMENU menu, const IDvTreeMenuEntry (&entries)[N]) {
    AppendTreeMenuEntries(menu, entries, int(N), kNewEntries, int(std::size(kNewEntries)));
}

}  // namespace

IDvPortForwardManagerDialog::IDvPortForwardManagerDialog(const IDvOptions& globalOptions)
    : options(globalOptions) {}

INT_PTR IDvPortForwardManagerDialog::Run(HWND owner, LPCWSTR pfFolder) {
    return RunManager(owner, pfFolder, kTokenExtension, kRootLabel, options.homePath.Text());
}

UINT IDvPortForwardManagerDialog::MenuBarId() const {
    return kManagerMenuBar;
}

// Keeps the Start key in step with the selection: enabled on a token, disabled on a folder or the
// root.
void IDvPortForwardManagerDialog::OnSelectionChanged() {
    EnableSoftKey(menuBar, kCommandStart, SelectedKind() == kFolderTreeFile);
}

void IDvPortForwardManagerDialog::Start() {
    // Checked again although the soft key is disabled for other items, since the command id also
    // stands in the token's context menu.
    if (SelectedKind() != kFolderTreeFile) return;
    IDvWideString path;
    if (!tree.GetItemPath(path, nullptr, Selected(), true, true)) return;
    StartPortForwarding(window, tree.rootFolder.Text(), path.Text());
}

void IDvPortForwardManagerDialog::Edit() {
    if (SelectedKind() != kFolderTreeFile) return;
    IDvWideString path;
    if (!tree.GetItemPath(path, nullptr, Selected(), true, true)) return;
    IDvPortForwardTokenDialog editor(options);
    editor.Run(window, path.Text(), false);
    SetFocus(tree.window);
}

// The file has to exist before the editor runs, because the editor works on a path; `true` tells
// it that the file is still empty.
void IDvPortForwardManagerDialog::NewToken() {
    IDvWideString path;
    HTREEITEM item = nullptr;
    if (!tree.NewFile(Selected(), kNewTokenName, &path, &item)) {
        ShowErrorMessage(window, kWriteFailedText, nullptr);
        return;
    }
    IDvPortForwardTokenDialog editor(options);
    if (editor.Run(window, path.Text(), true)) {
        // Only a saved token goes on to renaming, so the user can replace the default name at
        // once.
        StartLabelEdit(item);
        return;
    }
    tree.DeleteItem(item);
    SetFocus(tree.window);
}

void IDvPortForwardManagerDialog::OnCommand(WORD id) {
    switch (id) {
        case kCommandStart:
            Start();
            return;
        case kTreeCommandEdit:
            Edit();
            return;
        case kCommandNewToken:
            NewToken();
            return;
        default:
            return;
    }
}

void IDvPortForwardManagerDialog::AppendContextMenu(HMENU menu, int32_t kind) {
    switch (kind) {
        case kFolderTreeFolder:
            Append(menu, kFolderMenu);
            break;
        case kFolderTreeFile:
            Append(menu, kTokenMenu);
            break;
        // Whatever is neither a folder nor a token gets the root menu, which has no Rename, Move
        // or Delete.
        default:
            Append(menu, kRootMenu);
            break;
    }
}
