/*
 * Builds the settings grid for receiving files and turns the user's choices into a transfer
 * object. The grid comes from a static table, and the build callback keeps pointers to the rows
 * that later steps read and change. The selected mode decides which rows are hidden or locked, and
 * what OK asks for. OK checks the input, settles on a local folder, creates the transfer, saves
 * the choices and closes the dialog, in that order. Loading and saving share one settings object,
 * which belongs to the function that runs the dialog.
 */
#include "transfer/dialogs/download_dialog.h"

#include <iterator>

#include "common/file_utils.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/memo_dialog.h"
#include "common/kit/window_painting.h"
#include "common/settings/history_lists.h"
#include "platform/files.h"
#include "platform/text.h"
#include "transfer/dialogs/transfer_dialog_texts.h"
#include "transfer/protocols/transfer_factories.h"

namespace {

constexpr UINT kOkCancelBar = 101;

constexpr int32_t IDS_DOWNLOAD = 6411;
constexpr int32_t IDS_REMOTE = 6412;
constexpr int32_t IDS_MODE = 6420;
constexpr int32_t IDS_SAVE_TO = 6421;
constexpr int32_t IDS_FILE_NAME = 6422;
constexpr int32_t IDS_FOLDER_PATH = 6424;
constexpr int32_t IDS_FILE_LIST = 6425;
constexpr int32_t IDS_OPTIONS = 6430;
constexpr int32_t IDS_OVERWRITE = 6431;

// The second value of a row is the id the build callback in OnInitDialog switches on. A new row
// that other code has to reach needs a case there; the remote group has none and is found through
// its folder row.
constexpr IDvGridBuildEntry kPage[] = {
    {0, IDS_DOWNLOAD},
    {GRID_ITEM_CHOICE, IDS_MODE},
    {GRID_ITEM_PICK, IDS_SAVE_TO},
    {GRID_ITEM_COMBO, IDS_FILE_NAME},
    {-1, IDS_REMOTE},
    {GRID_ITEM_COMBO, IDS_FOLDER_PATH},
    {GRID_ITEM_PICK, IDS_FILE_LIST},
    {-3, 1},
    {0, IDS_OPTIONS},
    {GRID_ITEM_BOOL, IDS_OVERWRITE},
};

// UpdateItems and OnOK branch on these values. A mode without a branch in OnOK, such as ZMODEM,
// goes to the transfer with an empty request list.
constexpr int kModes[] = {TRANSFER_MODE_SCP, TRANSFER_MODE_ZMODEM, TRANSFER_MODE_XMODEM_1K,
                          TRANSFER_MODE_XMODEM};

// Changes the flag only, so the caller must lay out the grid afterwards, as UpdateItems does. A
// null row is accepted because the row pointers start as null and are filled in by the build
// callback.
void SetHidden(IDvPropertyGridItem* item, bool hidden) {
    if (item == nullptr) return;
    if (hidden)
        item->flags |= GRID_ITEM_HIDDEN;
    else
        item->flags &= uint16_t(~GRID_ITEM_HIDDEN);
}

void ShowTransferWarning(HWND owner, int mode, LPCWSTR text) {
    IDvWideString caption(GetTransferModeName(mode));
    static const char16_t kTail[] = u" | File Transfer";
    // Append takes a length, so the terminating zero that std::size counts is left off.
    caption.Append(kTail, int32_t(std::size(kTail) - 1));
    MessageBoxW(owner, text, caption.Text(), MB_ICONEXCLAMATION);
}

}  // namespace

IDvDownloadDialog::IDvDownloadDialog() {
    menuBarId = kOkCancelBar;
}

