// The download dialog: the transfer mode, the local folder, the XMODEM file name and, for SSH2
// Remote Copy, the remote folder and file list; OK ("Start") creates the download transfer.
// Its choices are kept in file.transfer.inx.
#pragma once

#include "transfer/dialogs/transfer_grid_dialog.h"

struct IDvDownloadDialog : IDvTransferGridDialog {
    IDvStringArray fileNames;

    IDvDownloadDialog();
    void OnInitDialog() override;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;
    void UpdateItems() override;
    void OnOK() override;

  private:
    void SaveSettings();
    void PickFileList();

    IDvPropertyGridItem* localItem_ = nullptr;
    IDvPropertyGridItem* fileNameItem_ = nullptr;
    IDvPropertyGridItem* remoteGroup_ = nullptr;
    IDvPropertyGridItem* folderItem_ = nullptr;
    IDvPropertyGridItem* listItem_ = nullptr;
    IDvPropertyGridItem* overwriteItem_ = nullptr;
};

// `settingsPath`: file.transfer.inx; `requestFolder`: as in the dialog.
void RunDownloadDialog(HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR requestFolder,
                       LPCWSTR settingsPath);
