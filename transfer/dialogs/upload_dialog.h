// The upload dialog: the transfer mode and, for SSH2 Remote Copy, the remote folder; "Next"
// opens the local file browser, whose choice becomes the upload transfer. Its choices are kept
// in file.transfer.inx.
#pragma once

#include "transfer/dialogs/transfer_grid_dialog.h"

struct IDvUploadDialog : IDvTransferGridDialog {
    IDvWideString localFolder;

    IDvUploadDialog();
    void OnInitDialog() override;
    void UpdateItems() override;
    void OnOK() override;

  private:
    IDvPropertyGridItem* folderItem_ = nullptr;
};

// `settingsPath`: file.transfer.inx; `requestFolder`: as in the dialog.
void RunUploadDialog(HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR requestFolder,
                     LPCWSTR settingsPath);