void IDvDownloadDialog::OnInitDialog() {
    grid.Build(kPage, int32_t(std::size(kPage)), 0, [this](IDvPropertyGridItem* item, int32_t id) {
        if (item == nullptr) return;
        switch (id) {
            case IDS_MODE:
                modeItem_ = item;
                break;
            case IDS_SAVE_TO:
                localItem_ = item;
                break;
            case IDS_FILE_NAME:
                fileNameItem_ = item;
                break;
            case IDS_FOLDER_PATH:
                folderItem_ = item;
                // Keeping the parent lets UpdateItems hide the remote part by setting one flag on
                // the group.
                remoteGroup_ = item->parent;
                break;
            case IDS_FILE_LIST:
                listItem_ = item;
                break;
            case IDS_OVERWRITE:
                overwriteItem_ = item;
                break;
            default:
                break;
        }
    });
    // Has to follow the build, which fills in folderItem_, and precede UpdateItems, which acts on
    // the selected mode.
    PresetModeAndFolder(kModes, int(std::size(kModes)), kDownloadSettings, folderItem_);
    IDvXmlNode* stored = settings->Element(kDownloadSettings, false);
    // With no stored element overwriting starts switched on. A stored number is reduced to 0 or 1.
    if (overwriteItem_)
        overwriteItem_->value.number = stored ? stored->GetIntAttribute(kOverwriteAttribute, 1) != 0 : 1;
    LoadChoiceHistory(settings->Element(kDownloadFileNames, false), fileNameItem_, kFileNameHistoryLength,
                      false);
    IDvWideString local(settings->FirstItem(kDownloadLocalPath));
    if (local.length == 0) GetTransferDocumentsFolder(local);
    if (localItem_) localItem_->SetText(local.Text());

    // The file list is not among the saved settings, so each run of the dialog starts with an
    // empty one.
    fileNames.RemoveAll();
    IDvWideString shown;
    JoinQuotedFileList(fileNames, &shown);
    if (listItem_) listItem_->SetText(shown.Text());
    UpdateItems();
    IDvGridDialog::OnInitDialog();
    SetSoftKeyText(menuBar, IDOK, u"Start");
}

// Fits the rows to the mode: SCP shows the remote group, the two XMODEM modes show the file name,
// and ZMODEM shows neither. OnOK reads the same rows, so the two must agree on what a mode needs.
void IDvDownloadDialog::UpdateItems() {
    const int mode = SelectedMode();
    const bool xmodem = mode == TRANSFER_MODE_XMODEM || mode == TRANSFER_MODE_XMODEM_1K;
    SetHidden(fileNameItem_, !xmodem);
    SetHidden(remoteGroup_, mode != TRANSFER_MODE_SCP);
    if (overwriteItem_) {
        if (mode == TRANSFER_MODE_ZMODEM || mode == TRANSFER_MODE_SCP) {
            // SCP keeps an existing file unless told to replace it (the server chooses the
            // names it sends).
            overwriteItem_->flags &= uint16_t(~GRID_ITEM_READONLY);
        } else {
            // XMODEM always replaces the file.
            overwriteItem_->flags |= GRID_ITEM_READONLY;
            // The row is locked but still read: OnOK takes the overwrite flag from this value and
            // SaveSettings stores it.
            overwriteItem_->value.number = 1;
        }
    }
    grid.Layout();
}

void IDvDownloadDialog::OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) {
    if (item == nullptr) return;
    // Only the pick rows are handled here; other notifications go to the base class.
    if (code != GRIDN_PICK_VALUE) {
        IDvTransferGridDialog::OnGridNotify(hwnd, code, item);
        return;
    }
    if (item == localItem_) {
        IDvFolderPickerDialog picker;
        picker.title.Assign(u"Select a folder.", -1);
        picker.tree.selectedPath.Assign(item->GetTextPtr(), -1);
        picker.tree.selectedKind = kFolderTreeFolder;
        // OK alone is not enough: with no folder selected in the tree the row keeps its old text.
        if (picker.Run(hwnd, nullptr) == IDOK && picker.tree.selectedKind != kFolderTreeNone)
            item->SetText(picker.tree.selectedPath.Text());
    } else if (item == listItem_) {
        PickFileList();
    }
}

