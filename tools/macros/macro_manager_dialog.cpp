/*
 * Drives the macro tree in one of two modes: picking a macro to run, or only managing the files.
 * RunManager shows the dialog, and the overrides here supply the key bar, the context menu and the
 * handling of selections and commands. Editing and creating both go through EditMacro, a modal
 * memo editor on the file's path. Run alone ends the dialog: it stores the path in result and
 * closes with IDOK.
 */
#include "tools/macros/macro_manager_dialog.h"

#include <iterator>

#include "common/kit/full_screen_dialog.h"
#include "common/kit/memo_dialog.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace {

constexpr UINT kRunMenuBar = 1021;
constexpr UINT kManageMenuBar = 1022;
constexpr WORD kCommandNewMacro = 1272;
constexpr WORD kCommandRun = 1290;
constexpr WCHAR kMacroExtension[] = u".txt";
constexpr WCHAR kRootLabel[] = u"Command Macro";
constexpr WCHAR kEditorCaption[] = u"Command Macro";
constexpr WCHAR kNewMacroName[] = u"New Macro";
constexpr int kEditFontTenths = 90;

constexpr IDvTreeMenuEntry kNewEntries[] = {{kCommandNewMacro, u"Macro"}, {kTreeCommandNewFolder, u"Folder"}};
constexpr IDvTreeMenuEntry kRootMenu[] = {{kTreeMenuNewPopup, u"New"}, {kTreeCommandRefresh, u"Refresh"}};
constexpr IDvTreeMenuEntry kFolderMenu[] = {
    {kTreeMenuNewPopup, u"New"},       {0, nullptr},
    {kTreeCommandRename, u"Rename"},   {kTreeCommandMove, u"Move"},
    {kTreeCommandDelete, u"Delete"},   {0, nullptr},
    {kTreeCommandRefresh, u"Refresh"},
};
// Ends in a separator because AppendContextMenu puts kMacroMenu straight after it.
constexpr IDvTreeMenuEntry kRunMacroMenu[] = {{kCommandRun, u"Run"}, {0, nullptr}};
constexpr IDvTreeMenuEntry kMacroMenu[] = {
    {kTreeCommandEdit, u"Edit"}, {kTreeCommandRename, u"Rename"}, {kTreeCommandClone, u"Clone"},
    {kTreeCommandMove, u"Move"}, {kTreeCommandDelete, u"Delete"},
};

template <size_t N>
void Append(HMENU menu, const IDvTreeMenuEntry (&entries)[N]) {
    AppendTreeMenuEntries(menu, entries, int(N), kNewEntries, int(std::size(kNewEntries)));
}

}  // namespace

INT_PTR IDvMacroManagerDialog::Run(HWND owner, LPCWSTR macroFolder, LPCWSTR homeFolder) {
    // Cleared first, so a cancelled run does not leave the macro of an earlier one.
    result.Assign(nullptr, 0);
    return RunManager(owner, macroFolder, kMacroExtension, kRootLabel, homeFolder);
}

UINT IDvMacroManagerDialog::MenuBarId() const {
    return manageOnly ? kManageMenuBar : kRunMenuBar;
}

void IDvMacroManagerDialog::OnSelectionChanged() {
    // Run is enabled for a macro only, not for a folder or the root.
    if (!manageOnly) EnableSoftKey(menuBar, kCommandRun, SelectedKind() == kFolderTreeFile);
}

// Returns once the editor closes; NewMacro decides by the end code whether the new item stays. The
// font size is in tenths of a point, so 90 gives 9 point.
INT_PTR IDvMacroManagerDialog::EditMacro(LPCWSTR path) {
    IDvMemoDialog editor;
    editor.caption = kEditorCaption;
    editor.filePath = path;
    editor.editFont = CreatePointFont(u"Courier New", kEditFontTenths, FW_NORMAL);
    return editor.Run(window);
}

void IDvMacroManagerDialog::Edit() {
    if (SelectedKind() != kFolderTreeFile) return;
    IDvWideString path;
    if (!tree.GetItemPath(path, nullptr, Selected(), true, true)) return;
    EditMacro(path.Text());
}

// The file and its tree item exist before the editor opens, since the editor works on a path.
// Three ends follow: after a save with text the item goes into label editing, so the user can name
// it; after an empty save the tree is refreshed; on any other end code the item is deleted again.
void IDvMacroManagerDialog::NewMacro() {
    IDvWideString path;
    HTREEITEM item = nullptr;
    if (!tree.NewFile(Selected(), kNewMacroName, &path, &item)) return;
    if (EditMacro(path.Text()) == IDOK) {
        // A macro saved empty is no file (the editor removes it); its item goes with it.
        if (GetFileAttributesW(path.Text()) == INVALID_FILE_ATTRIBUTES) {
            tree.Refresh(true);
            return;
        }
        StartLabelEdit(item);
        return;
    }
    tree.DeleteItem(item);
}

void IDvMacroManagerDialog::OnCommand(WORD id) {
    switch (id) {
        case kCommandRun:
            // Tested again here, so the command does nothing in manage mode or on a folder,
            // whatever state the key is in.
            if (manageOnly || SelectedKind() != kFolderTreeFile) return;
            if (!tree.GetItemPath(result, nullptr, Selected(), true, true)) return;
            EndDialog(window, IDOK);
            return;
        case kTreeCommandEdit:
            Edit();
            return;
        case kCommandNewMacro:
            NewMacro();
            return;
        default:
            return;
    }
}

void IDvMacroManagerDialog::AppendContextMenu(HMENU menu, int32_t kind) {
    switch (kind) {
        case kFolderTreeFolder:
            Append(menu, kFolderMenu);
            break;
        case kFolderTreeFile:
            if (!manageOnly) Append(menu, kRunMacroMenu);
            Append(menu, kMacroMenu);
            break;
        default:
            Append(menu, kRootMenu);
            break;
    }
}
