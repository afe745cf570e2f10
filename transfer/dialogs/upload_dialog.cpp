/*
 * Takes the user from a settings grid to a file browser and turns the picked paths into a transfer
 * object. RunUploadDialog fills in the session, request folder and settings before the dialog
 * runs, because OnInitDialog already reads the settings. The selected mode then decides both
 * whether the folder row shows and what the browser accepts. OnOK writes the settings only after
 * the browser has returned a choice, so backing out saves nothing there.
 */
#include "transfer/dialogs/upload_dialog.h"

#include <cstdlib>
#include <iterator>

#include "common/file_utils.h"
#include "common/file_views/file_browser_dialog.h"
#include "common/settings/history_lists.h"
#include "platform/files.h"
#include "transfer/protocols/transfer_factories.h"

namespace {

constexpr UINT kNextCancelBar = 104;

constexpr int32_t IDS_UPLOAD = 6410;
constexpr int32_t IDS_MODE = 6420;
constexpr int32_t IDS_REMOTE_FOLDER = 6423;
constexpr UINT IDS_NO_FOLDERS = 2305;
constexpr UINT IDS_NO_SHORTCUTS = 2306;

// The ids come back through the callback of grid.Build, which is how OnInitDialog finds the two
// items it keeps.
constexpr IDvGridBuildEntry kPage[] = {
    {0, IDS_UPLOAD},
    {GRID_ITEM_CHOICE, IDS_MODE},
    {GRID_ITEM_COMBO, IDS_REMOTE_FOLDER},
};

// A position here is not a mode number: index 2 holds TRANSFER_MODE_XMODEM_1K, whose value is 4.
constexpr int kModes[] = {TRANSFER_MODE_SCP, TRANSFER_MODE_ZMODEM, TRANSFER_MODE_XMODEM_1K,
                          TRANSFER_MODE_XMODEM, TRANSFER_MODE_RAW};

}  // namespace

IDvUploadDialog::IDvUploadDialog() {
    menuBarId = kNextCancelBar;
}

void IDvUploadDialog::OnInitDialog() {
    grid.Build(kPage, int32_t(std::size(kPage)), 0, [this](IDvPropertyGridItem* item, int32_t id) {
        if (id == IDS_MODE) modeItem_ = item;
        if (id == IDS_REMOTE_FOLDER) folderItem_ = item;
    });
    // Has to follow Build, which sets folderItem_.
    PresetModeAndFolder(kModes, int(std::size(kModes)), kUploadSettings, folderItem_);
    localFolder.Assign(settings->FirstItem(kUploadLocalPath), -1);
    // The remembered folder may be missing from the settings or gone from the disk by now.
    if (localFolder.length == 0 || !IsFolderPath(localFolder.Text())) GetTransferDocumentsFolder(localFolder);
    UpdateItems();
    IDvGridDialog::OnInitDialog();
}

void IDvUploadDialog::UpdateItems() {
    if (folderItem_) {
        // Only SCP has a use for a remote folder. The flag takes effect through the Layout call
        // below.
        if (SelectedMode() == TRANSFER_MODE_SCP)
            folderItem_->flags &= uint16_t(~GRID_ITEM_HIDDEN);
        else
            folderItem_->flags |= GRID_ITEM_HIDDEN;
    }
    grid.Layout();
}

void IDvUploadDialog::OnOK() {
    const int mode = SelectedMode();
    if (!MayTransfer(mode)) return;
    IDvFileBrowserDialog browser;
    // The other modes carry a single file, so the browser loses its multiple selection for them.
    const bool several = mode == TRANSFER_MODE_SCP || mode == TRANSFER_MODE_ZMODEM;
    if (!several) browser.list.options &= ~kFileListMultipleSelection;
    browser.refuseFolders = mode != TRANSFER_MODE_SCP;
    browser.folderMessageId = IDS_NO_FOLDERS;
    browser.refuseShortcuts = TRUE;
    browser.shortcutMessageId = IDS_NO_SHORTCUTS;
    // Set before Run and read again after it, to tell Back from Cancel.
    browser.back = TRUE;
    IDvStringArray paths;
    if (browser.Run(window, localFolder.Text(), &paths, u"Start") != 1) {
        // Back returns to this dialog; Cancel, or a link gone meanwhile, ends it.
        if (!browser.back || !IsSessionConnected(session)) EndDialog(window, IDCANCEL);
        return;
    }
    // The array holds pointers, so sorting moves only those; files go to the transfer in text
    // order, not in the order of selection.
    std::qsort(paths.items, size_t(paths.count), sizeof(WCHAR*), CompareTextEntries);
    // The user may have moved to another folder in the browser; this one is used for the transfer
    // and remembered for next time.
    localFolder.Assign(browser.list.folder.Text(), browser.list.folder.length);
    IDvWideString remote;
    if (mode == TRANSFER_MODE_SCP && folderItem_) folderItem_->GetValueText(remote);
    transfer = CreateUploadTransfer(session, mode, localFolder.Text(), paths, remote.Text());
    if (IDvXmlNode* element = settings->Element(kUploadSettings, true))
        element->SetAttribute(kModeAttribute, GetTransferModeName(mode));
    SaveChoiceHistory(settings->Element(kRemotePathHistory, true), folderItem_, kRemotePathHistoryLength,
                      true);
    settings->SetFirstItem(kUploadLocalPath, localFolder.Text());
    settings->Save();
    EndDialog(window, IDOK);
}

void RunUploadDialog(HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR requestFolder,
                     LPCWSTR settingsPath) {
    // The dialog holds only a pointer to the settings, so they are declared first and destroyed
    // last.
    IDvTransferSettings settings(settingsPath);
    IDvUploadDialog dialog;
    dialog.session = &session;
    dialog.requestFolder = requestFolder;
    dialog.settings = &settings;
    RunTransferGridDialog(dialog, owner, progressSlot);
}