// The editor works on fileNames through a pointer, and OnOK reads that array, not the row. The
// row's text is just a quoted rendering, so it must be rebuilt after each accepted edit.
void IDvDownloadDialog::PickFileList() {
    IDvMemoDialog editor;
    editor.caption = listItem_->label.Text();
    editor.lines = &fileNames;
    editor.editFont = CreatePointFont(u"Courier New", 90, FW_NORMAL);
    if (editor.Run(window) != IDOK) return;
    IDvWideString shown;
    JoinQuotedFileList(fileNames, &shown);
    listItem_->SetText(shown.Text());
    grid.InvalidateItem(listItem_);
}

// A refused mode or missing input returns before EndDialog, so the dialog stays open with the
// entries as they were.
void IDvDownloadDialog::OnOK() {
    const int mode = SelectedMode();
    if (!MayTransfer(mode)) return;
    IDvStringArray requests;
    if (mode == TRANSFER_MODE_SCP) {
        IDvWideString folder;
        if (folderItem_) folderItem_->GetValueText(folder);
        PrefixRemoteFiles(folder.Text(), fileNames, requests);
        if (requests.count == 0) {
            ShowTransferWarning(window, mode, u"Please enter a list of files for downloading.");
            return;
        }
    } else if (mode == TRANSFER_MODE_XMODEM || mode == TRANSFER_MODE_XMODEM_1K) {
        IDvWideString name;
        if (fileNameItem_) fileNameItem_->GetValueText(name);
        if (name.length == 0) {
            ShowTransferWarning(window, mode, u"Please enter a file name for saving received data.");
            return;
        }
        // For XMODEM the single request is the local name to save under, since the protocol
        // carries no file name.
        requests.Add(name.Text());
    }
    IDvWideString local(localItem_ ? localItem_->GetTextPtr() : nullptr);
    // The limit leaves room for the terminating zero: 259 characters still fit the 260 of
    // MAX_PATH, so the copy is never cut. A longer path is not created here and is kept only if it
    // already is a folder.
    if (local.length > 0 && local.length < MAX_PATH) {
        WCHAR path[MAX_PATH] = {};
        lstrcpynW(path, local.Text(), MAX_PATH);
        CreateFolderPath(path);
    }
    // Also catches a folder that could not be created. The fallback is written back to the row
    // because SaveSettings reads the path from there.
    if (local.length == 0 || !IsFolderPath(local.Text())) {
        GetTransferDocumentsFolder(local);
        if (localItem_) {
            localItem_->SetText(local.Text());
            grid.InvalidateItem(localItem_);
        }
    }
    const bool overwrite = overwriteItem_ && overwriteItem_->value.number != 0;
    transfer =
        CreateDownloadTransfer(session, mode, overwrite ? TRANSFER_OVERWRITE : 0, local.Text(), requests);
    SaveSettings();
    EndDialog(window, IDOK);
}

// Reads the rows, not the transfer, so it must run after OnOK has put the final local folder into
// its row. The mode is stored by name, and one Save at the end covers all the changes.
void IDvDownloadDialog::SaveSettings() {
    if (IDvXmlNode* element = settings->Element(kDownloadSettings, true)) {
        element->SetAttribute(kModeAttribute, GetTransferModeName(SelectedMode()));
        element->SetAttribute(kOverwriteAttribute,
                              overwriteItem_ && overwriteItem_->value.number != 0 ? u"1" : u"0");
    }
    SaveChoiceHistory(settings->Element(kDownloadFileNames, true), fileNameItem_, kFileNameHistoryLength,
                      false);
    SaveChoiceHistory(settings->Element(kRemotePathHistory, true), folderItem_, kRemotePathHistoryLength,
                      true);
    settings->SetFirstItem(kDownloadLocalPath, localItem_ ? localItem_->GetTextPtr() : u"");
    settings->Save();
}

void RunDownloadDialog(HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR requestFolder,
                       LPCWSTR settingsPath) {
    // The dialog holds plain pointers to the settings and the session. Declaring the settings
    // first means they are destroyed after the dialog.
    IDvTransferSettings settings(settingsPath);
    IDvDownloadDialog dialog;
    dialog.session = &session;
    dialog.requestFolder = requestFolder;
    dialog.settings = &settings;
    RunTransferGridDialog(dialog, owner, progressSlot);
}
